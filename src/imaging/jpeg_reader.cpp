#include "imaging/jpeg_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "imaging/exif_camera.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_bands.h"
#include "imaging/jpeg_decompressor.h"
#include "platform/errors.h"
#include "platform/interruption.h"

// After jpeglib.h (from jpeg_decompressor.h), first inclusion: the message code enumeration.
#include <jerror.h>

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

using jpeg_internal::kRowsPerCall;

// The functions below run libjpeg calls, so a fatal error leaves them through longjmp: they hold
// no objects with destructors.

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
void ReadCmykRows(jpeg_decompress_struct& cinfo, RowWriter& writer) {
    const JSAMPARRAY buffer = (*cinfo.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, kRowsPerCall);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        CheckInterruption();
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, cinfo.output_height - first);
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, buffer, count);
        std::uint8_t* rows[kRowsPerCall];
        const auto row = static_cast<std::int32_t>(first);
        writer.Rows(row, static_cast<std::int32_t>(read), rows);
        for (JDIMENSION i = 0; i < read; ++i)
            ConvertCmykRow(buffer[i], rows[i], cinfo.output_width, inverted);
        writer.Written(row, static_cast<std::int32_t>(read));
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

// The decompressor and its settings, shared with the bands.
using jpeg_internal::BandOutcome;
using jpeg_internal::CodedInput;
using jpeg_internal::DecodeInBands;
using jpeg_internal::Decompressor;
using jpeg_internal::Guarded;
using jpeg_internal::ReadRowsDirectly;
using jpeg_internal::SetParameters;

// The first APP1 segment that holds EXIF, among the segments the library kept, or none; its
// bytes are the library's, kept until the decompressor is released.
std::span<const std::uint8_t> ExifSegment(const jpeg_decompress_struct& cinfo) {
    constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExifHeader &&
            std::memcmp(m->data, kExifHeader, sizeof kExifHeader) == 0) {
            return std::span(m->data, m->data_length);
        }
    }
    return {};
}

// Reads the header and starts the sink (which refuses a picture too large) before the library
// allocates anything for the pixels; the decompressor is then started.
bool Start(Decompressor& decompressor, std::FILE* file, ColourOutput colours, PictureSink& sink) {
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    return Guarded(decompressor, [&] {
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        // APP1 segments are kept whole (at most 65533 bytes each) for the EXIF orientation.
        jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        SetParameters(cinfo, colours);
        sink.Start(static_cast<std::int32_t>(cinfo.image_width),
                   static_cast<std::int32_t>(cinfo.image_height),
                   cinfo.quantize_colors ? PixelFormat::Indexed8 : PixelFormat::Rgb24);
        sink.SetFileResolution(JfifResolution(cinfo));
        if (const std::span<const std::uint8_t> exif = ExifSegment(cinfo); !exif.empty()) {
            sink.SetFileOrientation(OrientationOfExif(exif));
            sink.SetFileCamera(CameraTagsOfExif(exif));
        } else {
            sink.SetFileOrientation(Orientation::TopLeft);
        }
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
            sink.SetPalette(palette);
        }
    });
}

bool ReadAllRows(Decompressor& decompressor, RowWriter& writer) {
    jpeg_decompress_struct& cinfo = decompressor.cinfo;
    return Guarded(decompressor, [&] {
        if (cinfo.out_color_space == JCS_CMYK) {
            ReadCmykRows(cinfo, writer);
        } else {
            ReadRowsDirectly(cinfo, writer, cinfo.output_height);
        }
        jpeg_finish_decompress(&cinfo);
    });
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
    return ReadJpegInBands(file, colours, 0);
}

Bitmap ReadJpegInBands(std::FILE* file, ColourOutput colours, int bands) {
    BitmapSink sink;
    ReadJpegInto(file, colours, sink, bands);
    return std::move(sink.Picture());
}

namespace {

// ReadJpegInto; `memory` holds the stream's bytes when the stream reads them from memory, where
// the bands read them on their own.
void ReadFromInto(std::FILE* file, const std::optional<std::span<const std::uint8_t>>& memory,
                  ColourOutput colours, PictureSink& sink, int bands) {
    const off_t start = ftello(file);
    Decompressor decompressor;
    bool decoded = Start(decompressor, file, colours, sink);
    BandOutcome outcome;
    if (decoded) {
        const std::optional<CodedInput> coded =
            memory ? CodedInput::OfMemory(*memory) : CodedInput::OfFile(fileno(file));
        const std::optional<BandOutcome> banded =
            DecodeInBands(decompressor, file, coded, start, colours, bands, sink);
        if (banded) {
            outcome = *banded;
            decoded = !outcome.failed;
        } else {
            const std::unique_ptr<RowWriter> writer = sink.NewWriter();
            decoded = ReadAllRows(decompressor, *writer);
        }
    }
    // The library takes a failed read for the end of the file; a file that could not be read
    // is not a short file.
    if (std::ferror(file) || outcome.readFailed) throw EReadError();
    if (!decoded) {
        throw EJPEG(
            Release6aMessageCode(outcome.failed ? outcome.code : decompressor.errors.pub.msg_code));
    }
}

}  // namespace

void ReadJpegInto(std::FILE* file, ColourOutput colours, PictureSink& sink, int bands) {
    ReadFromInto(file, std::nullopt, colours, sink, bands);
}

void ReadJpegBytesInto(std::FILE* stream, std::span<const std::uint8_t> bytes, ColourOutput colours,
                       PictureSink& sink, int bands) {
    ReadFromInto(stream, bytes, colours, sink, bands);
}

}  // namespace wirolit
