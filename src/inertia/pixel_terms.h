// The term of an object pixel and its steps on a grid, for each kind of axis.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "inertia/mask_runs.h"
#include "inertia/running_total.h"
#include "inertia/step_line.h"
#include "platform/extended.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

// Tables indexed by column stay within this many entries; wider masks compute each term.
constexpr std::int32_t kMaxTableWidth = 1 << 20;

Extended Term(Extended d, Extended lengthPerPixel, Extended massPerPixel) {
    const Extended length = d * lengthPerPixel;
    return length * length * massPerPixel;
}

std::uint64_t Squared(std::int64_t d) {
    const std::uint64_t m = static_cast<std::uint64_t>(std::llabs(d));
    return m * m;
}

// Bounds on how far the estimates of a term's units may lie from the exact units, relative to
// the estimate. Perpendicular: the two squares, their sum, the factor and the product are each
// rounded once to a double, the exact term has six 64-bit roundings: under 4.1 x 2^-53. Oblique,
// besides an error of the numerator that is not relative to it (ObliquePixel): the numerator's
// two additions, the reciprocal of the norm and the product give d within 4.04 x 2^-53 of the
// exact quotient, so d^2 within 8.1; the square, the factor and the product add three more and
// the exact term's 64-bit roundings a little: under 11.2 x 2^-53. Both are taken with room.
constexpr double kPerpendicularEstimateError = 0x1p-50;
constexpr double kObliqueEstimateError = 0x1.6ap-49;  // 22.6 x 2^-53

// The units of a squared pixel distance on a grid, as a double, for the estimates; NaN when
// the grid takes no steps or the factor has no normal double.
double UnitsPerSquaredPixel(const Grid& grid, Extended lengthSquaredTimesMass) {
    const double units = static_cast<double>(lengthSquaredTimesMass * grid.scale);
    if (!grid.fast || std::fpclassify(units) != FP_NORMAL) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return units;
}

// The factor from squared pixel distances to units, cached for the grid it was worked out on.
struct CachedFactor {
    Extended lengthSquaredTimesMass = 0;
    std::uint32_t epoch = 0;
    double factor = 0;
    double Get(const Grid& grid) {
        if (epoch != grid.epoch) {
            factor = UnitsPerSquaredPixel(grid, lengthSquaredTimesMass);
            epoch = grid.epoch;
        }
        return factor;
    }
};

struct Scale {
    Extended lengthPerPixel;
    Extended massPerPixel;
    Extended TermOf(Extended d) const { return Term(d, lengthPerPixel, massPerPixel); }
};

// A kind whose steps are worked out afresh for each row, over the columns of its runs: by
// Derived's Stepper(grid), which gives the step of a column on a grid, unless Derived builds its
// line itself.
template <typename Derived>
struct RowLine {
    StepLine line;
    std::int64_t rowStamp = 0;

    void NewRow() { ++rowStamp; }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        // One segment's runs per stamp: first identifies the segment within the row.
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        line.Build(grid.epoch, stamp, first, last, static_cast<Derived&>(*this).Stepper(grid));
    }
    const StepLine& Line() const { return line; }
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        pieces[0] = {begin, end, false, 0, 1};
        return 1;
    }
};

// About the sum of (x - c)^2 over the columns c in [begin, end), from their centre so that
// nothing cancels.
double CentredSquares(double x, std::int32_t begin, std::int32_t end) {
    const double n = static_cast<double>(end - begin);
    const double offset = x - (static_cast<double>(begin) + static_cast<double>(end - 1)) / 2;
    return n * offset * offset + n * (n * n - 1) / 12;
}

// sqrt((ax - c)^2 + (ay - r)^2). Both squares stay below 2^62.4 (the mask has at most 2^28
// rows and columns), so their sum is exact. Within a row the step depends on |ax - c| only, so
// the line holds the steps by that distance, and columns on both sides of the axis share them.
struct PerpendicularPixel : RowLine<PerpendicularPixel> {
    Scale scale;
    CachedFactor factor;
    std::int64_t ax, ay;
    std::uint64_t dy2 = 0;

