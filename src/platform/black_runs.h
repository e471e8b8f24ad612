// The runs of black pixels along a row of a mask, read from whole words of its storage.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/bitmap.h"

namespace wirolit {

// Calls run(begin, end) for every run of columns [begin, end) of `row` that read black, left to
// right. A one-bit mask is read 64 columns at a time; any other storage pixel by pixel.
template <class Run>
void ForEachBlackRun(const Bitmap& mask, std::int32_t row, Run&& run) {
    const std::int32_t width = mask.Width();
    if (mask.Format() != PixelFormat::Mask1) {
        std::int32_t begin = -1;
        for (std::int32_t c = 0; c < width; ++c) {
            const bool black = mask.Pixel(c, row) == 0;
            if (black && begin < 0) begin = c;
            if (!black && begin >= 0) {
                run(begin, c);
                begin = -1;
            }
        }
        if (begin >= 0) run(begin, width);
        return;
    }
    // A set bit is black; an edge is a bit that differs from the one before it.
    const std::uint8_t* bits = mask.Row(row);
    const std::int32_t words = (width + 63) / 64;
    bool inRun = false;
    std::int32_t begin = 0;
    std::uint64_t before = 0;
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint64_t black;
        std::memcpy(&black, bits + 8 * static_cast<std::size_t>(w), 8);
        if (w == words - 1 && width % 64 != 0) black &= (std::uint64_t{1} << (width % 64)) - 1;
        std::uint64_t edges = black ^ ((black << 1) | before);
        before = black >> 63;
        while (edges != 0) {
            const std::int32_t c = 64 * w + std::countr_zero(edges);
            if (inRun) {
                run(begin, c);
            } else {
                begin = c;
            }
            inRun = !inRun;
            edges &= edges - 1;
        }
    }
    if (inRun) run(begin, width);
}

}  // namespace wirolit
