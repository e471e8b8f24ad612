// Exact integer sums over the pixels of a picture, and their closed forms over one run of pixels
// of a row.
#pragma once

#include <cstdint>

namespace wirolit {

__extension__ using Int128 = __int128;

// Exact integer sums over a set of pixels, each at (column, row), in picture pixels.
struct MaskSums {
    std::int64_t count = 0;
    Int128 sumX = 0;
    Int128 sumY = 0;
    Int128 sumXX = 0;
    Int128 sumYY = 0;
    Int128 sumXY = 0;
};

inline MaskSums& operator+=(MaskSums& sums, const MaskSums& more) {
    sums.count += more.count;
    sums.sumX += more.sumX;
    sums.sumY += more.sumY;
    sums.sumXX += more.sumXX;
    sums.sumYY += more.sumYY;
    sums.sumXY += more.sumXY;
    return sums;
}

// Runs that end at or before this column have the sums of their columns in 64 bits: the sum of
// c^2 over all columns below it, and every intermediate of the closed forms, stays below 2^62.
inline constexpr std::int64_t kNarrowRunEnd = std::int64_t{1} << 20;

// The count, the sum of c and the sum of c^2 over the columns c of [begin, end).
struct RunColumns {
    std::int64_t count = 0;
    std::int64_t sumC = 0;
    std::int64_t sumCC = 0;
};

// The column sums of [begin, end), exact for end <= kNarrowRunEnd. The sum of c^2 for c < k is
// (k - 1) k (2k - 1) / 6.
constexpr RunColumns NarrowRunColumns(std::int64_t begin, std::int64_t end) {
    const std::int64_t n = end - begin;
    const auto squares = [](std::int64_t k) { return (k - 1) * k * (2 * k - 1) / 6; };
    return {n, (begin + end - 1) * n / 2, squares(end) - squares(begin)};
}

// Adds the pixels of columns [begin, end) of row `row` (both below 2^31) to `sums`.
inline void AddRun(MaskSums& sums, std::int64_t row, std::int64_t begin, std::int64_t end) {
    Int128 sumC = 0;
    Int128 sumCC = 0;
    const std::int64_t n = end - begin;
    if (end <= kNarrowRunEnd) {
        const RunColumns columns = NarrowRunColumns(begin, end);
        sumC = columns.sumC;
        sumCC = columns.sumCC;
    } else {
        const auto squares = [](Int128 k) { return (k - 1) * k * (2 * k - 1) / 6; };
        sumC = (Int128{begin} + end - 1) * n / 2;
        sumCC = squares(end) - squares(begin);
    }
    sums.count += n;
    sums.sumX += sumC;
    sums.sumY += Int128{n} * row;
    sums.sumXX += sumCC;
    sums.sumYY += Int128{n} * (row * row);
    sums.sumXY += sumC * row;
}

}  // namespace wirolit
