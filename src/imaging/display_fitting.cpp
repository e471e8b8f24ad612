#include "imaging/display_fitting.h"

#include <cstring>
#include <exception>
#include <vector>

#include "platform/extended.h"

namespace wirolit {

namespace {

// The view's 32-bit words carry the colour value in their low three bytes; the fourth byte is
// the opaque filler of the view's pixel format.
constexpr std::uint32_t kOpaque = 0xFF000000;

// Nearest neighbour along one axis: display index i of n copies picture index
// floor((i + 1/2) * m / n), the picture pixel under the centre of the display pixel.
std::vector<std::int32_t> NearestIndices(std::int32_t n, std::int32_t m) {
    std::vector<std::int32_t> indices(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        indices[static_cast<std::size_t>(i)] =
            static_cast<std::int32_t>((2 * std::int64_t{i} + 1) * m / (2 * std::int64_t{n}));
    }
    return indices;
}

// The picture indices [begin, end) that fall onto each display index when a 1-bit picture is
// stretched: when shrinking, the picture's m indices are split among the n display indices so
// that each of them falls onto exactly one; otherwise each display index takes its nearest one.
struct Span {
    std::int32_t begin;
    std::int32_t end;
};

std::vector<Span> CoveredSpans(std::int32_t n, std::int32_t m) {
    std::vector<Span> spans(static_cast<std::size_t>(n));
    if (m > n) {
        for (std::int32_t i = 0; i < n; ++i) {
            spans[static_cast<std::size_t>(i)] = {
                static_cast<std::int32_t>(std::int64_t{i} * m / n),
                static_cast<std::int32_t>((std::int64_t{i} + 1) * m / n)};
        }
    } else {
        const std::vector<std::int32_t> nearest = NearestIndices(n, m);
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t j = nearest[static_cast<std::size_t>(i)];
            spans[static_cast<std::size_t>(i)] = {j, j + 1};
        }
    }
    return spans;
}

std::uint32_t* TargetRow(Bitmap& t, std::int32_t y) {
    return reinterpret_cast<std::uint32_t*>(t.Row(y));
}

// The starts of the 64-byte blocks of a picture row (counted from the row's first byte) that the
// column table reads, with `bitsPerPixel` bits a pixel: one prefetch for each brings in most of
// the cache lines the row's copy will read.
std::vector<std::size_t> LinesRead(const std::vector<std::int32_t>& columns,
                                   std::size_t bitsPerPixel) {
    constexpr std::size_t kLine = 64;
    std::vector<std::size_t> lines;
    for (const std::int32_t x : columns) {
        const std::size_t line = static_cast<std::size_t>(x) * bitsPerPixel / 8 / kLine * kLine;
        if (lines.empty() || lines.back() != line) lines.push_back(line);
    }
    return lines;
}

// Copies, for every display pixel, the one picture pixel that the column and row tables pick.
// `read(row, x)` gives the colour value of picture column x in the picture row `row`. The picture
// rows lie far apart, so the memory does not see the next one coming: the lines of the next row
// are asked for while a row is copied.
template <typename Read>
void StretchNearest(const Bitmap& picture, Bitmap& t, const std::vector<std::int32_t>& columns,
                    const std::vector<std::int32_t>& rows, std::size_t bitsPerPixel, Read read) {
    const std::vector<std::size_t> lines = LinesRead(columns, bitsPerPixel);
    const std::size_t width = columns.size();
    for (std::int32_t y = 0; y < t.Height(); ++y) {
        if (y + 1 < t.Height()) {
            const std::uint8_t* next = picture.Row(rows[static_cast<std::size_t>(y) + 1]);
            for (const std::size_t line : lines) __builtin_prefetch(next + line);
        }
        const std::uint8_t* row = picture.Row(rows[static_cast<std::size_t>(y)]);
        std::uint32_t* out = TargetRow(t, y);
        for (std::size_t x = 0; x < width; ++x) out[x] = read(row, columns[x]) | kOpaque;
    }
}

void StretchNearest(const Bitmap& picture, Bitmap& t) {
    const std::vector<std::int32_t> columns = NearestIndices(t.Width(), picture.Width());
    const std::vector<std::int32_t> rows = NearestIndices(t.Height(), picture.Height());
    switch (picture.Format()) {
        case PixelFormat::Rgb24:
            StretchNearest(picture, t, columns, rows, 24,
                           [](const std::uint8_t* row, std::int32_t x) {
                               const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
                               return MakeColour(p[2], p[1], p[0]);
                           });
            return;
        case PixelFormat::Indexed8: {
            const std::span<const ColourValue> palette = picture.Palette();
            StretchNearest(
                picture, t, columns, rows, 8,
                [palette](const std::uint8_t* row, std::int32_t x) { return palette[row[x]]; });
            return;
        }
        case PixelFormat::Mask1:
            StretchNearest(picture, t, columns, rows, 1,
                           [](const std::uint8_t* row, std::int32_t x) {
                               return (row[x >> 3] >> (x & 7)) & 1 ? clBlack : clWhite;
                           });
            return;
        case PixelFormat::Rgb32: {
            if (picture.Masks().red == kColourValueMasks.red &&
                picture.Masks().green == kColourValueMasks.green &&
                picture.Masks().blue == kColourValueMasks.blue) {
                StretchNearest(picture, t, columns, rows, 32,
                               [](const std::uint8_t* row, std::int32_t x) {
                                   std::uint32_t w;
                                   std::memcpy(&w, row + 4 * static_cast<std::size_t>(x), 4);
                                   return w & 0x00FFFFFF;
                               });
                return;
            }
            break;
        }
        default:
            break;
    }
    // The rarer formats read through the picture's own pixel access.
    for (std::int32_t y = 0; y < t.Height(); ++y) {
        const std::int32_t py = rows[static_cast<std::size_t>(y)];
        std::uint32_t* out = TargetRow(t, y);
        for (std::size_t x = 0; x < columns.size(); ++x) {
            out[x] = picture.Pixel(columns[x], py) | kOpaque;
        }
    }
}

// A 1-bit picture: the colours of all picture pixels that fall onto one display pixel are
// combined by AND, so that black anywhere in the block survives the shrinking.
void StretchMonochrome(const Bitmap& picture, Bitmap& t) {
    const std::vector<Span> columns = CoveredSpans(t.Width(), picture.Width());
    const std::vector<Span> rows = CoveredSpans(t.Height(), picture.Height());
    const ColourValue colour0 = picture.Palette()[0];
    const ColourValue colour1 = picture.Palette()[1];
    const std::size_t bytes = (static_cast<std::size_t>(picture.Width()) + 7) / 8;
    // Per picture column over the rows of one block: some bit 1 (anyOne), some bit 0 (~allOne).
    std::vector<std::uint8_t> anyOne(bytes), allOne(bytes);
    auto bit = [](const std::vector<std::uint8_t>& bits, std::int32_t x) {
        return (bits[static_cast<std::size_t>(x) >> 3] >> (7 - (x & 7))) & 1;
    };
    for (std::int32_t y = 0; y < t.Height(); ++y) {
        const Span rowSpan = rows[static_cast<std::size_t>(y)];
        std::memcpy(anyOne.data(), picture.Row(rowSpan.begin), bytes);
        std::memcpy(allOne.data(), picture.Row(rowSpan.begin), bytes);
        for (std::int32_t py = rowSpan.begin + 1; py < rowSpan.end; ++py) {
            const std::uint8_t* row = picture.Row(py);
            for (std::size_t i = 0; i < bytes; ++i) {
                anyOne[i] |= row[i];
                allOne[i] &= row[i];
            }
        }
        std::uint32_t* out = TargetRow(t, y);
        for (std::size_t x = 0; x < columns.size(); ++x) {
            bool hasOne = false, hasZero = false;
            for (std::int32_t px = columns[x].begin; px < columns[x].end; ++px) {
                hasOne = hasOne || bit(anyOne, px) != 0;
                hasZero = hasZero || bit(allOne, px) == 0;
            }
            ColourValue c = clWhite;
            if (hasZero) c &= colour0;
            if (hasOne) c &= colour1;
            out[x] = c | kOpaque;
        }
    }
}

}  // namespace

