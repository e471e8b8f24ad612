#include "imaging/tiff_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imaging/file_stretch.h"
#include "imaging/over_white.h"
#include "platform/errors.h"
#include "platform/orientation.h"

namespace wirolit {

namespace {

// What the library may allocate in one piece for its own buffers (a strip's coded bytes, a
// codec's state). A larger request is a damaged or hostile file.
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t{1} << 30;
// The largest band of rows (a row of tiles, or a strip of separate planes) that is decoded
// into a buffer of ours; a picture within kMaxBitmapPixels never needs more.
constexpr std::uint64_t kBandLimit = std::uint64_t{1} << 31;

// The stream as the library sees it: positions count from the stream's first byte.
struct Source {
    std::FILE* file = nullptr;
    off_t base = 0;
    std::uint64_t size = 0;
    bool readFailed = false;
};

Source& SourceOf(thandle_t handle) {
    return *static_cast<Source*>(handle);
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
    Source& source = SourceOf(handle);
    if (size <= 0) return 0;
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(size), source.file);
    if (got < static_cast<std::size_t>(size) && std::ferror(source.file)) source.readFailed = true;
    return static_cast<tmsize_t>(got);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    Source& source = SourceOf(handle);
    const auto fail = static_cast<toff_t>(-1);
    std::int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = ftello(source.file) - source.base;
    } else if (whence == SEEK_END) {
        from = static_cast<std::int64_t>(source.size);
    } else if (whence != SEEK_SET) {
        return fail;
    }
    // The library passes negative relative moves as wrapped unsigned values.
    const std::int64_t move = static_cast<std::int64_t>(offset);
    if (whence == SEEK_SET && offset > static_cast<toff_t>(INT64_MAX - source.base)) return fail;
    const std::int64_t target = from + move;
    if (target < 0 || target > INT64_MAX - source.base) return fail;
    if (fseeko(source.file, static_cast<off_t>(source.base + target), SEEK_SET) != 0) return fail;
    return static_cast<toff_t>(target);
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return SourceOf(handle).size;
}

int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// The library's errors and warnings are not shown: each call that fails says so by its result,
// and the reader raises its own text. Returning 1 tells the library the message was handled, so
// that its default handlers print nothing.
int DropMessage(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

Tiff Open(Source& source) {
    const std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) throw EOutOfMemory();
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLibraryAllocationLimit);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
    // "m": no memory mapping, the stream is read through the procedures above.
    Tiff tiff(TIFFClientOpenExt("TIFF", "rm", &source, ReadProc, WriteProc, SeekProc, CloseProc,
                                SizeProc, MapProc, UnmapProc, options.get()));
    if (source.readFailed) throw EReadError();
    if (!tiff) throw EInvalidGraphic("TIFF header or first image directory is not valid");
    return tiff;
}

enum class Model { Gray, Palette, Rgb };

struct Layout {
    Model model = Model::Gray;
    bool whiteIsZero = false;
    int bits = 1;
    int samples = 1;        // samples a pixel in the file
    int colourSamples = 1;  // 1 for gray and palette, 3 for RGB
    int alpha = -1;         // the alpha sample's index, or -1
    bool associatedAlpha = false;
    bool separatePlanes = false;
    bool tiled = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint64_t RowBytes() const {
        return (std::uint64_t{width} * static_cast<std::uint64_t>(samples * bits) + 7) / 8;
    }
    bool SampleUsed(int index) const { return index < colourSamples || index == alpha; }
};

std::string ColourModelName(std::uint16_t photometric) {
    switch (photometric) {
        case PHOTOMETRIC_SEPARATED:
            return "CMYK";
        case PHOTOMETRIC_YCBCR:
            return "YCbCr";
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return "L*a*b*";
        default:
            return "number " + std::to_string(photometric);
    }
}

[[noreturn]] void Unsupported(const std::string& what) {
    throw EInvalidGraphic("TIFF image " + what + " is not supported");
}

std::uint16_t FieldOr(TIFF* tiff, ttag_t tag, std::uint16_t fallback) {
    std::uint16_t value = fallback;
    if (TIFFGetFieldDefaulted(tiff, tag, &value) != 1) return fallback;
    return value;
}

