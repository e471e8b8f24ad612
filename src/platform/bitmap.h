// A picture in the storage its producer chose, read back pixel by pixel as a colour value.
//
// Rows are kept top-down (row 0 is the top row) and each row is padded to a multiple of four
// bytes, a mask's rows to a multiple of eight. Palette formats always carry a full table of 2^bits
// entries; entries that a file did not declare are black. The mask format stores one bit per
// pixel and holds only black and white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/orientation.h"

namespace wirolit {

// 24-bit RGB colour in a 32-bit word: red in bits 0-7, green in 8-15, blue in 16-23.
using ColourValue = std::uint32_t;

inline constexpr ColourValue clBlack = 0x000000;
inline constexpr ColourValue clWhite = 0xFFFFFF;
inline constexpr ColourValue clRed = 0x0000FF;
inline constexpr ColourValue clLime = 0x00FF00;

constexpr ColourValue MakeColour(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return r | (g << 8) | (b << 16);
}
constexpr std::uint32_t RedOf(ColourValue c) {
    return c & 0xFF;
}
constexpr std::uint32_t GreenOf(ColourValue c) {
    return (c >> 8) & 0xFF;
}
constexpr std::uint32_t BlueOf(ColourValue c) {
    return (c >> 16) & 0xFF;
}

enum class PixelFormat : std::uint8_t {
    Indexed1,
    Indexed4,
    Indexed8,
    Rgb16,  // 16-bit words, channels given by bit masks
    Rgb24,  // bytes blue, green, red
    Rgb32,  // 32-bit words, channels given by bit masks
    // One bit per pixel, set for black: column x is bit x % 8 of the row's byte x / 8, so that a
    // row reads as little-endian 64-bit words of 64 columns each. A new mask is all white.
    Mask1,
};

int BitsPerPixel(PixelFormat format);

// Channel masks of the 16- and 32-bit formats, as bits of the little-endian pixel word.
struct ChannelMasks {
    std::uint32_t red = 0;
    std::uint32_t green = 0;
    std::uint32_t blue = 0;
};

// 32-bit words that are colour values already: red in the low byte.
inline constexpr ChannelMasks kColourValueMasks{0x000000FF, 0x0000FF00, 0x00FF0000};
// The usual 16-bit layout, five bits a channel.
inline constexpr ChannelMasks kRgb555Masks{0x7C00, 0x03E0, 0x001F};

// The largest picture that is held at all. Larger pictures are refused with an out-of-memory
// error before anything is allocated. 2^28 pixels keep every product of width and height, and
// every progress measure, inside a 32-bit signed integer.
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

// One channel of a masked pixel word widened to 8 bits: its bits are placed at the top of the
// byte and the low bits stay 0 (a 5-bit 31 reads as 248), the way the display system has always
// read such pictures.
struct ChannelField {
    std::uint32_t mask = 0;
    int shift = 0;  // position of the mask's lowest bit
    int width = 0;  // number of bits in the mask (contiguous from its lowest bit)

    static ChannelField FromMask(std::uint32_t mask);
    std::uint32_t Widen(std::uint32_t word) const {
        if (width == 0) return 0;
        const std::uint32_t v = (word & mask) >> shift;
        return width >= 8 ? v >> (width - 8) : (v << (8 - width)) & 0xFF;
    }
};

// The picture's own resolution as its file states it, in pixels per metre along each axis.
struct Resolution {
    double x = 0;
    double y = 0;
};

class Bitmap {
  public:
    // An empty picture, 0 x 0.
    Bitmap() = default;
    // width x height pixels, all bytes 0 (all black, but for a mask all white). Palette formats
    // get an all-black table, Rgb16 the 5-5-5 masks and Rgb32 the colour-value masks. Throws
    // EOutOfMemory past kMaxBitmapPixels.
    Bitmap(std::int32_t width, std::int32_t height, PixelFormat format);
    // A new picture whose every pixel is white.
    static Bitmap White(std::int32_t width, std::int32_t height, PixelFormat format);

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    Bitmap Clone() const;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }
    PixelFormat Format() const { return format_; }
    int BitsPerPixel() const { return wirolit::BitsPerPixel(format_); }
    std::size_t Stride() const { return stride_; }
    bool Contains(std::int64_t x, std::int64_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }

    std::uint8_t* Row(std::int32_t y) {
        return data_.get() + stride_ * static_cast<std::size_t>(y);
    }
    const std::uint8_t* Row(std::int32_t y) const {
        return data_.get() + stride_ * static_cast<std::size_t>(y);
    }
    std::uint8_t* Bits() { return data_.get(); }
    const std::uint8_t* Bits() const { return data_.get(); }

    // Palette formats: 2^bits entries.
    std::span<const ColourValue> Palette() const { return palette_; }
    // Takes up to 2^bits entries; the rest of the table is black.
    void SetPalette(std::span<const ColourValue> colours);

    // Masked formats (Rgb16, Rgb32).
    ChannelMasks Masks() const { return {red_.mask, green_.mask, blue_.mask}; }
    void SetMasks(ChannelMasks masks);
    const ChannelField& RedField() const { return red_; }
    const ChannelField& GreenField() const { return green_; }
    const ChannelField& BlueField() const { return blue_; }

    // The resolution the file gave, if it gave one; a picture made in memory has none.
    const std::optional<Resolution>& FileResolution() const { return resolution_; }
    void SetFileResolution(std::optional<Resolution> resolution) { resolution_ = resolution; }

    // The turn that the file says makes the picture upright; the pixels stay as stored. A
    // picture made in memory, or from a file that records none, is upright as stored.
    Orientation FileOrientation() const { return orientation_; }
    void SetFileOrientation(Orientation orientation) { orientation_ = orientation; }

    // The colour value of the pixel at (x, y), which must lie inside the picture. Palette indices
    // resolve to their colours; a mask pixel reads exactly 0 or 0xFFFFFF.
    ColourValue Pixel(std::int32_t x, std::int32_t y) const;
    // Writes a colour at (x, y) of an Rgb24, Rgb32 or Mask1 picture (a mask keeps black for 0 and
    // white for every other colour). A write outside the picture has no effect.
    void SetPixel(std::int64_t x, std::int64_t y, ColourValue colour);

  private:
    struct FreeDeleter {
        void operator()(std::uint8_t* p) const;
    };

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PixelFormat format_ = PixelFormat::Rgb24;
    std::size_t stride_ = 0;
    std::unique_ptr<std::uint8_t[], FreeDeleter> data_;
    std::vector<ColourValue> palette_;
    ChannelField red_, green_, blue_;
    std::optional<Resolution> resolution_;
    Orientation orientation_ = Orientation::TopLeft;
};

}  // namespace wirolit
