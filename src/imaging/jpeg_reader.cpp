#include "imaging/jpeg_reader.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
// First inclusion: the message code enumeration.
#include <jerror.h>

#include "platform/errors.h"

namespace wirolit {

namespace {

// The message codes of libjpeg release 6a, by their number: the numbers that the system reports,
// whatever release is installed.
constexpr std::string_view kRelease6aCodes[] = {
    "JMSG_NOMESSAGE",
    "JERR_ARITH_NOTIMPL",
    "JERR_BAD_ALIGN_TYPE",
    "JERR_BAD_ALLOC_CHUNK",
    "JERR_BAD_BUFFER_MODE",
    "JERR_BAD_COMPONENT_ID",
    "JERR_BAD_DCTSIZE",
    "JERR_BAD_IN_COLORSPACE",
    "JERR_BAD_J_COLORSPACE",
    "JERR_BAD_LENGTH",
    "JERR_BAD_LIB_VERSION",
    "JERR_BAD_MCU_SIZE",
    "JERR_BAD_POOL_ID",
    "JERR_BAD_PRECISION",
    "JERR_BAD_PROGRESSION",
    "JERR_BAD_PROG_SCRIPT",
    "JERR_BAD_SAMPLING",
    "JERR_BAD_SCAN_SCRIPT",
    "JERR_BAD_STATE",
    "JERR_BAD_STRUCT_SIZE",
    "JERR_BAD_VIRTUAL_ACCESS",
    "JERR_BUFFER_SIZE",
    "JERR_CANT_SUSPEND",
    "JERR_CCIR601_NOTIMPL",
    "JERR_COMPONENT_COUNT",
    "JERR_CONVERSION_NOTIMPL",
    "JERR_DAC_INDEX",
    "JERR_DAC_VALUE",
    "JERR_DHT_COUNTS",
    "JERR_DHT_INDEX",
    "JERR_DQT_INDEX",
    "JERR_EMPTY_IMAGE",
    "JERR_EMS_READ",
    "JERR_EMS_WRITE",
    "JERR_EOI_EXPECTED",
    "JERR_FILE_READ",
    "JERR_FILE_WRITE",
    "JERR_FRACT_SAMPLE_NOTIMPL",
    "JERR_HUFF_CLEN_OVERFLOW",
    "JERR_HUFF_MISSING_CODE",
    "JERR_IMAGE_TOO_BIG",
    "JERR_INPUT_EMPTY",
    "JERR_INPUT_EOF",
    "JERR_MISMATCHED_QUANT_TABLE",
    "JERR_MISSING_DATA",
    "JERR_MODE_CHANGE",
    "JERR_NOTIMPL",
    "JERR_NOT_COMPILED",
    "JERR_NO_BACKING_STORE",
    "JERR_NO_HUFF_TABLE",
    "JERR_NO_IMAGE",
    "JERR_NO_QUANT_TABLE",
    "JERR_NO_SOI",
    "JERR_OUT_OF_MEMORY",
    "JERR_QUANT_COMPONENTS",
    "JERR_QUANT_FEW_COLORS",
    "JERR_QUANT_MANY_COLORS",
    "JERR_SOF_DUPLICATE",
    "JERR_SOF_NO_SOS",
    "JERR_SOF_UNSUPPORTED",
    "JERR_SOI_DUPLICATE",
    "JERR_SOS_NO_SOF",
    "JERR_TFILE_CREATE",
    "JERR_TFILE_READ",
    "JERR_TFILE_SEEK",
    "JERR_TFILE_WRITE",
    "JERR_TOO_LITTLE_DATA",
    "JERR_UNKNOWN_MARKER",
    "JERR_VIRTUAL_BUG",
    "JERR_WIDTH_OVERFLOW",
    "JERR_XMS_READ",
    "JERR_XMS_WRITE",
    "JMSG_COPYRIGHT",
    "JMSG_VERSION",
    "JTRC_16BIT_TABLES",
    "JTRC_ADOBE",
    "JTRC_APP0",
    "JTRC_APP14",
    "JTRC_DAC",
    "JTRC_DHT",
    "JTRC_DQT",
    "JTRC_DRI",
    "JTRC_EMS_CLOSE",
    "JTRC_EMS_OPEN",
    "JTRC_EOI",
    "JTRC_HUFFBITS",
    "JTRC_JFIF",
    "JTRC_JFIF_BADTHUMBNAILSIZE",
    "JTRC_JFIF_MINOR",
    "JTRC_JFIF_THUMBNAIL",
    "JTRC_MISC_MARKER",
    "JTRC_PARMLESS_MARKER",
    "JTRC_QUANTVALS",
    "JTRC_QUANT_3_NCOLORS",
    "JTRC_QUANT_NCOLORS",
    "JTRC_QUANT_SELECTED",
    "JTRC_RECOVERY_ACTION",
    "JTRC_RST",
    "JTRC_SMOOTH_NOTIMPL",
    "JTRC_SOF",
    "JTRC_SOF_COMPONENT",
    "JTRC_SOI",
    "JTRC_SOS",
    "JTRC_SOS_COMPONENT",
    "JTRC_SOS_PARAMS",
    "JTRC_TFILE_CLOSE",
    "JTRC_TFILE_OPEN",
    "JTRC_UNKNOWN_IDS",
    "JTRC_XMS_CLOSE",
    "JTRC_XMS_OPEN",
    "JWRN_ADOBE_XFORM",
    "JWRN_BOGUS_PROGRESSION",
    "JWRN_EXTRANEOUS_DATA",
    "JWRN_HIT_MARKER",
    "JWRN_HUFF_BAD_CODE",
    "JWRN_JFIF_MAJOR",
    "JWRN_JPEG_EOF",
    "JWRN_MUST_RESYNC",
    "JWRN_NOT_SEQUENTIAL",
    "JWRN_TOO_MUCH_DATA",
};

// The installed library's message codes, by their number.
constexpr const char* kInstalledCodes[] = {
#define JMESSAGE(code, string) #code,
#include <jerror.h>
};
static_assert(std::size(kInstalledCodes) == JMSG_LASTMSGCODE);

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf exit;
};

[[noreturn]] void ExitDecoding(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->exit, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// The decompressor, released however decoding ends. Zeroed first, so that releasing it is safe
// even when its creation failed.
struct Decompressor {
    Decompressor() {
        cinfo.err = jpeg_std_error(&errors.pub);
        errors.pub.error_exit = ExitDecoding;
        errors.pub.emit_message = IgnoreMessage;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
};

// Rows handed to the library per call; it fills as many as its row group allows.
constexpr JDIMENSION kRowsPerCall = 16;

// The functions below run libjpeg calls, so a fatal error leaves them through longjmp: they hold
// no objects with destructors.

void ReadRowsDirectly(jpeg_decompress_struct& cinfo, Bitmap& picture) {
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            rows[i] = picture.Row(static_cast<std::int32_t>(first + i));
        }
        jpeg_read_scanlines(&cinfo, rows, count);
    }
}

// (255 - ink) x (255 - black ink) / 255, rounded; `inverted` values are 255 - ink already.
void ConvertCmykRow(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
    const unsigned flip = inverted ? 0 : 255;
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned white = flip ^ cmyk[3];
        bgr[0] = static_cast<std::uint8_t>(((flip ^ cmyk[2]) * white + 127) / 255);
        bgr[1] = static_cast<std::uint8_t>(((flip ^ cmyk[1]) * white + 127) / 255);
        bgr[2] = static_cast<std::uint8_t>(((flip ^ cmyk[0]) * white + 127) / 255);
    }
}

