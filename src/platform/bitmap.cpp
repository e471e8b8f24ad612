/*
 * Holds a picture's pixels in one zero-initialised block of padded rows and turns them into colour
 * values and back. The constructor fixes the row stride, the block and the palette's length, and
 * the other methods index by these without checking again. Palette formats look colours up in the
 * table, while the 16- and 32-bit formats go through three channel fields derived from bit masks.
 * Reading covers every format and expects coordinates inside the picture; writing checks its
 * coordinates and covers three formats.
 */
#include "platform/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "platform/errors.h"
#include "platform/huge_pages.h"

namespace wirolit {

int BitsPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Indexed1:
            return 1;
        case PixelFormat::Indexed4:
            return 4;
        case PixelFormat::Indexed8:
            return 8;
        case PixelFormat::Rgb16:
            return 16;
        case PixelFormat::Rgb24:
            return 24;
        case PixelFormat::Rgb32:
            return 32;
        case PixelFormat::Mask1:
            return 1;
    }
    return 0;
}

ChannelField ChannelField::FromMask(std::uint32_t mask) {
    // Only the lowest unbroken run of bits counts, so a split mask never spills a channel into
    // its neighbours.
    ChannelField field;
    if (mask != 0) {
        // The mask 0x7C00 gives shift 10, then five ones from bit 0 upwards, so width 5 and the
        // same mask again. A split mask such as 0x0F0F keeps only 0x000F.
        field.shift = std::countr_zero(mask);
        field.width = std::countr_one(mask >> field.shift);
        // The shift is done in 64 bits because a mask of all ones has width 32, and shifting a
        // 32-bit one that far is undefined.
        field.mask =
            static_cast<std::uint32_t>(((std::uint64_t{1} << field.width) - 1) << field.shift);
    }
    return field;
}

void Bitmap::FreeDeleter::operator()(std::uint8_t* p) const {
    std::free(p);
}

Bitmap::Bitmap(std::int32_t width, std::int32_t height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
    if (width < 0 || height < 0) throw EInvalidGraphic();
    // The product is taken in 64 bits, since two large 32-bit sides would overflow before the
    // limit could be compared.
    if (std::int64_t{width} * height > kMaxBitmapPixels) throw EOutOfMemory();
    const int bits = wirolit::BitsPerPixel(format);
    const int rowUnit = format == PixelFormat::Mask1 ? 64 : 32;
    // Rounds the row up to whole units of 32 or 64 bits, then converts to bytes: 10 pixels of 24
    // bits are 240 bits, (240 + 31) / 32 is 8 units, so 32 bytes.
    stride_ = static_cast<std::size_t>((std::int64_t{width} * bits + rowUnit - 1) / rowUnit *
                                       (rowUnit / 8));
    const std::size_t size = stride_ * static_cast<std::size_t>(height);
    // A picture with a zero side gets no block, so data_ stays null and the copying and filling
    // code below tests it first.
    if (size > 0) {
        // Zeroed pages come straight from the system for large pictures, at no cost.
        data_.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
        if (!data_) throw EOutOfMemory();
        AdviseHugePages(data_.get(), size);
    }
    if (format == PixelFormat::Indexed1 || format == PixelFormat::Indexed4 ||
        format == PixelFormat::Indexed8) {
        // The table's length is settled here for good; SetPalette fills it but never resizes it,
        // so any index that fits the pixel's bits finds an entry.
        palette_.assign(std::size_t{1} << bits, clBlack);
    }
    if (format == PixelFormat::Rgb16) SetMasks(kRgb555Masks);
    if (format == PixelFormat::Rgb32) SetMasks(kColourValueMasks);
}

Bitmap Bitmap::White(std::int32_t width, std::int32_t height, PixelFormat format) {
    Bitmap bitmap(width, height, format);
    // A mask's zero bits are white already, and its pages stay untouched until detection.
    if (bitmap.data_ && format != PixelFormat::Mask1)
        std::memset(bitmap.data_.get(), 0xFF, bitmap.stride_ * height);
    // Every entry turns white, so a pixel reads white whatever its index.
    if (!bitmap.palette_.empty()) bitmap.palette_.assign(bitmap.palette_.size(), clWhite);
    return bitmap;
}