    PerpendicularPixel(Scale s, CachedFactor f, std::int64_t x, std::int64_t y)
        : scale(s), factor(f), ax(x), ay(y) {}
    void BeginRow(std::int32_t r) {
        NewRow();
        dy2 = Squared(ay - r);
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        const std::int64_t left = ax - first;
        const std::int64_t right = last - ax;
        const std::int64_t nearest =
            left >= 0 && right >= 0 ? 0 : std::min(std::llabs(left), std::llabs(right));
        const std::int64_t farthest = std::max(std::llabs(left), std::llabs(right));
        const double f = factor.Get(grid);
        const double dy = static_cast<double>(dy2);
        line.BuildFromEstimates(
            grid.epoch, stamp, nearest, farthest,
            [f, dy](std::int64_t firstDistance, std::size_t size, Step* steps) {
                const __m128d factors = _mm_set1_pd(f);
                const __m128d dys = _mm_set1_pd(dy);
                const __m128d relative = _mm_set1_pd(kPerpendicularEstimateError);
                const double d0 = static_cast<double>(firstDistance);
                __m128d d = _mm_set_pd(d0 + 1, d0);
                std::size_t i = 0;
                for (; i + 2 <= size; i += 2) {
                    const __m128d u = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, d), dys), factors);
                    StoreSteps(steps + i, StepsOfEstimates(u, _mm_mul_pd(u, relative)));
                    d = _mm_add_pd(d, _mm_set1_pd(2));
                }
                for (; i < size; ++i) {
                    const double x = d0 + static_cast<double>(i);
                    const double units = (x * x + dy) * f;
                    steps[i] = StepOfEstimate(units, units * kPerpendicularEstimateError);
                }
            },
            [&](std::int64_t d) { return StepOf(grid, TermOfDistance(d)); });
    }
    // Columns left of the axis, by falling distance, then the axis column and those right of it.
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        const std::int64_t split = std::clamp<std::int64_t>(ax, begin, end);
        int count = 0;
        if (split > begin) pieces[count++] = {ax - split + 1, ax - begin + 1, true, ax, -1};
        if (end > split) pieces[count++] = {split - ax, end - ax, false, ax, 1};
        return count;
    }
    // About the sum of d^2 over the columns [begin, end) of row r, for the expected totals.
    double SquaredDistanceSum(std::int32_t r, std::int32_t begin, std::int32_t end) const {
        const double dy = static_cast<double>(ay - r);
        return static_cast<double>(end - begin) * dy * dy +
               CentredSquares(static_cast<double>(ax), begin, end);
    }
    Extended TermOfDistance(std::int64_t d) const {
        return scale.TermOf(std::sqrt(static_cast<Extended>(Squared(d) + dy2)));
    }
    Extended TermAt(std::int32_t c) const { return TermOfDistance(ax - c); }
};

// k c as the exact sum of two doubles.
struct SplitProduct {
    double high;
    double low;
};

SplitProduct SlopeTimes(double k, std::int32_t c) {
    const double high = k * c;
    return {high, std::fma(k, static_cast<double>(c), -high)};
}

// (k c - r + q) / sqrt(k k + 1). The exact term takes k c from an 80-bit table; the estimates
// take the numerator's real value from k c and q - r split into pairs of doubles, which keeps
// their error relative to the numerator itself rather than to the sizes of k c, r and q.
struct ObliquePixel : RowLine<ObliquePixel> {
    Scale scale;
    CachedFactor factor;
    Extended k, q, norm;
    double reciprocal;  // 1 / norm
    const Extended* slopeTimesColumn;
    const double* slopeTimesColumnHigh;  // k c = high + low exactly
    const double* slopeTimesColumnLow;
    std::size_t tableSize;
    double largestSlopeTimesColumn;  // at least |k c| for every column
    Extended row = 0;
    double offsetHigh = 0, offsetLow = 0;  // q - r
    double numeratorError = 0;             // the part of the estimate's error not relative to it

