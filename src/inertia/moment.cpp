#include "inertia/moment.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/errors.h"
#include "platform/extended.h"

namespace wirolit {

namespace {

constexpr int kExtraBits = 11;  // 64 - 53 significant bits
constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kExtraBits) - 1;
constexpr std::uint64_t kHalf = std::uint64_t{1} << (kExtraBits - 1);
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t kCarry = std::uint64_t{1} << 53;
constexpr std::uint64_t kFractionMask = kHiddenBit - 1;
constexpr Extended kTwoTo62 = 4611686018427387904.0L;

// The running total is added to at 80-bit precision and stored into a double after every term,
// so each addition rounds twice, first to 64 and then to 53 significant bits.
//
// Done literally, each addition goes through memory (the x87 unit cannot round to a double in a
// register), and that round trip would be most of the cost of the whole sum. While the total is
// a normal double and the sum stays in the total's binade [2^E, 2^(E+1)), both roundings are on
// fixed grids: the 80-bit sum lies on multiples of 2^(E-63), the stored double on multiples of
// 2^(E-52). The total's 53-bit significand is then kept as an integer, and a term, measured in
// units of 2^(E-63) and rounded to a whole number k of them (the first rounding; the total
// itself is a multiple of 2^11 units, so the parity of k is the parity of the sum), moves it by
// k / 2^11 rounded to nearest, ties to even (the second rounding). Every other case (a total of
// 0 or subnormal, a term of the other sign, a sum that leaves the binade, a NaN) goes through
// the checked operations.
struct Grid {
    std::uint32_t epoch = 0;  // a new number for every grid, so cached steps can tell theirs
    bool fast = false;
    Extended scale = 0;  // a term times this is its size in units, with the total's sign
};

// What a term does on a grid: the increment of the significand; with kTie when the sum lies
// halfway between two doubles; kSlow when only the checked addition can tell.
using Step = std::uint64_t;
constexpr Step kSlow = std::uint64_t{1} << 63;
constexpr Step kTie = std::uint64_t{1} << 62;
constexpr Step kUnsure = ~Step{0};

Step StepOfUnits(std::uint64_t k) {
    const std::uint64_t low = k & kLowMask;
    const Step step = (k >> kExtraBits) + (low > kHalf);
    return low == kHalf ? step | kTie : step;
}

// Nearest integer, ties to even (the unit's rounding mode), of a value in [0, 2^62).
std::uint64_t ToInteger(Extended units) {
    std::int64_t k;
    asm("fistpll %0" : "=m"(k) : "t"(units) : "st");
    return static_cast<std::uint64_t>(k);
}

// The exact step of a term. Kept out of line: the loops call it rarely, and x87 work inlined
// there would be done (or its operands loaded) for every pixel.
[[gnu::noinline]] Step StepOf(const Grid& grid, Extended term) {
    if (!grid.fast) return kSlow;
    // Exact: the scale is a power of two (a term too small for the grid becomes 0).
    const Extended units = term * grid.scale;
    if (!(units >= 0 && units < kTwoTo62)) return kSlow;
    return StepOfUnits(ToInteger(units));
}

// The step from an estimate of a term's units that is off by at most `error`, or kUnsure when
// a rounding boundary lies within reach.
Step StepOfEstimate(double units, double error) {
    if (!(units - error >= 0 && units < 0x1p52)) return kUnsure;
    const std::int64_t k = _mm_cvtsd_si64(_mm_set_sd(units));  // to nearest, ties to even
    if (std::fabs(units - static_cast<double>(k)) + error >= 0.5) return kUnsure;
    return StepOfUnits(static_cast<std::uint64_t>(k));
}

class RunningTotal {
  public:
    double Value() const {
        if (!grid_.fast) return total_;
        return std::bit_cast<double>(signAndExponent_ | (significand_ - kHiddenBit));
    }