Bitmap Bitmap::Clone() const {
    Bitmap copy(width_, height_, format_);
    if (data_) std::memcpy(copy.data_.get(), data_.get(), stride_ * height_);
    // The constructor has set only the default table and masks for the format, so the source's own
    // must replace them or the copied bytes would read as other colours.
    copy.palette_ = palette_;
    copy.red_ = red_;
    copy.green_ = green_;
    copy.blue_ = blue_;
    copy.resolution_ = resolution_;
    copy.orientation_ = orientation_;
    return copy;
}

void Bitmap::SetPalette(std::span<const ColourValue> colours) {
    // Colours beyond the table's length are dropped, and a format without a palette has length 0
    // and takes none.
    const std::size_t n = std::min(colours.size(), palette_.size());
    std::copy_n(colours.begin(), n, palette_.begin());
    std::fill(palette_.begin() + static_cast<std::ptrdiff_t>(n), palette_.end(), clBlack);
}

void Bitmap::SetMasks(ChannelMasks masks) {
    red_ = ChannelField::FromMask(masks.red);
    green_ = ChannelField::FromMask(masks.green);
    blue_ = ChannelField::FromMask(masks.blue);
}

ColourValue Bitmap::Pixel(std::int32_t x, std::int32_t y) const {
    const std::uint8_t* row = Row(y);
    switch (format_) {
        case PixelFormat::Indexed1:
            // The leftmost pixel sits in the highest bit: column 10 is in byte 1, shifted right by
            // 5.
            return palette_[(row[x >> 3] >> (7 - (x & 7))) & 1];
        case PixelFormat::Indexed4:
            // The even column of each pair is the high half of the byte.
            return palette_[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
        case PixelFormat::Indexed8:
            return palette_[row[x]];
        case PixelFormat::Rgb16: {
            const std::uint32_t w = row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
            return MakeColour(red_.Widen(w), green_.Widen(w), blue_.Widen(w));
        }
        case PixelFormat::Rgb24: {
            const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
            return MakeColour(p[2], p[1], p[0]);
        }
        case PixelFormat::Rgb32: {
            std::uint32_t w;
            std::memcpy(&w, row + 4 * static_cast<std::size_t>(x), 4);
            return MakeColour(red_.Widen(w), green_.Widen(w), blue_.Widen(w));
        }
        case PixelFormat::Mask1:
            // Bits run the other way from Indexed1, with column 0 in the lowest bit, and a set bit
            // is black without any palette.
            return (row[x >> 3] >> (x & 7)) & 1 ? clBlack : clWhite;
    }
    return clBlack;
}

void Bitmap::SetPixel(std::int64_t x, std::int64_t y, ColourValue colour) {
    if (!Contains(x, y)) return;
    std::uint8_t* row = Row(static_cast<std::int32_t>(y));
    switch (format_) {
        case PixelFormat::Rgb24: {
            std::uint8_t* p = row + 3 * x;
            p[0] = static_cast<std::uint8_t>(BlueOf(colour));
            p[1] = static_cast<std::uint8_t>(GreenOf(colour));
            p[2] = static_cast<std::uint8_t>(RedOf(colour));
            return;
        }
        case PixelFormat::Rgb32: {
            // Places each 8-bit channel at the top of its field.
            auto place = [](const ChannelField& f, std::uint32_t v) -> std::uint32_t {
                if (f.width == 0) return 0;
                // For a field of 5 bits, 255 >> 3 gives 31; for one of 10 bits, 255 << 2 gives
                // 1020. Low bits that do not fit a narrow field are lost, so Pixel may read back a
                // slightly darker value.
                const std::uint32_t bits = f.width >= 8 ? v << (f.width - 8) : v >> (8 - f.width);
                return (bits << f.shift) & f.mask;
            };
            const std::uint32_t w = place(red_, RedOf(colour)) | place(green_, GreenOf(colour)) |
                                    place(blue_, BlueOf(colour));
            std::memcpy(row + 4 * x, &w, 4);
            return;
        }
        case PixelFormat::Mask1: {
            const auto bit = static_cast<std::uint8_t>(1u << (x & 7));
            // Only this column's bit changes; the other seven pixels in the byte are kept.
            row[x >> 3] = colour == clBlack ? row[x >> 3] | bit : row[x >> 3] & ~bit;
            return;
        }
        default:
            return;  // palette and 16-bit pictures are only read
    }
}

}  // namespace wirolit
