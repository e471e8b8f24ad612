// The running total on the grid of its binade, the steps of terms on it and the walk of a row.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "inertia/mask_runs.h"
#include "platform/extended.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

static_assert(std::numeric_limits<Extended>::digits == 64,
              "The running total's grids are those of the x87 80-bit extended format");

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
// it cannot tell. The step is k / 2^11 rounded to nearest, k the units rounded to nearest; it is
// therefore the integer nearest to units / 2^11 as long as no point halfway between two steps,
// 2^11 m + 2^10, lies within 1/2 + error of the estimate: then k lies strictly on the same side
// of each such point as the estimate, and no tie can arise. Near those points k itself decides.
constexpr double kStepsPerUnit = 0x1p-11;
// Keeps the test clear of the rounding of its own sum.
constexpr double kSureBelow = 0.5 - 0x1p-30;

Step StepOfEstimate(double units, double error) {
    if (!(units - error >= 0 && units < 0x1p52)) return kUnsure;
    // Adding 2^52 rounds to a whole number, to nearest, and leaves that number in the
    // significand's bits.
    const double steps = units * kStepsPerUnit;
    const double shifted = steps + 0x1p52;
    const double whole = shifted - 0x1p52;
    if (std::fabs(steps - whole) + (0.5 + error) * kStepsPerUnit >= kSureBelow) return kUnsure;
    return std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(0x1p52);
}

// StepOfEstimate for two estimates at once.
__m128i StepsOfEstimates(__m128d units, __m128d errors) {
    const __m128d shift = _mm_set1_pd(0x1p52);
    const __m128d perUnit = _mm_set1_pd(kStepsPerUnit);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(units, errors), _mm_setzero_pd()),
                                       _mm_cmplt_pd(units, shift));
    const __m128d steps = _mm_mul_pd(units, perUnit);
    const __m128d shifted = _mm_add_pd(steps, shift);
    const __m128d fraction = _mm_and_pd(_mm_sub_pd(steps, _mm_sub_pd(shifted, shift)), magnitude);
    const __m128d reach = _mm_mul_pd(_mm_add_pd(errors, _mm_set1_pd(0.5)), perUnit);
    const __m128i sure = _mm_castpd_si128(
        _mm_and_pd(inRange, _mm_cmplt_pd(_mm_add_pd(fraction, reach), _mm_set1_pd(kSureBelow))));
    const __m128i step = _mm_sub_epi64(_mm_castpd_si128(shifted),
                                       _mm_set1_epi64x(std::bit_cast<std::int64_t>(0x1p52)));
    return _mm_or_si128(_mm_and_si128(sure, step), _mm_andnot_si128(sure, _mm_set1_epi64x(-1)));
}

void StoreSteps(Step* steps, __m128i pair) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps), pair);
}

// The entries [low, high) of a line of steps that a run covers, for the columns
// origin + direction x entry; descending when the columns grow as the entries fall.
struct Piece {
    std::int64_t low;
    std::int64_t high;
    bool descending;
    std::int64_t origin;
    std::int64_t direction;
};

// Adds a step to the significand; false when it needs the checked addition.
bool Apply(std::uint64_t& significand, Step step) {
    std::uint64_t s = significand + step;
    if (s < kCarry) [[likely]] {
        significand = s;
        return true;
    }
    if ((step & (kSlow | kTie)) != kTie) return false;
    s = significand + (step ^ kTie);
    s += s & 1;
    if (s >= kCarry) return false;
    significand = s;
    return true;
}

// The scale of the grid of a normal total with the given sign and exponent.
Extended ScaleOf(bool negative, int exponent) {
    return std::ldexp(negative ? -1.0L : 1.0L, 63 - exponent);
}

// Out of line, so that the pixel's term is not loaded in the loop for the rare case.
template <typename Pixel>
[[gnu::noinline]] Extended ExactTerm(const Pixel& pixel, std::int32_t c) {
    return pixel.TermAt(c);
}

