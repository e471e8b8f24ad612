// The black runs of a mask row: the pixels a moment is summed over.
#pragma once

#include <emmintrin.h>

#include <bit>
#include <cstdint>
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
    if (mask.Format() != PixelFormat::Mask8) {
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
    const std::uint8_t* bytes = mask.Row(row);
    bool inRun = false;
    std::int32_t begin = 0;
    // black: bit i set when column base + i is black, for the `count` columns from base.
    auto edges = [&](std::int32_t base, std::uint32_t black, int count) {
        const std::uint32_t all = (std::uint32_t{1} << count) - 1;
        if (black == (inRun ? all : 0)) return;
        std::uint32_t change = (black ^ ((black << 1) | (inRun ? 1 : 0))) & all;
        while (change != 0) {
            const std::int32_t c = base + std::countr_zero(change);
            if (inRun) {
                push(begin, c);
            } else {
                begin = c;
            }
            inRun = !inRun;
            change &= change - 1;
        }
    };
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t keep = ~std::uint32_t{1};  // column 0 never counts
    std::int32_t c = 0;
    for (; c + 16 <= width; c += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c));
        edges(c, static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) & keep,
              16);
        keep = ~std::uint32_t{0};
    }
    if (c < width) {
        std::uint32_t black = 0;
        for (std::int32_t i = 0; c + i < width; ++i) {
            if (bytes[c + i] == 0) black |= std::uint32_t{1} << i;
        }
        edges(c, black & keep, width - c);
    }
    if (inRun) push(begin, width);
}

}  // namespace
}  // namespace wirolit::moment_internal