// Four samples a pixel do not fit the picture's rows: they pass through a few rows of the
// library's own memory, released with the decompressor.
void ReadCmykRows(jpeg_decompress_struct& cinfo, Bitmap& picture) {
    const JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, kRowsPerCall);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, buffer, count);
        for (JDIMENSION i = 0; i < read; ++i) {
            ConvertCmykRow(buffer[i], picture.Row(static_cast<std::int32_t>(first + i)),
                           cinfo.output_width, inverted);
        }
    }
}

void SetParameters(jpeg_decompress_struct& cinfo, ColourOutput colours) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.buffered_image = FALSE;
    switch (cinfo.num_components) {
        case 1:
            cinfo.out_color_space = JCS_GRAYSCALE;
            cinfo.quantize_colors = TRUE;
            cinfo.desired_number_of_colors = 236;
            cinfo.dither_mode = JDITHER_FS;
            break;
        case 3:
            if (colours == ColourOutput::Palette) {
                cinfo.out_color_space = JCS_RGB;
                cinfo.quantize_colors = TRUE;
                cinfo.desired_number_of_colors = 236;
                cinfo.two_pass_quantize = TRUE;
                cinfo.dither_mode = JDITHER_FS;
                break;
            }
            // The same samples as JCS_RGB, in the picture's byte order.
            cinfo.out_color_space = JCS_EXT_BGR;
            cinfo.quantize_colors = FALSE;
            break;
        case 4:
            // YCCK files come out as CMYK too.
            cinfo.out_color_space = JCS_CMYK;
            cinfo.quantize_colors = FALSE;
            break;
        default:
            throw EInvalidGraphic("JPEG image with " + std::to_string(cinfo.num_components) +
                                  " colour components is not supported");
    }
}

