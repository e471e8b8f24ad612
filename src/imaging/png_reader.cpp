#include "imaging/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/over_white.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

// Against files that claim more than they hold: no ancillary chunk may claim more than this,
// nor may all of them together that the library keeps. Colour profiles and metadata of real
// pictures are far smaller; the image data itself is streamed and not bound by these.
constexpr std::size_t kMaxChunkBytes = std::size_t{16} << 20;
constexpr std::size_t kMaxCachedChunkBytes = std::size_t{64} << 20;

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

[[noreturn]] void Fail(int error, std::FILE* file) {
    // The library takes a failed read for the end of the file; a file that could not be read is
    // not a short file.
    if (std::ferror(file) || error == SPNG_IO_ERROR || error == SPNG_IO_EOF || error == SPNG_EOF)
        throw EReadError();
    switch (error) {
        case SPNG_EMEM:
        case SPNG_EOVERFLOW:
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
            throw EOutOfMemory();
        case SPNG_ESIGNATURE:
            throw EInvalidGraphic("PNG signature is not valid");
        case SPNG_EWIDTH:
        case SPNG_EHEIGHT:
        case SPNG_EBIT_DEPTH:
        case SPNG_ECOLOR_TYPE:
        case SPNG_ECOMPRESSION_METHOD:
        case SPNG_EFILTER_METHOD:
        case SPNG_EINTERLACE_METHOD:
        case SPNG_EIHDR_SIZE:
        case SPNG_ENOIHDR:
            throw EInvalidGraphic("PNG header is not valid");
        case SPNG_ECHUNK_CRC:
            throw EInvalidGraphic("PNG chunk has a wrong checksum");
        case SPNG_ECHUNK_SIZE:
        case SPNG_ECHUNK_STDLEN:
        case SPNG_ECHUNK_LIMITS:
            throw EInvalidGraphic("PNG chunk is too large");
        case SPNG_ECHUNK_UNKNOWN_CRITICAL:
            throw EInvalidGraphic("PNG file has a critical chunk that is not known");
        case SPNG_ENOPLTE:
            throw EInvalidGraphic("PNG palette is missing");
        case SPNG_EZLIB:
        case SPNG_EZLIB_INIT:
        case SPNG_EFILTER:
        case SPNG_EIDAT_TOO_SHORT:
        case SPNG_EIDAT_STREAM:
            throw EInvalidGraphic("PNG image data is damaged");
        default:
            throw EInvalidGraphic("PNG file is not valid");
    }
}

// How the library hands over the rows of a picture and how they become the bitmap's rows.
enum class Layout {
    Gray8,      // SPNG_FMT_G8, which is the Indexed8 row itself
    Gray16,     // SPNG_FMT_PNG: host-endian 16-bit gray
    Rgb,        // SPNG_FMT_RGB8, written into the bitmap's row and turned into blue-green-red
    Rgba,       // SPNG_FMT_RGBA8 composed over white into Rgb24
    GrayAlpha,  // SPNG_FMT_RGBA8 of a gray picture composed over white into gray Indexed8
    Indexed,    // SPNG_FMT_PNG: palette indices of 1, 2, 4 or 8 bits
};

int FormatOf(Layout layout) {
    switch (layout) {
        case Layout::Gray8:
            return SPNG_FMT_G8;
        case Layout::Rgb:
            return SPNG_FMT_RGB8;
        case Layout::Rgba:
        case Layout::GrayAlpha:
            return SPNG_FMT_RGBA8;
        case Layout::Gray16:
        case Layout::Indexed:
            break;
    }
    return SPNG_FMT_PNG;
}

// Whether the library's row is the bitmap's row, so that it is decoded in place.
bool DecodesInPlace(Layout layout, int bitDepth) {
    return layout == Layout::Gray8 || layout == Layout::Rgb ||
           (layout == Layout::Indexed && bitDepth == 8);
}