    ObliquePixel(Scale s, CachedFactor f, Extended slope, Extended intercept, Extended n,
                 const Extended* table, const double* tableHigh, const double* tableLow,
                 std::size_t size, std::int32_t width)
        : scale(s),
          factor(f),
          k(slope),
          q(intercept),
          norm(n),
          reciprocal(static_cast<double>(1 / n)),
          slopeTimesColumn(table),
          slopeTimesColumnHigh(tableHigh),
          slopeTimesColumnLow(tableLow),
          tableSize(size),
          largestSlopeTimesColumn(std::fabs(static_cast<double>(slope)) * width) {}
    void BeginRow(std::int32_t r) {
        NewRow();
        row = r;
        const Extended offset = q - row;
        offsetHigh = static_cast<double>(offset);
        offsetLow = static_cast<double>(offset - offsetHigh);
        // The exact numerator rounds three times at 80 bits, and q - r once more here: each off
        // by at most 2^-64 of |k c| + |r| + |q|. The floor covers products below the normal range.
        const double size = (largestSlopeTimesColumn + std::fabs(static_cast<double>(row)) +
                             std::fabs(static_cast<double>(q))) *
                            (1 + 0x1p-50);
        numeratorError = 1.01 * (4.1 * 0x1p-64 * size + 0x1p-1000) * reciprocal;
    }
    Extended Numerator(std::int32_t c) const {
        const Extended kc = static_cast<std::size_t>(c) < tableSize ? slopeTimesColumn[c]
                                                                    : k * static_cast<Extended>(c);
        return kc - row + q;
    }
    Extended TermAt(std::int32_t c) const { return scale.TermOf(Numerator(c) / norm); }
    // About the sum of d^2 over the columns [begin, end) of row r, for the expected totals.
    double SquaredDistanceSum(std::int32_t r, std::int32_t begin, std::int32_t end) const {
        const double slope = static_cast<double>(k);
        const double n = static_cast<double>(end - begin);
        // k c - r + q = k (c - centre) + k centre - r + q.
        const double centre = (static_cast<double>(begin) + static_cast<double>(end - 1)) / 2;
        const double atCentre = slope * centre - r + static_cast<double>(q);
        return (n * atCentre * atCentre + slope * slope * n * (n * n - 1) / 12) /
               (slope * slope + 1);
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        const double f = factor.Get(grid);
        // With d off by at most rho |d| + delta, d^2 is off by 2 rho d^2 + 2 delta |d| + delta^2
        // and a little more; the relative part is in kObliqueEstimateError.
        const double linear = 2.1 * numeratorError * f;
        const double constant = 1.1 * numeratorError * numeratorError * f;
        line.BuildFromEstimates(
            grid.epoch, stamp, first, last,
            [&](std::int64_t firstColumn, std::size_t size, Step* steps) {
                std::size_t i = 0;
                if (static_cast<std::size_t>(firstColumn) + size <= tableSize) {
                    const double* high = slopeTimesColumnHigh + firstColumn;
                    const double* low = slopeTimesColumnLow + firstColumn;
                    const __m128d offsetHighs = _mm_set1_pd(offsetHigh);
                    const __m128d offsetLows = _mm_set1_pd(offsetLow);
                    const __m128d reciprocals = _mm_set1_pd(reciprocal);
                    const __m128d factors = _mm_set1_pd(f);
                    const __m128d relative = _mm_set1_pd(kObliqueEstimateError);
                    const __m128d linears = _mm_set1_pd(linear);
                    const __m128d constants = _mm_set1_pd(constant);
                    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
                    for (; i + 2 <= size; i += 2) {
                        const __m128d numerator =
                            _mm_add_pd(_mm_add_pd(_mm_loadu_pd(high + i), offsetHighs),
                                       _mm_add_pd(_mm_loadu_pd(low + i), offsetLows));
                        const __m128d d = _mm_mul_pd(numerator, reciprocals);
                        const __m128d u = _mm_mul_pd(_mm_mul_pd(d, d), factors);
                        const __m128d error = _mm_add_pd(
                            _mm_mul_pd(u, relative),
                            _mm_add_pd(_mm_mul_pd(_mm_and_pd(d, magnitude), linears), constants));
                        StoreSteps(steps + i, StepsOfEstimates(u, error));
                    }
                }
                for (; i < size; ++i) {
                    const std::int32_t c =
                        static_cast<std::int32_t>(firstColumn) + static_cast<std::int32_t>(i);
                    const SplitProduct kc =
                        static_cast<std::size_t>(c) < tableSize
                            ? SplitProduct{slopeTimesColumnHigh[c], slopeTimesColumnLow[c]}
                            : SlopeTimes(static_cast<double>(k), c);
                    const double numerator = (kc.high + offsetHigh) + (kc.low + offsetLow);
                    const double d = numerator * reciprocal;
                    const double units = d * d * f;
                    steps[i] = StepOfEstimate(
                        units, units * kObliqueEstimateError + (std::fabs(d) * linear + constant));
                }
            },
            [&](std::int64_t c) { return StepOf(grid, TermAt(static_cast<std::int32_t>(c))); });
    }
};

