// The black runs of a mask row: the pixels a moment is summed over.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/bitmap.h"
#include "platform/black_runs.h"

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
    ForEachBlackRun(mask, row, [&](std::int32_t begin, std::int32_t end) {
        begin = std::max(begin, 1);  // column 0 never counts
        if (begin >= end) return;
        while (begin / kSegment != (end - 1) / kSegment) {
            const std::int32_t cut = (begin / kSegment + 1) * kSegment;
            runs.push_back({begin, cut});
            begin = cut;
        }
        runs.push_back({begin, end});
    });
}

}  // namespace
}  // namespace wirolit::moment_internal