Layout LayoutOf(TIFF* tiff) {
    Layout layout;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height) != 1 || layout.width == 0 ||
        layout.height == 0) {
        throw EInvalidGraphic("TIFF image has no pixels");
    }
    if (std::uint64_t{layout.width} * layout.height > std::uint64_t{kMaxBitmapPixels})
        throw EOutOfMemory();

    const std::uint16_t sampleFormat = FieldOr(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    if (sampleFormat != SAMPLEFORMAT_UINT && sampleFormat != SAMPLEFORMAT_VOID)
        Unsupported("with signed or floating-point samples");
    layout.bits = FieldOr(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    layout.samples = FieldOr(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    // One sample a pixel is stored the same way in either planar configuration.
    layout.separatePlanes =
        FieldOr(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == PLANARCONFIG_SEPARATE &&
        layout.samples > 1;
    layout.tiled = TIFFIsTiled(tiff) != 0;

    const std::uint16_t compression = FieldOr(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!TIFFIsCODECConfigured(compression))
        Unsupported("with compression " + std::to_string(compression));

    std::uint16_t photometric = 0;
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
        throw EInvalidGraphic("TIFF image does not say how its samples are coloured");
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            layout.model = Model::Gray;
            layout.whiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
            break;
        case PHOTOMETRIC_PALETTE:
            layout.model = Model::Palette;
            break;
        case PHOTOMETRIC_RGB:
            layout.model = Model::Rgb;
            layout.colourSamples = 3;
            break;
        case PHOTOMETRIC_YCBCR:
            if (compression != COMPRESSION_JPEG) Unsupported("in YCbCr colours without JPEG");
            // The JPEG codec converts to RGB itself, and the sizes of rows and tiles follow.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            layout.model = Model::Rgb;
            layout.colourSamples = 3;
            break;
        default:
            Unsupported("in " + ColourModelName(photometric) + " colours");
    }
    if (layout.samples < layout.colourSamples)
        throw EInvalidGraphic("TIFF image has fewer samples than its colours need");

    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0 &&
        layout.samples > layout.colourSamples &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alpha = layout.colourSamples;
        layout.associatedAlpha = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    const bool whole = layout.bits == 8 || layout.bits == 16;
    const bool packed = layout.bits == 1 || layout.bits == 2 || layout.bits == 4;
    switch (layout.model) {
        case Model::Gray:
            if (!whole && !(packed && layout.samples == 1))
                Unsupported("with " + std::to_string(layout.bits) + "-bit gray samples");
            break;
        case Model::Palette:
            if (layout.samples != 1 || !(packed || layout.bits == 8))
                Unsupported("with a palette of " + std::to_string(layout.bits) + " bits");
            break;
        case Model::Rgb:
            if (!whole) Unsupported("with " + std::to_string(layout.bits) + "-bit RGB samples");
            break;
    }
    return layout;
}

PixelFormat StorageOf(const Layout& layout) {
    if (layout.model == Model::Rgb) return PixelFormat::Rgb24;
    if (layout.alpha < 0 && layout.bits == 1) return PixelFormat::Indexed1;
    if (layout.alpha < 0 && layout.bits == 4) return PixelFormat::Indexed4;
    return PixelFormat::Indexed8;
}

// The picture's colours: the colour map of a palette file, else the grays its index bytes
// stand for.
std::vector<ColourValue> PaletteOf(TIFF* tiff, const Layout& layout) {
    std::vector<ColourValue> palette;
    if (layout.model == Model::Palette) {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
            throw EInvalidGraphic("TIFF palette image has no colour map");
        const std::size_t count = std::size_t{1} << layout.bits;
        bool eightBit = true;
        for (std::size_t i = 0; i < count; ++i)
            eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
        const int shift = eightBit ? 0 : 8;
        for (std::size_t i = 0; i < count; ++i)
            palette.push_back(MakeColour(red[i] >> shift, green[i] >> shift, blue[i] >> shift));
        return palette;
    }
    // Gray with alpha is stored composed, as plain grays.
    const int levels = layout.alpha >= 0 ? 256 : 1 << std::min(layout.bits, 8);
    const bool reversed = layout.whiteIsZero && layout.alpha < 0;
    for (int i = 0; i < levels; ++i) {
        const auto level =
            static_cast<std::uint32_t>((reversed ? levels - 1 - i : i) * 255 / (levels - 1));
        palette.push_back(MakeColour(level, level, level));
    }
    return palette;
}

std::optional<Resolution> ResolutionOf(TIFF* tiff) {
    float x = 0;
    float y = 0;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) != 1) return std::nullopt;
    // Square pixels where the vertical resolution is missing or meaningless.
    if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) != 1 || !std::isfinite(y) || y <= 0) y = x;
    const std::uint16_t unit = FieldOr(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    double perMetre = 0;
    if (unit == RESUNIT_INCH) perMetre = 1 / 0.0254;
    if (unit == RESUNIT_CENTIMETER) perMetre = 100;
    if (perMetre == 0 || !std::isfinite(x) || x <= 0) return std::nullopt;
    return Resolution{x * perMetre, y * perMetre};
}

