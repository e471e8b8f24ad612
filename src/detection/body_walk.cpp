/*
 * Collects a body as a breadth-first flood over runs: the list returned is also the queue, and a
 * run is marked as it is taken, so it cannot be queued twice. The marks last as long as the
 * object, so a later seed in the same body gives an empty list.
 */
#include "detection/body_walk.h"

#include <algorithm>

namespace wirolit {

BodyWalk::BodyWalk(const Bitmap& mask, Connectivity connectivity)
    : mask_(mask),
      reach_(connectivity == Connectivity::Eight ? 1 : 0),
      walked_(static_cast<std::size_t>((mask.Width() + 63) / 64) *
              static_cast<std::size_t>(mask.Height())),
      wordsPerRow_(static_cast<std::size_t>((mask.Width() + 63) / 64)) {}

bool BodyWalk::Black(std::int32_t x, std::int32_t y) const {
    // A set bit of a one-bit mask is black.
    return (mask_.Row(y)[x >> 3] >> (x & 7)) & 1;
}

bool BodyWalk::Walked(std::int32_t x, std::int32_t y) const {
    return (walked_[wordsPerRow_ * static_cast<std::size_t>(y) +
                    static_cast<std::size_t>(x >> 6)] >>
            (x & 63)) &
           1;
}

// The caller has checked that (x, y) is black and unwalked; the run widens from there and may
// reach beyond the columns the caller is scanning.
std::array<std::int32_t, 3> BodyWalk::TakeRun(std::int32_t x, std::int32_t y) {
    std::int32_t begin = x;
    while (begin > 0 && Black(begin - 1, y) && !Walked(begin - 1, y)) --begin;
    std::int32_t end = x + 1;
    while (end < mask_.Width() && Black(end, y) && !Walked(end, y)) ++end;
    std::uint64_t* row = walked_.data() + wordsPerRow_ * static_cast<std::size_t>(y);
    for (std::int32_t c = begin; c < end; ++c) row[c >> 6] |= std::uint64_t{1} << (c & 63);
    return {y, begin, end};
}

std::vector<std::array<std::int32_t, 3>> BodyWalk::Runs(std::array<std::int32_t, 2> seed) {
    const auto [sx, sy] = seed;
    std::vector<std::array<std::int32_t, 3>> runs;
    if (!mask_.Contains(sx, sy) || !Black(sx, sy) || Walked(sx, sy)) return runs;
    runs.push_back(TakeRun(sx, sy));
    // Every run taken is looked at once for its neighbours in the rows above and below.
    for (std::size_t next = 0; next < runs.size(); ++next) {
        // Copied rather than referenced, because a push below may move the list's storage.
        const auto [row, begin, end] = runs[next];
        for (const std::int32_t y : {row - 1, row + 1}) {
            if (y < 0 || y >= mask_.Height()) continue;
            const std::int32_t from = std::max(0, begin - reach_);
            const std::int32_t to = std::min(mask_.Width(), end + reach_);
            for (std::int32_t x = from; x < to; ++x) {
                if (Black(x, y) && !Walked(x, y)) {
                    runs.push_back(TakeRun(x, y));
                    // The column at the run's end is outside the mask, not black or already
                    // walked, so the loop's own step may pass over it.
                    x = runs.back()[2];
                }
            }
        }
    }
    return runs;
}

}  // namespace wirolit