// The JFIF density, when the file has the marker and gives dots per inch (unit 1) or per
// centimetre (unit 2); unit 0 gives only the pixels' aspect ratio.
std::optional<Resolution> JfifResolution(const jpeg_decompress_struct& cinfo) {
    if (!cinfo.saw_JFIF_marker || cinfo.X_density == 0 || cinfo.Y_density == 0) return std::nullopt;
    double perMetre = 0;
    if (cinfo.density_unit == 1) perMetre = 1 / 0.0254;
    if (cinfo.density_unit == 2) perMetre = 100;
    if (perMetre == 0) return std::nullopt;
    return Resolution{cinfo.X_density * perMetre, cinfo.Y_density * perMetre};
}

// Decodes into `picture`; false when the library raised a fatal error, whose code is then in
// the error manager.
bool Decode(Decompressor& decompressor, std::FILE* file, ColourOutput colours, Bitmap& picture) {
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    if (setjmp(decompressor.errors.exit) != 0) return false;
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    SetParameters(cinfo, colours);
    // Full size: the output is the image. The picture is made (or refused as too large) before
    // the library allocates anything for the pixels.
    picture = Bitmap(static_cast<std::int32_t>(cinfo.image_width),
                     static_cast<std::int32_t>(cinfo.image_height),
                     cinfo.quantize_colors ? PixelFormat::Indexed8 : PixelFormat::Rgb24);
    picture.SetFileResolution(JfifResolution(cinfo));
    jpeg_start_decompress(&cinfo);
    if (cinfo.quantize_colors) {
        std::array<ColourValue, 256> palette{};
        // One row of the colour map for gray levels, else red, green and blue.
        const int last = cinfo.out_color_components - 1;
        for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
            palette[static_cast<std::size_t>(i)] =
                MakeColour(cinfo.colormap[0][i], cinfo.colormap[std::min(1, last)][i],
                           cinfo.colormap[last][i]);
        }
        picture.SetPalette(palette);
    }
    if (cinfo.out_color_space == JCS_CMYK) {
        ReadCmykRows(cinfo, picture);
    } else {
        ReadRowsDirectly(cinfo, picture);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

}  // namespace

int Release6aMessageCode(int installedCode) {
    if (installedCode < 0 || installedCode >= JMSG_LASTMSGCODE) return installedCode;
    const std::string_view name = kInstalledCodes[installedCode];
    const auto* found = std::find(std::begin(kRelease6aCodes), std::end(kRelease6aCodes), name);
    if (found == std::end(kRelease6aCodes)) return installedCode;
    return static_cast<int>(found - std::begin(kRelease6aCodes));
}

ColourOutput ColourOutputForScreen(int bitsPerPixel) {
    return bitsPerPixel <= 8 ? ColourOutput::Palette : ColourOutput::TrueColour;
}

Bitmap ReadJpeg(std::FILE* file, ColourOutput colours) {
    Decompressor decompressor;
    Bitmap picture;
    const bool decoded = Decode(decompressor, file, colours, picture);
    // The library takes a failed read for the end of the file; a file that could not be read
    // is not a short file.
    if (std::ferror(file)) throw EReadError();
    if (!decoded) throw EJPEG(Release6aMessageCode(decompressor.errors.pub.msg_code));
    return picture;
}

}  // namespace wirolit
