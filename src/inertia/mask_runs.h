// The black runs of a mask row: the pixels a moment is summed over.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bitmap.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

// Object pixels come in runs of columns [begin, end) of one row; no run crosses a multiple of
// kSegment, which bounds the lines of steps.
struct Run {
    std::int32_t begin;
    std::int32_t end;
};
constexpr std::int32_t kSegment = 1 << 16;

// The black runs of a mask row, columns 1 .. width - 1.
void FindRuns(const Bitmap& mask, std::int32_t row, std::vector<Run>& runs) {
    runs.clear();
    auto push = [&](std::int32_t begin, std::int32_t end) {
        while (begin / kSegment != (end - 1) / kSegment) {
            const std::int32_t cut = (begin / kSegment + 1) * kSegment;
            runs.push_back({begin, cut});
            begin = cut;
        }
        runs.push_back({begin, end});
    };
    const std::int32_t width = mask.Width();
    if (mask.Format() != PixelFormat::Mask1) {
        std::int32_t begin = -1;
        for (std::int32_t c = 1; c < width; ++c) {
            const bool black = mask.Pixel(c, row) == 0;
            if (black && begin < 0) begin = c;
            if (!black && begin >= 0) {
                push(begin, c);
                begin = -1;
            }
        }
        if (begin >= 0) push(begin, width);
        return;
    }
    // 64 columns a word, a set bit for black; a run's edges are where a bit differs from the one
    // before it.
    const std::uint8_t* bits = mask.Row(row);
    const std::int32_t words = (width + 63) / 64;
    bool inRun = false;
    std::int32_t begin = 0;
    for (std::int32_t w = 0; w < words; ++w) {
        std::uint64_t black;
        std::memcpy(&black, bits + 8 * static_cast<std::size_t>(w), 8);
        const std::uint64_t all = w == words - 1 && width % 64 != 0
                                      ? (std::uint64_t{1} << (width % 64)) - 1
                                      : ~std::uint64_t{0};
        black &= all;
        if (w == 0) black &= ~std::uint64_t{1};  // column 0 never counts
        if (black == (inRun ? all : 0)) continue;
        std::uint64_t change = (black ^ ((black << 1) | (inRun ? 1 : 0))) & all;
        while (change != 0) {
            const std::int32_t c = 64 * w + std::countr_zero(change);
            if (inRun) {
                push(begin, c);
            } else {
                begin = c;
            }
            inRun = !inRun;
            change &= change - 1;
        }
    }
    if (inRun) push(begin, width);
}

}  // namespace
}  // namespace wirolit::moment_internal