// The library keeps the orientation tag only when it is one of the eight turns.
Orientation OrientationOf(TIFF* tiff) {
    std::uint16_t tag = ORIENTATION_TOPLEFT;
    if (TIFFGetField(tiff, TIFFTAG_ORIENTATION, &tag) != 1) return Orientation::TopLeft;
    return OrientationFromTag(tag).value_or(Orientation::TopLeft);
}

// How many decoded bytes one coded byte gives at most, for the compressions whose bound is
// known: a picture that needs more than its coded bytes can give is refused before decoding.
std::optional<std::uint64_t> LargestExpansion(std::uint16_t compression) {
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 64;  // two bytes repeat one byte 128 times
        case COMPRESSION_LZW:
            return 4096;  // a code of at least 9 bits gives at most 4096 bytes
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return 1032;  // the most that Deflate's longest match codes can give
        default:
            return std::nullopt;
    }
}

// The coded data of every strip or tile that is decoded lies inside the file, and, where the
// compression bounds it, is enough for the picture. Both are checked before the picture is made,
// so that a small file that claims a huge picture is refused at once.
void CheckCodedData(TIFF* tiff, const Source& source, const Layout& layout) {
    const std::uint32_t count = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    const std::uint32_t perPlane =
        layout.separatePlanes ? count / static_cast<std::uint32_t>(layout.samples) : count;
    std::uint64_t coded = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (layout.separatePlanes && perPlane > 0 &&
            !layout.SampleUsed(static_cast<int>(i / perPlane)))
            continue;
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (failed != 0) throw EInvalidGraphic("TIFF image data cannot be located");
        if (offset > source.size || bytes > source.size - offset)
            throw EInvalidGraphic("TIFF image data lies past the end of the file");
        coded += bytes;
    }
    const auto expansion = LargestExpansion(FieldOr(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
    if (!expansion) return;
    int planes = 1;
    if (layout.separatePlanes) {
        planes = 0;
        for (int s = 0; s < layout.samples; ++s) planes += layout.SampleUsed(s) ? 1 : 0;
    }
    const std::uint64_t samplesRead =
        layout.separatePlanes ? static_cast<std::uint64_t>(planes) : layout.samples;
    const std::uint64_t needed =
        (std::uint64_t{layout.width} * samplesRead * static_cast<std::uint64_t>(layout.bits) + 7) /
        8 * layout.height;
    // Strips or tiles that share their bytes are no more data than the file holds.
    const std::uint64_t usable = std::min(coded, source.size);
    if (usable * *expansion < needed)
        throw EInvalidGraphic("TIFF image data is too short for its picture");
}

// One row of interleaved samples, `Sample` wide, into a row of the picture.
template <typename Sample>
void ConvertWholeSamples(const Layout& layout, const std::uint8_t* from, std::uint8_t* to) {
    constexpr int kShift = sizeof(Sample) == 2 ? 8 : 0;
    Sample sample[4] = {};
    const auto at = [&](std::uint32_t x, int s) -> std::uint32_t {
        std::memcpy(&sample[0],
                    from + (static_cast<std::size_t>(x) * static_cast<std::size_t>(layout.samples) +
                            static_cast<std::size_t>(s)) *
                               sizeof(Sample),
                    sizeof(Sample));
        return static_cast<std::uint32_t>(sample[0] >> kShift);
    };
    const bool associated = layout.associatedAlpha;
    if (layout.model == Model::Rgb) {
        for (std::uint32_t x = 0; x < layout.width; ++x, to += 3) {
            std::uint32_t r = at(x, 0);
            std::uint32_t g = at(x, 1);
            std::uint32_t b = at(x, 2);
            if (layout.alpha >= 0) {
                const std::uint32_t a = at(x, layout.alpha);
                r = OverWhite(r, a, associated);
                g = OverWhite(g, a, associated);
                b = OverWhite(b, a, associated);
            }
            to[0] = static_cast<std::uint8_t>(b);
            to[1] = static_cast<std::uint8_t>(g);
            to[2] = static_cast<std::uint8_t>(r);
        }
        return;
    }
    for (std::uint32_t x = 0; x < layout.width; ++x) {
        std::uint32_t v = at(x, 0);
        if (layout.alpha >= 0) {
            if (layout.whiteIsZero) v = 255 - v;
            v = OverWhite(v, at(x, layout.alpha), associated);
        }
        to[x] = static_cast<std::uint8_t>(v);
    }
}

// One row of the file's samples, interleaved, into a row of the picture.
void ConvertRow(const Layout& layout, const std::uint8_t* from, std::uint8_t* to) {
    if (layout.model == Model::Rgb && layout.bits == 8 && layout.samples == 3) {
        for (std::uint32_t x = 0; x < layout.width; ++x, from += 3, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    } else if (layout.bits == 16) {
        ConvertWholeSamples<std::uint16_t>(layout, from, to);
    } else if (layout.bits == 8 && (layout.samples > 1)) {
        ConvertWholeSamples<std::uint8_t>(layout, from, to);
    } else if (layout.bits == 2) {
        for (std::uint32_t x = 0; x < layout.width; ++x)
            to[x] = static_cast<std::uint8_t>((from[x >> 2] >> (6 - 2 * (x & 3))) & 3);
    } else {
        // 1, 4 and 8 bits of one sample: the picture keeps the file's packing.
        std::memcpy(to, from, static_cast<std::size_t>(layout.RowBytes()));
    }
}

[[noreturn]] void DecodingFailed(const Source& source) {
    if (source.readFailed) throw EReadError();
    throw EInvalidGraphic("TIFF image data is damaged");
}

// Whether the library's rows can be decoded straight into the picture's rows and converted
// there: the picture keeps the file's packing, or only red and blue change places.
bool ConvertsInPlace(const Layout& layout) {
    if (layout.model == Model::Rgb) return layout.bits == 8 && layout.samples == 3;
    return layout.samples == 1 && (layout.bits == 1 || layout.bits == 4 || layout.bits == 8);
}

void SwapRedAndBlue(std::uint8_t* row, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, row += 3) std::swap(row[0], row[2]);
}

// Strips of interleaved samples, row by row: the library decodes each row as it is asked for.
void ReadScanlines(TIFF* tiff, const Source& source, const Layout& layout, Bitmap& picture) {
    const tmsize_t size = TIFFScanlineSize(tiff);
    if (size <= 0 || static_cast<std::uint64_t>(size) < layout.RowBytes())
        throw EInvalidGraphic("TIFF image rows do not match their picture");
    if (ConvertsInPlace(layout) && static_cast<std::uint64_t>(size) <= picture.Stride()) {
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            std::uint8_t* row = picture.Row(static_cast<std::int32_t>(y));
            if (TIFFReadScanline(tiff, row, y, 0) < 0) DecodingFailed(source);
            if (layout.model == Model::Rgb) SwapRedAndBlue(row, layout.width);
        }
        return;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size));
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) DecodingFailed(source);
        ConvertRow(layout, row.data(), picture.Row(static_cast<std::int32_t>(y)));
    }
}

