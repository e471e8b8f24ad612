/*
 * Picks the threshold that splits a histogram in two, by Otsu's or the triangle method. Both first
 * narrow the histogram to the span between the lowest and highest bins in use, and give nothing
 * when that span holds fewer than two distinct values. They then work with bin numbers counted
 * from the span's low end, which is added back to the result.
 */
#include "detection/auto_threshold.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace wirolit {

namespace {

// The smallest and largest sums present, when at least two distinct ones are.
struct Span {
    std::int32_t low = 0;
    std::int32_t high = 0;
};

// The span holds bin indices, both ends inclusive, not values. Counts in bins 3 and 7 alone give
// {3, 7}; a single used bin ends with low equal to high, and an empty histogram with low past
// high, so neither gives a span.
std::optional<Span> ValuesPresent(std::span<const std::uint64_t> histogram) {
    const auto last = static_cast<std::int32_t>(histogram.size()) - 1;
    std::int32_t low = 0;
    while (low <= last && histogram[static_cast<std::size_t>(low)] == 0) ++low;
    std::int32_t high = last;
    while (high > low && histogram[static_cast<std::size_t>(high)] == 0) --high;
    if (low >= high) return std::nullopt;
    return Span{low, high};
}

}  // namespace

std::optional<std::int32_t> OtsuThreshold(const SumHistogram& histogram) {
    return OtsuThresholdOf(histogram, 0);
}

std::optional<std::int32_t> OtsuThresholdOf(std::span<const std::uint64_t> histogram,
                                            std::int32_t first) {
    const std::optional<Span> span = ValuesPresent(histogram);
    if (!span) return std::nullopt;
    const auto bins = static_cast<std::size_t>(span->high - span->low + 1);
    const auto count = [&](std::size_t i) {
        return static_cast<double>(histogram[static_cast<std::size_t>(span->low) + i]);
    };
    const auto centre = [&](std::size_t i) {
        return static_cast<double>(first + span->low) + static_cast<double>(i);
    };
    // weight1, mean1 from the bottom and weight2, mean2 from the top, each a running float64
    // sum as numpy's cumsum makes it.
    std::vector<double> weight1(bins), mean1(bins), weight2(bins), mean2(bins);
    double weight = 0, moment = 0;
    for (std::size_t i = 0; i < bins; ++i) {
        weight += count(i);
        moment += count(i) * centre(i);
        weight1[i] = weight;
        // The division is never by zero: the span's first and last bins are both in use, so either
        // running weight is positive from its first step.
        mean1[i] = moment / weight;
    }
    weight = 0;
    moment = 0;
    for (std::size_t i = bins; i-- > 0;) {
        weight += count(i);
        moment += count(i) * centre(i);
        weight2[i] = weight;
        mean2[i] = moment / weight;
    }
    // variance12 = weight1[:-1] * weight2[1:] * (mean1[:-1] - mean2[1:]) ** 2, and its first
    // largest value.
    std::size_t best = 0;
    double bestVariance = 0;
    // Split i puts bins 0 to i below and the rest above, so the last bin is no split. With two
    // pixels at 10 and two at 12, the splits after 10 and 11 both give 2 * 2 * 4 = 16; the strict
    // comparison keeps the first, and the result is 10.
    for (std::size_t i = 0; i + 1 < bins; ++i) {
        const double difference = mean1[i] - mean2[i + 1];
        const double variance = weight1[i] * weight2[i + 1] * (difference * difference);
        if (i == 0 || variance > bestVariance) {
            best = i;
            bestVariance = variance;
        }
    }
    return first + span->low + static_cast<std::int32_t>(best);
}

std::optional<std::int32_t> TriangleThreshold(const SumHistogram& histogram) {
    const std::optional<Span> span = ValuesPresent(histogram);
    if (!span) return std::nullopt;
    const std::int64_t bins = span->high - span->low + 1;
    const auto at = [&](std::int64_t i) {
        return static_cast<std::int64_t>(histogram[static_cast<std::size_t>(span->low + i)]);
    };
    std::int64_t peak = 0;
    for (std::int64_t i = 1; i < bins; ++i) {
        if (at(i) > at(peak)) peak = i;
    }
    const std::int64_t peakHeight = at(peak);
    // The histogram is turned round when its left tail is the shorter, so that the line runs
    // from the peak down to the lowest bin.
    const bool flip = peak < bins - 1 - peak;
    // Whichever way the histogram lies, x = 0 is now the far end of the longer tail and x = width
    // the peak.
    const auto tail = [&](std::int64_t i) { return flip ? at(bins - 1 - i) : at(i); };
    const std::int64_t width = flip ? bins - 1 - peak : peak;
    const double norm = std::sqrt(static_cast<double>(peakHeight * peakHeight + width * width));
    const double height = static_cast<double>(peakHeight) / norm;
    const double run = static_cast<double>(width) / norm;
    std::int64_t level = 0;
    double longest = 0;
    for (std::int64_t x = 0; x < width; ++x) {
        // This is the signed distance from the top of bin x to the line from (0, 0) to (width,
        // peakHeight), positive below the line. For counts 1, 1, 1, 9 it is -3, 6 and 15 over the
        // norm, so level 2 wins.
        const double length = height * static_cast<double>(x) - run * static_cast<double>(tail(x));
        if (x == 0 || length > longest) {
            level = x;
            longest = length;
        }
    }
    // Undoes the turn: counts 9, 1, 1, 1 also find level 2, which is bin 3 - 2 = 1.
    if (flip) level = bins - 1 - level;
    return span->low + static_cast<std::int32_t>(level);
}

std::optional<std::int32_t> AutomaticThreshold(ThresholdMethod method,
                                               const SumHistogram& histogram) {
    return method == ThresholdMethod::Triangle ? TriangleThreshold(histogram)
                                               : OtsuThreshold(histogram);
}

}  // namespace wirolit