    // Adds the terms of one row's object pixels: pixel.StepAt(c, grid) gives a pixel's step,
    // pixel.TermAt(c) its exact term. The state lives in locals here so that it stays in
    // registers.
    template <typename Pixel>
    void AddRow(const Bitmap& mask, std::int32_t row, Pixel& pixel) {
        Grid grid = grid_;
        std::uint64_t significand = significand_;
        auto add = [&](std::int32_t c) {
            const Step step = pixel.StepAt(c, grid);
            std::uint64_t s = significand + step;
            if (s < kCarry) [[likely]] {
                significand = s;
                return;
            }
            if (step != kUnsure && (step & (kSlow | kTie)) == kTie) {
                s = significand + (step ^ kTie);
                s += s & 1;
                if (s < kCarry) {
                    significand = s;
                    return;
                }
            }
            significand_ = significand;
            *this = Checked(Value(), ExactTerm(pixel, c), grid.epoch);
            grid = grid_;
            significand = significand_;
        };
        const std::int32_t width = mask.Width();
        if (mask.Format() == PixelFormat::Mask8) {
            const std::uint8_t* bytes = mask.Row(row);
            const __m128i zero = _mm_setzero_si128();
            std::uint32_t keep = ~std::uint32_t{1};  // column 0 never counts
            std::int32_t c = 0;
            for (; c + 16 <= width; c += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c));
                std::uint32_t black =
                    static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) &
                    keep;
                keep = ~std::uint32_t{0};
                while (black != 0) {
                    add(c + std::countr_zero(black));
                    black &= black - 1;
                }
            }
            for (c = std::max(c, 1); c < width; ++c) {
                if (bytes[c] == 0) add(c);
            }
        } else {
            for (std::int32_t c = 1; c < width; ++c) {
                if (mask.Pixel(c, row) == 0) add(c);
            }
        }
        significand_ = significand;
    }

  private:
    // Out of line, so that the pixel's term is not loaded in the loop for the rare case.
    template <typename Pixel>
    [[gnu::noinline]] static Extended ExactTerm(const Pixel& pixel, std::int32_t c) {
        return pixel.TermAt(c);
    }

    // A fresh value keeps the object itself out of memory in the loops that add.
    [[gnu::noinline]] static RunningTotal Checked(double total, Extended term,
                                                  std::uint32_t epoch) {
        RunningTotal next;
        next.total_ = StoreDouble(Add(total, term));
        next.grid_.epoch = epoch + 1;
        next.grid_.fast = std::fpclassify(next.total_) == FP_NORMAL;
        if (!next.grid_.fast) return next;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(next.total_);
        next.signAndExponent_ = bits & ~kFractionMask;
        next.significand_ = (bits & kFractionMask) | kHiddenBit;
        const int exponent = std::ilogb(next.total_);
        next.grid_.scale = std::ldexp(std::signbit(next.total_) ? -1.0L : 1.0L, 63 - exponent);
        return next;
    }

    double total_ = 0;
    Grid grid_{1};
    std::uint64_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};

// The units of a squared pixel distance on a grid, as a double, for the estimates; NaN when
// the grid takes no steps or the factor has no normal double.
double UnitsPerSquaredPixel(const Grid& grid, Extended lengthSquaredTimesMass) {
    const double units = static_cast<double>(lengthSquaredTimesMass * grid.scale);
    if (!grid.fast || std::fpclassify(units) != FP_NORMAL) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return units;
}

// Rows first..last: the object pixels add their terms, the bar follows each row.
template <typename Pixel>
double SumRows(const Bitmap* mask, std::int32_t first, std::int32_t last, std::int32_t e,
               ProgressSink& bar, Pixel pixel) {
    RunningTotal total;
    std::int64_t n = 0;
    for (std::int64_t r = first; r <= last; ++r) {
        ++n;
        if (mask != nullptr && r >= 0 && r < mask->Height()) {
            const std::int32_t row = static_cast<std::int32_t>(r);
            pixel.BeginRow(row);
            total.AddRow(*mask, row, pixel);
        }
        bar.SetPosition(Round(Multiply(Divide(n, e), 100)));
    }
    return total.Value();
}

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
// the estimate. Perpendicular: the squared distance, the factor and their product are each
// rounded once to a double, the exact term has six 64-bit roundings: under 2^-51.3. Oblique:
// the 80-bit numerator, the reciprocal of the norm and their product are rounded to doubles,
// the square and the factor add three more: under 9.1 x 2^-53. Both are taken with room.
constexpr double kPerpendicularEstimateError = 0x1p-50;
constexpr double kObliqueEstimateError = 0x1p-48;

// A step cached for the grid it was worked out on.
struct CachedStep {
    std::uint32_t epoch = 0;
    Step step = 0;
    Step Get(const Grid& grid, const Extended& term) {
        if (epoch != grid.epoch) {
            step = StepOf(grid, term);
            epoch = grid.epoch;
        }
        return step;
    }
};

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

// The distance rules, one per axis kind, as the row loop asks for them.
struct Scale {
    Extended lengthPerPixel;
    Extended massPerPixel;
    Extended TermOf(Extended d) const { return Term(d, lengthPerPixel, massPerPixel); }
};

// sqrt((ax - c)^2 + (ay - r)^2). Both squares stay below 2^62.4 (the mask has at most 2^28
// rows and columns), so their sum is exact.
struct PerpendicularPixel {
    Scale scale;
    CachedFactor factor;
    std::int64_t ax, ay;
    std::uint64_t dy2 = 0;

    void BeginRow(std::int32_t r) { dy2 = Squared(ay - r); }
    Extended TermAt(std::int32_t c) const {
        return scale.TermOf(std::sqrt(static_cast<Extended>(Squared(ax - c) + dy2)));
    }
    Step StepAt(std::int32_t c, const Grid& grid) {
        const double units = static_cast<double>(Squared(ax - c) + dy2) * factor.Get(grid);
        const Step step = StepOfEstimate(units, units * kPerpendicularEstimateError);
        return step != kUnsure ? step : StepOf(grid, TermAt(c));
    }
};