void ConvertRow(Layout layout, int bitDepth, const std::uint8_t* in, std::uint8_t* out,
                std::uint32_t width) {
    switch (layout) {
        case Layout::Gray8:
            break;
        case Layout::Gray16:
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint16_t sample;
                std::memcpy(&sample, in + 2 * x, 2);
                out[x] = static_cast<std::uint8_t>(sample >> 8);
            }
            break;
        case Layout::Rgb:
            for (std::uint32_t x = 0; x < width; ++x, out += 3) std::swap(out[0], out[2]);
            break;
        case Layout::Rgba:
            for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = OverWhite(in[2], in[3]);
                out[1] = OverWhite(in[1], in[3]);
                out[2] = OverWhite(in[0], in[3]);
            }
            break;
        case Layout::GrayAlpha:
            for (std::uint32_t x = 0; x < width; ++x, in += 4) out[x] = OverWhite(in[0], in[3]);
            break;
        case Layout::Indexed:
            if (bitDepth == 8) break;
            {
                const unsigned perByte = 8 / static_cast<unsigned>(bitDepth);
                const unsigned mask = (1u << bitDepth) - 1;
                for (std::uint32_t x = 0; x < width; ++x) {
                    const unsigned shift = (perByte - 1 - x % perByte) * bitDepth;
                    out[x] = static_cast<std::uint8_t>((in[x / perByte] >> shift) & mask);
                }
            }
            break;
    }
}

std::array<ColourValue, 256> GrayPalette() {
    std::array<ColourValue, 256> palette{};
    for (std::uint32_t i = 0; i < palette.size(); ++i) palette[i] = MakeColour(i, i, i);
    return palette;
}

// The file's palette with each entry's opacity from the transparency chunk composed over white.
std::vector<ColourValue> FilePalette(spng_ctx* context, std::FILE* file, bool transparent) {
    spng_plte plte{};
    const int error = spng_get_plte(context, &plte);
    if (error == SPNG_ECHUNKAVAIL) throw EInvalidGraphic("PNG palette is missing");
    if (error != 0) Fail(error, file);
    spng_trns trns{};
    if (transparent) {
        const int trnsError = spng_get_trns(context, &trns);
        if (trnsError != 0) Fail(trnsError, file);
    }
    std::vector<ColourValue> palette;
    for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
        const spng_plte_entry& e = plte.entries[i];
        const unsigned alpha = transparent && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        palette.push_back(MakeColour(OverWhite(e.red, alpha), OverWhite(e.green, alpha),
                                     OverWhite(e.blue, alpha)));
    }
    return palette;
}

std::optional<Resolution> FileResolution(spng_ctx* context, std::FILE* file) {
    spng_phys phys{};
    const int error = spng_get_phys(context, &phys);
    if (error == SPNG_ECHUNKAVAIL) return std::nullopt;
    if (error != 0) Fail(error, file);
    // Unit 1 is the metre; unit 0 gives only the pixels' aspect ratio.
    if (phys.unit_specifier != 1 || phys.ppu_x == 0 || phys.ppu_y == 0) return std::nullopt;
    return Resolution{static_cast<double>(phys.ppu_x), static_cast<double>(phys.ppu_y)};
}

// The eXIf chunk's orientation, wherever the chunk lies: asked once every chunk has been read.
Orientation FileOrientation(spng_ctx* context) {
    spng_exif exif{};
    if (spng_get_exif(context, &exif) != 0 || exif.data == nullptr) return Orientation::TopLeft;
    return OrientationOfExif(
        std::span(reinterpret_cast<const std::uint8_t*>(exif.data), exif.length));
}

Layout LayoutOf(const spng_ihdr& ihdr, bool transparent) {
    switch (ihdr.color_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (transparent) return Layout::GrayAlpha;
            return ihdr.bit_depth == 16 ? Layout::Gray16 : Layout::Gray8;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return Layout::GrayAlpha;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return transparent ? Layout::Rgba : Layout::Rgb;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return Layout::Rgba;
        default:
            return Layout::Indexed;
    }
}

}  // namespace