// |ax - c|: one term per column. Their steps are worked out once per grid for the whole width
// when the mask is narrow enough for a table, else for each row like the other kinds.
struct VerticalPixel : RowLine<VerticalPixel> {
    Scale scale;
    std::int64_t ax;
    std::vector<Extended> terms;
    std::int32_t width;

    VerticalPixel(Scale s, std::int64_t x, std::int32_t w) : scale(s), ax(x), width(w) {
        if (w > kMaxTableWidth) return;
        terms.resize(static_cast<std::size_t>(std::max(w, 0)));
        for (std::int32_t c = 0; c < w; ++c) terms[c] = scale.TermOf(std::llabs(ax - c));
    }
    void BeginRow(std::int32_t) {
        if (terms.empty()) NewRow();
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        if (terms.empty()) return RowLine::Prepare(grid, first, last);
        if (line.Holds(grid.epoch, 0)) return;
        line.Build(grid.epoch, 0, 1, width - 1, [&](std::int64_t c) {
            return StepOf(grid, terms[static_cast<std::size_t>(c)]);
        });
    }
    Extended TermAt(std::int32_t c) const {
        if (!terms.empty()) return terms[c];
        return scale.TermOf(std::llabs(ax - c));
    }
    auto Stepper(const Grid& grid) {
        return [this, &grid](std::int64_t c) {
            return StepOf(grid, TermAt(static_cast<std::int32_t>(c)));
        };
    }
};

// |ay - r|: one term per row, so a run's increment is its length times the row's step.
struct HorizontalPixel {
    Scale scale{};
    std::int64_t ay = 0;
    Extended term = 0;
    std::uint32_t epoch = 0;
    Step step = 0;

    void BeginRow(std::int32_t r) {
        term = scale.TermOf(std::llabs(ay - r));
        epoch = 0;
    }
    void Prepare(const Grid& grid, std::int32_t, std::int32_t) {
        if (epoch == grid.epoch) return;
        step = StepOf(grid, term);
        epoch = grid.epoch;
    }
    // The same step for every column.
    struct UniformLine {
        Step step;
        Step At(std::int64_t) const { return step; }
        std::uint64_t PlainSum(std::int64_t begin, std::int64_t end) const {
            return static_cast<std::uint64_t>(end - begin) * step;
        }
        std::int64_t NextSingleUp(std::int64_t from, std::int64_t limit) const {
            return step > kLargestPlainStep ? from : limit;
        }
        std::int64_t NextSingleDown(std::int64_t from, std::int64_t limit) const {
            return step > kLargestPlainStep ? from : limit;
        }
    };
    UniformLine Line() const { return {step}; }
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        pieces[0] = {begin, end, false, 0, 1};
        return 1;
    }
    Extended TermAt(std::int32_t) const { return term; }
};

}  // namespace
}  // namespace wirolit::moment_internal