// |ax - c|: one term per column, worked out once.
struct VerticalPixel {
    Scale scale;
    std::int64_t ax;
    const Extended* terms;
    CachedStep* steps;
    std::size_t tableSize;

    void BeginRow(std::int32_t) {}
    Extended TermAt(std::int32_t c) const {
        if (static_cast<std::size_t>(c) < tableSize) return terms[c];
        return scale.TermOf(std::llabs(ax - c));
    }
    Step StepAt(std::int32_t c, const Grid& grid) {
        if (static_cast<std::size_t>(c) < tableSize) return steps[c].Get(grid, terms[c]);
        return StepOf(grid, TermAt(c));
    }
};

// |ay - r|: one term per row.
struct HorizontalPixel {
    Scale scale;
    std::int64_t ay;
    Extended term = 0;
    CachedStep step;

    void BeginRow(std::int32_t r) {
        term = scale.TermOf(std::llabs(ay - r));
        step = CachedStep{};
    }
    Extended TermAt(std::int32_t) const { return term; }
    Step StepAt(std::int32_t, const Grid& grid) { return step.Get(grid, term); }
};

// (k c - r + q) / sqrt(k k + 1), with k c from a table.
struct ObliquePixel {
    Scale scale;
    CachedFactor factor;
    Extended k, q, norm;
    double reciprocal;  // 1 / norm
    const Extended* slopeTimesColumn;
    std::size_t tableSize;
    Extended row = 0;

    void BeginRow(std::int32_t r) { row = r; }
    Extended Numerator(std::int32_t c) const {
        const Extended kc = static_cast<std::size_t>(c) < tableSize ? slopeTimesColumn[c]
                                                                    : k * static_cast<Extended>(c);
        return kc - row + q;
    }
    Extended TermAt(std::int32_t c) const { return scale.TermOf(Numerator(c) / norm); }
    Step StepAt(std::int32_t c, const Grid& grid) {
        const double d = static_cast<double>(Numerator(c)) * reciprocal;
        const double units = d * d * factor.Get(grid);
        const Step step = StepOfEstimate(units, units * kObliqueEstimateError);
        return step != kUnsure ? step : StepOf(grid, TermAt(c));
    }
};

}  // namespace

double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar) {
    const std::int32_t ax = RoundTo32(Divide(axis.x, displayScale));
    const std::int32_t ay = RoundTo32(Divide(axis.y, displayScale));
    const Extended massPerPixel = StoreDouble(Divide(mass, objectPixelCount));
    const std::int32_t e = static_cast<std::int32_t>(
        std::llabs(std::int64_t{firstObjectRow} - std::int64_t{lastObjectRow}));
    const Extended lengthPerPixel = StoreDouble(Divide(referenceLength, e));
    if (lastObjectRow < firstObjectRow) {
        bar.SetPosition(0);
        return 0;
    }

    const Scale scale{lengthPerPixel, massPerPixel};
    const CachedFactor factor{lengthPerPixel * lengthPerPixel * massPerPixel};
    const std::int32_t width = mask != nullptr ? mask->Width() : 0;
    const std::size_t tableSize = width <= kMaxTableWidth ? static_cast<std::size_t>(width) : 0;
    double total = 0;
    switch (axis.kind) {
        case akPerpendicular:
            total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar,
                            PerpendicularPixel{scale, factor, ax, ay, 0});
            break;
        case akVertical: {
            std::vector<Extended> terms(tableSize);
            std::vector<CachedStep> steps(tableSize);
            for (std::size_t c = 0; c < tableSize; ++c) {
                terms[c] = scale.TermOf(std::llabs(ax - static_cast<std::int64_t>(c)));
            }
            total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar,
                            VerticalPixel{scale, ax, terms.data(), steps.data(), tableSize});
            break;
        }
        case akHorizontal:
            total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar,
                            HorizontalPixel{scale, ay, 0, {}});
            break;
        case akOblique: {
            const Extended k = axis.slope;
            const Extended norm = std::sqrt(k * k + 1);
            std::vector<Extended> slopeTimesColumn(tableSize);
            for (std::size_t c = 0; c < tableSize; ++c) {
                slopeTimesColumn[c] = k * static_cast<Extended>(c);
            }
            total = SumRows(
                mask, firstObjectRow, lastObjectRow, e, bar,
                ObliquePixel{scale, factor, k, Divide(axis.intercept, displayScale), norm,
                             static_cast<double>(1 / norm), slopeTimesColumn.data(), tableSize});
            break;
        }
    }
    bar.SetPosition(0);
    return total;
}

}  // namespace wirolit
