// Thresholds picked from the histogram of R + G + B, as scikit-image's threshold_otsu and
// threshold_triangle pick them from an array of those sums: the histogram has one bin for each
// value from the smallest sum present to the largest, and the threshold t returned splits the
// values into those at most t and those above it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "detection/body_rule.h"

namespace wirolit {

// The largest R + G + B.
inline constexpr std::int32_t kMaxChannelSum = 765;

// The number of pixels of each R + G + B.
using SumHistogram = std::array<std::uint64_t, kMaxChannelSum + 1>;

// Otsu's method: the split of largest between-class variance, computed in the same float64
// operations in the same order as scikit-image 0.19, so that the same split wins and a tie goes
// to the lowest threshold. Empty when fewer than two values are present.
std::optional<std::int32_t> OtsuThreshold(const SumHistogram& histogram);

// Otsu's method over the counts of the values first, first + 1, ... (the contrast of a picture
// against its background, for one): the split at most the value returned.
std::optional<std::int32_t> OtsuThresholdOf(std::span<const std::uint64_t> histogram,
                                            std::int32_t first);

// The triangle method: the value farthest below the line from the histogram's peak to the end of
// its longer tail, in scikit-image 0.19's float64 operations and ties (the first peak, the
// first farthest value). Empty when fewer than two values are present.
std::optional<std::int32_t> TriangleThreshold(const SumHistogram& histogram);

// OtsuThreshold or TriangleThreshold, by `method`, which is not ThresholdMethod::Fixed.
std::optional<std::int32_t> AutomaticThreshold(ThresholdMethod method,
                                               const SumHistogram& histogram);

}  // namespace wirolit