bool ShowScaled(const Bitmap& picture, Bitmap& target, double& scale) {
    const std::int32_t w = picture.Width();
    const std::int32_t h = picture.Height();
    bool shown = false;
    try {
        const std::int32_t width = DisplayWidth(w, h);
        // Every pixel is written below, so neither a fresh bitmap's white start nor the old
        // content of a reused one needs a fill of its own. A target of the right size already
        // is written in place: nothing can fail any more once the size is known, and a new
        // threshold on the same picture then costs no allocation.
        const bool reusable = &target != &picture && target.Width() == width &&
                              target.Height() == DisplayHeight &&
                              target.Format() == PixelFormat::Rgb32;
        Bitmap fresh = reusable ? Bitmap() : Bitmap(width, DisplayHeight, PixelFormat::Rgb32);
        Bitmap& t = reusable ? target : fresh;
        if (t.Width() > 0) {
            if (picture.Format() == PixelFormat::Indexed1) {
                StretchMonochrome(picture, t);
            } else {
                StretchNearest(picture, t);
            }
        }
        if (!reusable) target = std::move(fresh);
        shown = true;
    } catch (const std::exception&) {
        // A failed fitting leaves the view as it was; only the result tells.
    }
    scale = DisplayScale(h);
    return shown;
}

std::int32_t DisplayWidth(std::int32_t width, std::int32_t height) {
    return RoundTo32(Multiply(width, Divide(DisplayHeight, height)));
}

double DisplayScale(std::int32_t height) {
    return StoreDouble(Divide(DisplayHeight, height));
}

}  // namespace wirolit