Bitmap ReadPng(std::FILE* file) {
    const Context context(spng_ctx_new(0));
    if (!context) throw EOutOfMemory();
    spng_ctx* ctx = context.get();
    // The library keeps rows of up to 8 bytes a pixel, so rows are bounded as well as the
    // picture; the product of the sides is checked below.
    if (spng_set_image_limits(ctx, kMaxPngWidth, static_cast<std::uint32_t>(kMaxBitmapPixels)) !=
            0 ||
        spng_set_chunk_limits(ctx, kMaxChunkBytes, kMaxCachedChunkBytes) != 0 ||
        spng_set_png_file(ctx, file) != 0) {
        throw EOutOfMemory();
    }

    spng_ihdr ihdr{};
    if (const int error = spng_get_ihdr(ctx, &ihdr); error != 0) Fail(error, file);
    if (std::uint64_t{ihdr.width} * ihdr.height > static_cast<std::uint64_t>(kMaxBitmapPixels))
        throw EOutOfMemory();

    spng_trns trns{};
    const int trnsError = spng_get_trns(ctx, &trns);
    if (trnsError != 0 && trnsError != SPNG_ECHUNKAVAIL) Fail(trnsError, file);
    const bool transparent = trnsError == 0;
    const Layout layout = LayoutOf(ihdr, transparent);
    const int format = FormatOf(layout);
    const int bitDepth = ihdr.bit_depth;

    Bitmap picture(static_cast<std::int32_t>(ihdr.width), static_cast<std::int32_t>(ihdr.height),
                   layout == Layout::Rgb || layout == Layout::Rgba ? PixelFormat::Rgb24
                                                                   : PixelFormat::Indexed8);
    if (picture.Format() == PixelFormat::Indexed8) {
        if (layout == Layout::Indexed) {
            picture.SetPalette(FilePalette(ctx, file, transparent));
        } else {
            picture.SetPalette(GrayPalette());
        }
    }
    picture.SetFileResolution(FileResolution(ctx, file));

    std::size_t imageBytes = 0;
    if (const int error = spng_decoded_image_size(ctx, format, &imageBytes); error != 0)
        Fail(error, file);
    const std::size_t rowBytes = imageBytes / ihdr.height;
    const int flags =
        SPNG_DECODE_PROGRESSIVE | (format == SPNG_FMT_RGBA8 && transparent ? SPNG_DECODE_TRNS : 0);
    if (const int error = spng_decode_image(ctx, nullptr, 0, format, flags); error != 0)
        Fail(error, file);

    // Rows of an interlaced picture come pass by pass, each pass adding pixels to rows that an
    // earlier one began, so they gather in a whole picture of the library's rows; otherwise one
    // row at a time passes through, or none where the library's row is the bitmap's.
    const bool inPlace = DecodesInPlace(layout, bitDepth);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    std::vector<std::uint8_t> rows;
    try {
        if (!inPlace) rows.resize(interlaced ? imageBytes : rowBytes);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    const auto libraryRow = [&](std::uint32_t y) -> std::uint8_t* {
        if (inPlace) return picture.Row(static_cast<std::int32_t>(y));
        return rows.data() + (interlaced ? rowBytes * y : 0);
    };
    const std::size_t rowLength = inPlace ? picture.Stride() : rowBytes;
    int status = 0;
    do {
        spng_row_info info{};
        status = spng_get_row_info(ctx, &info);
        if (status != 0) Fail(status, file);
        status = spng_decode_row(ctx, libraryRow(info.row_num), rowLength);
        if (status != 0 && status != SPNG_EOI) Fail(status, file);
        if (!interlaced) {
            ConvertRow(layout, bitDepth, libraryRow(info.row_num),
                       picture.Row(static_cast<std::int32_t>(info.row_num)), ihdr.width);
        }
    } while (status != SPNG_EOI);
    if (interlaced) {
        for (std::uint32_t y = 0; y < ihdr.height; ++y) {
            ConvertRow(layout, bitDepth, libraryRow(y), picture.Row(static_cast<std::int32_t>(y)),
                       ihdr.width);
        }
    }
    // The chunks after the image: the library stops reading image data once it has every row, so
    // only here are the checksums of the last image data chunks verified, and the end mark found.
    if (const int error = spng_decode_chunks(ctx); error != 0) Fail(error, file);
    picture.SetFileOrientation(FileOrientation(ctx));
    return picture;
}

}  // namespace wirolit
