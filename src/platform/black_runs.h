// The runs of black pixels along a row of a mask, read from whole words of its storage.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/bitmap.h"

namespace wirolit {

// Calls run(b, e) for every run of columns [b, e) within [begin, end) of `row` that read black,
// left to right; a run is cut where the range ends. A one-bit mask is read 64 columns at a time
// (only the words that hold the range), any other storage pixel by pixel.
template <class Run>
void ForEachBlackRun(const Bitmap& mask, std::int32_t row, std::int32_t begin, std::int32_t end,
                     Run&& run) {
    if (begin >= end) return;
    if (mask.Format() != PixelFormat::Mask1) {
        std::int32_t start = -1;
        for (std::int32_t c = begin; c < end; ++c) {
            const bool black = mask.Pixel(c, row) == 0;
            if (black && start < 0) start = c;
            if (!black && start >= 0) {
                run(start, c);
                start = -1;
            }
        }
        if (start >= 0) run(start, end);
        return;
    }
    // A set bit is black; an edge is a bit that differs from the one before it.
    const std::uint8_t* bits = mask.Row(row);
    const std::int32_t first = begin / 64;
    const std::int32_t last = (end - 1) / 64;
    bool inRun = false;
    std::int32_t start = 0;
    std::uint64_t before = 0;
    for (std::int32_t w = first; w <= last; ++w) {
        std::uint64_t black;
        std::memcpy(&black, bits + 8 * static_cast<std::size_t>(w), 8);
        if (w == first) black &= ~std::uint64_t{0} << (begin % 64);
        if (w == last && end % 64 != 0) black &= (std::uint64_t{1} << (end % 64)) - 1;
        std::uint64_t edges = black ^ ((black << 1) | before);
        before = black >> 63;
        while (edges != 0) {
            const std::int32_t c = 64 * w + std::countr_zero(edges);
            if (inRun) {
                run(start, c);
            } else {
                start = c;
            }
            inRun = !inRun;
            edges &= edges - 1;
        }
    }
    if (inRun) run(start, end);
}

// Calls run(begin, end) for every run of columns [begin, end) of `row` that read black, left to
// right.
template <class Run>
void ForEachBlackRun(const Bitmap& mask, std::int32_t row, Run&& run) {
    ForEachBlackRun(mask, row, 0, mask.Width(), std::forward<Run>(run));
}

}  // namespace wirolit