// Visits the object pixels of one row in column order, run by run, on the adder's grid. Within a
// run, a stretch of plain steps goes to the adder in one sum; every other pixel goes by itself,
// as its step while the grid takes steps, else (or when the adder cannot take the step) as its
// exact term. False when the adder gives up on the row.
template <typename Pixel, typename Adder>
bool WalkRow(std::int32_t row, std::span<const Run> runs, Pixel& pixel, Adder& adder) {
    if (runs.empty()) return true;
    pixel.BeginRow(row);
    std::size_t i = 0;
    while (i < runs.size()) {
        // The runs of one segment share one line of steps.
        const std::int32_t segment = runs[i].begin / kSegment;
        std::size_t j = i;
        while (j < runs.size() && runs[j].begin / kSegment == segment) ++j;
        const std::int32_t first = runs[i].begin;
        const std::int32_t last = runs[j - 1].end - 1;
        for (; i < j; ++i) {
            Piece pieces[2];
            const int count = pixel.Pieces(runs[i].begin, runs[i].end, pieces);
            for (int p = 0; p < count; ++p) {
                const Piece& piece = pieces[p];
                // Entries in the order of their columns, left to right.
                std::int64_t cursor = piece.descending ? piece.high - 1 : piece.low;
                std::int64_t remaining = piece.high - piece.low;
                auto advance = [&](std::int64_t n) {
                    cursor += piece.descending ? -n : n;
                    remaining -= n;
                };
                while (remaining > 0) {
                    const Grid grid = adder.CurrentGrid();
                    if (grid.fast) {
                        pixel.Prepare(grid, first, last);
                        const auto& line = pixel.Line();
                        const std::int64_t stop = piece.descending
                                                      ? line.NextSingleDown(cursor, piece.low - 1)
                                                      : line.NextSingleUp(cursor, piece.high);
                        const std::int64_t length =
                            piece.descending ? cursor - stop : stop - cursor;
                        if (length > 0 &&
                            adder.AddPlain(piece.descending ? line.PlainSum(stop + 1, cursor + 1)
                                                            : line.PlainSum(cursor, stop))) {
                            advance(length);
                            continue;
                        }
                        if (adder.AddStep(line.At(cursor))) {
                            advance(1);
                            continue;
                        }
                    }
                    const auto c =
                        static_cast<std::int32_t>(piece.origin + piece.direction * cursor);
                    if (!adder.AddExact(ExactTerm(pixel, c))) return false;
                    advance(1);
                }
            }
        }
    }
    return true;
}

class RunningTotal {
  public:
    double Value() const {
        if (!grid_.fast) return total_;
        return std::bit_cast<double>(signAndExponent_ | (significand_ - kHiddenBit));
    }

    // Adds the terms of one row's object pixels.
    template <typename Pixel>
    void AddRow(std::int32_t row, std::span<const Run> runs, Pixel& pixel) {
        // The state lives in a local adder so that it stays in registers.
        struct Adding {
            RunningTotal& total;
            Grid grid;
            std::uint64_t significand;
            const Grid& CurrentGrid() const { return grid; }
            bool AddPlain(std::uint64_t sum) {
                if (significand + sum >= kCarry) return false;
                significand += sum;
                return true;
            }
            bool AddStep(Step step) { return Apply(significand, step); }
            bool AddExact(Extended term) {
                total.significand_ = significand;
                total = Checked(total.Value(), term, grid.epoch);
                grid = total.grid_;
                significand = total.significand_;
                return true;
            }
        } adding{*this, grid_, significand_};
        WalkRow(row, runs, pixel, adding);
        significand_ = adding.significand;
    }

    // Adds a row from its summary on the grid of `scale` (Summarising); false, with nothing
    // added, when the total is on another grid or the row would leave it.
    bool AddSummary(Extended scale, std::span<const std::uint64_t> entries) {
        if (!grid_.fast || grid_.scale != scale) return false;
        std::uint64_t s = significand_;
        for (const std::uint64_t entry : entries) {
            s += entry & ~kTie;
            if ((entry & kTie) != 0) s += s & 1;
            if (s >= kCarry) return false;
        }
        significand_ = s;
        return true;
    }

  private:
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
        next.grid_.scale = ScaleOf(std::signbit(next.total_), std::ilogb(next.total_));
        return next;
    }

    double total_ = 0;
    Grid grid_{1};
    std::uint64_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};

// One row's steps on a fixed grid as the plain sums between its ties and the ties themselves,
// for RunningTotal::AddSummary to take in a few additions; gives up on a row with any other
// pixel (a step too large for the grid or a term to be added exactly). An entry is a plain sum,
// or a tie's step with kTie set.
struct Summarising {
    Grid grid;
    std::vector<std::uint64_t>& entries;
    std::size_t limit;
    std::uint64_t plain = 0;  // kCarry and above: the row cannot stay on the grid

    const Grid& CurrentGrid() const { return grid; }
    bool AddPlain(std::uint64_t sum) {
        plain = std::min(plain + sum, kCarry);
        return true;
    }
    bool AddStep(Step step) {
        if ((step & kSlow) != 0) return false;
        if ((step & kTie) == 0) return AddPlain(step);
        if (plain >= kCarry || entries.size() + 2 > limit) return false;
        if (plain != 0) entries.push_back(plain);
        entries.push_back(step);
        plain = 0;
        return true;
    }
    bool AddExact(Extended) { return false; }
    bool Finish() {
        if (plain >= kCarry || entries.size() + 1 > limit) return false;
        if (plain != 0) entries.push_back(plain);
        return true;
    }
};

}  // namespace
}  // namespace wirolit::moment_internal