// Tiles, or strips of separate planes: each band of rows (a row of tiles, one strip of each
// plane) is decoded piece by piece into interleaved rows, then converted.
void ReadBands(TIFF* tiff, const Source& source, const Layout& layout, Bitmap& picture) {
    std::uint32_t pieceWidth = layout.width;
    std::uint32_t bandHeight = layout.height;
    if (layout.tiled) {
        if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &pieceWidth) != 1 ||
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &bandHeight) != 1)
            throw EInvalidGraphic("TIFF tiles have no size");
    } else {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &bandHeight);
    }
    if (pieceWidth == 0 || bandHeight == 0) throw EInvalidGraphic("TIFF tiles have no size");
    bandHeight = std::min(bandHeight, layout.height);

    // Bits of one pixel in a piece: all its samples, or one plane's sample.
    const std::uint64_t pieceBits =
        static_cast<std::uint64_t>(layout.bits) * (layout.separatePlanes ? 1 : layout.samples);
    const std::uint64_t pieceRowBytes = layout.tiled
                                            ? static_cast<std::uint64_t>(TIFFTileRowSize64(tiff))
                                            : (std::uint64_t{layout.width} * pieceBits + 7) / 8;
    const std::uint64_t pieceBytes = layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    // Pieces are placed at whole bytes of the band's rows.
    if ((std::uint64_t{pieceWidth} * pieceBits) % 8 != 0)
        Unsupported("with tiles that end inside a byte");
    if (pieceRowBytes * 8 < std::min(pieceWidth, layout.width) * pieceBits ||
        pieceBytes < pieceRowBytes * bandHeight)
        throw EInvalidGraphic("TIFF tiles or strips do not match their picture");
    const std::uint64_t rowBytes = layout.RowBytes();
    if (pieceBytes > kBandLimit || rowBytes * bandHeight > kBandLimit) throw EOutOfMemory();

    std::vector<std::uint8_t> piece(static_cast<std::size_t>(pieceBytes));
    std::vector<std::uint8_t> band(static_cast<std::size_t>(rowBytes * bandHeight));
    const std::size_t sampleBytes = static_cast<std::size_t>(layout.bits / 8);
    const auto samples = static_cast<std::size_t>(layout.samples);
    const int planes = layout.separatePlanes ? layout.samples : 1;
    for (std::uint32_t y0 = 0; y0 < layout.height; y0 += bandHeight) {
        const std::uint32_t rows = std::min(bandHeight, layout.height - y0);
        for (int plane = 0; plane < planes; ++plane) {
            if (layout.separatePlanes && !layout.SampleUsed(plane)) continue;
            const auto sample = static_cast<std::uint16_t>(plane);
            for (std::uint32_t x0 = 0; x0 < layout.width; x0 += pieceWidth) {
                const tmsize_t got =
                    layout.tiled
                        ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, sample),
                                              piece.data(), static_cast<tmsize_t>(pieceBytes))
                        : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, sample),
                                               piece.data(), static_cast<tmsize_t>(pieceBytes));
                if (got < 0) DecodingFailed(source);
                const std::uint32_t columns = std::min(pieceWidth, layout.width - x0);
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const std::uint8_t* from = piece.data() + r * pieceRowBytes;
                    std::uint8_t* to = band.data() + r * rowBytes;
                    if (layout.separatePlanes) {
                        for (std::size_t c = 0; c < columns; ++c) {
                            std::memcpy(to + ((x0 + c) * samples + sample) * sampleBytes,
                                        from + c * sampleBytes, sampleBytes);
                        }
                    } else {
                        const std::uint64_t start = x0 * pieceBits / 8;
                        const std::uint64_t length = (columns * pieceBits + 7) / 8;
                        std::memcpy(to + start, from, static_cast<std::size_t>(length));
                    }
                }
            }
        }
        for (std::uint32_t r = 0; r < rows; ++r) {
            ConvertRow(layout, band.data() + r * rowBytes,
                       picture.Row(static_cast<std::int32_t>(y0 + r)));
        }
    }
}

}  // namespace

Bitmap ReadTiff(std::FILE* file) {
    Source source;
    source.file = file;
    const FileStretch stretch = StretchFromHere(file);
    source.base = stretch.base;
    source.size = stretch.size;

    const Tiff tiff = Open(source);
    const Layout layout = LayoutOf(tiff.get());
    CheckCodedData(tiff.get(), source, layout);

    Bitmap picture(static_cast<std::int32_t>(layout.width),
                   static_cast<std::int32_t>(layout.height), StorageOf(layout));
    if (layout.model != Model::Rgb) picture.SetPalette(PaletteOf(tiff.get(), layout));
    picture.SetFileResolution(ResolutionOf(tiff.get()));
    picture.SetFileOrientation(OrientationOf(tiff.get()));
    if (layout.tiled || layout.separatePlanes) {
        ReadBands(tiff.get(), source, layout, picture);
    } else {
        ReadScanlines(tiff.get(), source, layout, picture);
    }
    if (source.readFailed) throw EReadError();
    return picture;
}

}  // namespace wirolit
