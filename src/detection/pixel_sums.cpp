/*
 * Turns a span of a bitmap row into one 16-bit sum of red, green and blue per pixel. The
 * constructor does the work that depends on the picture once: formats with at most 65536 pixel
 * codes get a table from code to sum, and the others keep what is needed to add their channels
 * directly. The call operator then picks a kernel by the stored format and changes nothing but the
 * output, so one object can serve many rows.
 */
#include "detection/pixel_sums.h"

#include <cstring>

#include "detection/pixel_codes.h"
#include "detection/rgb24_sums.h"
#include "platform/sse.h"

namespace wirolit {

namespace {

// Three channels of at most 255 add up to at most 765, so the cast loses nothing.
std::uint16_t SumOf(ColourValue c) {
    return static_cast<std::uint16_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
}

// Columns [from, to) of a row of pixels kBytes apart whose first three bytes are the channels.
template <int kBytes>
void ChannelSums(const std::uint8_t* row, std::int32_t from, std::int32_t to, std::uint16_t* out) {
    for (std::int32_t x = from; x < to; ++x) {
        const std::uint8_t* p = row + kBytes * x;
        *out++ = static_cast<std::uint16_t>(p[0] + p[1] + p[2]);
    }
}

#if WIROLIT_SSE
// 24-bit rows sixteen pixels at a time.
__attribute__((target("ssse3"))) void Rgb24SumsSsse3(const std::uint8_t* row, std::int32_t from,
                                                     std::int32_t to, std::uint16_t* out) {
    std::int32_t x = from;
    // A block is taken only if all its 48 bytes belong to the span: columns 1 to 39 give blocks at
    // 1 and 17, and the last 7 pixels, from column 33, go to the plain loop below.
    for (; x + 16 <= to; x += 16, out += 16) {
        __m128i low, high;
        SumsOf16Rgb24(row + 3 * static_cast<std::size_t>(x), low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), high);
    }
    ChannelSums<3>(row, x, to, out);
}
#endif

template <typename CodeOf>
void CodeSums(const std::uint8_t* row, std::int32_t from, std::int32_t to,
              const std::uint16_t* table, std::uint16_t* out, CodeOf codeOf) {
    for (std::int32_t x = from; x < to; ++x) *out++ = table[codeOf(row, x)];
}

}  // namespace

RowSums::RowSums(const Bitmap& picture)
    : format_(picture.Format()),
      colourValueWords_(picture.Masks().red == kColourValueMasks.red &&
                        picture.Masks().green == kColourValueMasks.green &&
                        picture.Masks().blue == kColourValueMasks.blue),
      red_(picture.RedField()),
      green_(picture.GreenField()),
      blue_(picture.BlueField()),
      shuffles_(HasByteShuffles()) {
    switch (format_) {
        case PixelFormat::Indexed1:
        case PixelFormat::Indexed4:
        case PixelFormat::Indexed8:
            for (ColourValue c : picture.Palette()) table_.push_back(SumOf(c));
            break;
        case PixelFormat::Mask1:
            // Indexed by the mask bit: a clear bit is white (765), a set bit black (0).
            table_ = {SumOf(clWhite), SumOf(clBlack)};
            break;
        case PixelFormat::Rgb16:
            table_.resize(65536);
            // Each field is widened to 8 bits before adding. A five-bit 31 becomes 31 << 3 = 248,
            // so a 5-6-5 word of all ones sums to 248 + 252 + 248 = 748, not 765.
            for (std::uint32_t w = 0; w < 65536; ++w)
                table_[w] =
                    static_cast<std::uint16_t>(red_.Widen(w) + green_.Widen(w) + blue_.Widen(w));
            break;
        case PixelFormat::Rgb24:
        case PixelFormat::Rgb32:
            break;
    }
}

void RowSums::operator()(const std::uint8_t* row, std::int32_t from, std::int32_t to,
                         std::uint16_t* out) const {
    // Stays empty for 24-bit and 32-bit rows, whose cases below never read it.
    const std::uint16_t* table = table_.data();
    switch (format_) {
        case PixelFormat::Rgb24:
#if WIROLIT_SSE
            if (shuffles_) return Rgb24SumsSsse3(row, from, to, out);
#endif
            return ChannelSums<3>(row, from, to, out);
        case PixelFormat::Rgb32:
            // With these masks the channels are the first three bytes of each word, so no field
            // has to be extracted.
            if (colourValueWords_) return ChannelSums<4>(row, from, to, out);
            for (std::int32_t x = from; x < to; ++x) {
                std::uint32_t word;
                std::memcpy(&word, row + 4 * static_cast<std::size_t>(x), 4);
                *out++ = static_cast<std::uint16_t>(red_.Widen(word) + green_.Widen(word) +
                                                    blue_.Widen(word));
            }
            return;
        case PixelFormat::Rgb16:
            return CodeSums(row, from, to, table, out, Word16Code);
        case PixelFormat::Indexed8:
            return CodeSums(row, from, to, table, out, ByteCode);
        case PixelFormat::Indexed4:
            return CodeSums(row, from, to, table, out, NibbleCode);
        case PixelFormat::Indexed1:
            return CodeSums(row, from, to, table, out, BitCode);
        // Mask bits run from the lowest bit of a byte up, Indexed1 bits from the highest down, so
        // the two readers cannot be swapped.
        case PixelFormat::Mask1:
            return CodeSums(row, from, to, table, out, MaskBitCode);
    }
}

}  // namespace wirolit
