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

// The running total: every term is added at 80-bit precision and the sum is stored into the
// double total, so each addition rounds twice, first to 64 and then to 53 significant bits.
//
// Done literally, each addition goes through memory (the x87 unit has no way to round to a double
// in a register), and that round trip is most of the cost of the whole sum. While the total is a
// normal double and the sum stays in the total's binade [2^E, 2^(E+1)), both roundings are on
// fixed grids: the 80-bit sum lies on multiples of 2^(E-63) and the stored double on multiples of
// 2^(E-52). The addition is then done on the total's 53-bit significand as an integer, with the
// term scaled to 2^(E-63) units and rounded to an integer (the first rounding; its parity is the
// parity of the whole sum, since the total is a multiple of 2^11 such units), and the second
// rounding done on the low 11 bits, ties to even. Every other case (a total of 0 or subnormal, a
// term of the other sign, a sum that leaves the binade, a NaN) takes the checked operations.
class RunningTotal {
  public:
    double Value() const {
        if (!fast_) return total_;
        return std::bit_cast<double>(signAndExponent_ | (significand_ - kHiddenBit));
    }

    // Adds the terms of the object pixels of one row. The state lives in locals here so that
    // the compiler keeps it in registers.
    template <typename Visit, typename TermOf>
    void AddRow(Visit&& forEachObjectPixel, const TermOf& termOf) {
        bool fast = fast_;
        std::uint64_t significand = significand_;
        Extended scale = scale_;
        forEachObjectPixel([&](std::int32_t c) {
            const Extended term = termOf(c);
            if (fast) {
                // Exact: the scale is a power of two (a term too small for the grid becomes 0).
                const Extended units = term * scale;
                if (units >= 0 && units < kTwoTo63) {
                    const std::uint64_t k = ToInteger(units);
                    const std::uint64_t low = k & kLowMask;
                    std::uint64_t s = significand + (k >> kExtraBits) + (low > kHalf);
                    if (low == kHalf) [[unlikely]]
                        s += s & 1;
                    if (s < kCarry) [[likely]] {
                        significand = s;
                        return;
                    }
                }
            }
            significand_ = significand;
            *this = Checked(Value(), term);
            fast = fast_;
            significand = significand_;
            scale = scale_;
        });
        significand_ = significand;
    }

  private:
    static constexpr int kExtraBits = 11;  // 64 - 53 significant bits
    static constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kExtraBits) - 1;
    static constexpr std::uint64_t kHalf = std::uint64_t{1} << (kExtraBits - 1);
    static constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
    static constexpr std::uint64_t kCarry = std::uint64_t{1} << 53;
    static constexpr std::uint64_t kFractionMask = kHiddenBit - 1;
    static constexpr Extended kTwoTo63 = 9223372036854775808.0L;

    // Nearest integer, ties to even (the unit's rounding mode), of a value in [0, 2^63).
    static std::uint64_t ToInteger(Extended units) {
        std::int64_t k;
        asm("fistpll %0" : "=m"(k) : "t"(units) : "st");
        return static_cast<std::uint64_t>(k);
    }

    [[gnu::noinline]] static RunningTotal Checked(double total, Extended term) {
        RunningTotal next;
        next.total_ = StoreDouble(wirolit::Add(total, term));
        next.fast_ = std::fpclassify(next.total_) == FP_NORMAL;
        if (!next.fast_) return next;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(next.total_);
        next.signAndExponent_ = bits & ~kFractionMask;
        next.significand_ = (bits & kFractionMask) | kHiddenBit;
        const int exponent = std::ilogb(next.total_);
        next.scale_ = std::ldexp(std::signbit(next.total_) ? -1.0L : 1.0L, 63 - exponent);
        return next;
    }

    double total_ = 0;
    bool fast_ = false;
    std::uint64_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
    Extended scale_ = 0;
};

// Calls visit(c) for every column c in 1 .. width - 1 whose mask byte is 0 (black).
template <typename Visit>
void ForEachBlackByte(const std::uint8_t* row, std::int32_t width, Visit&& visit) {
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t keep = ~std::uint32_t{1};  // column 0 never counts
    std::int32_t c = 0;
    for (; c + 16 <= width; c += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        std::uint32_t black =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) & keep;
        keep = ~std::uint32_t{0};
        while (black != 0) {
            visit(c + std::countr_zero(black));
            black &= black - 1;
        }
    }
    for (c = std::max(c, 1); c < width; ++c) {
        if (row[c] == 0) visit(c);
    }
}

// Rows first..last: object pixels add their terms, the bar follows each row.
template <typename RowTerm>
double SumRows(const Bitmap* mask, std::int32_t first, std::int32_t last, std::int32_t e,
               ProgressSink& bar, RowTerm&& rowTerm) {
    RunningTotal total;
    std::int64_t n = 0;
    for (std::int64_t r = first; r <= last; ++r) {
        ++n;
        if (mask != nullptr && r >= 0 && r < mask->Height()) {
            const std::int32_t row = static_cast<std::int32_t>(r);
            const std::int32_t width = mask->Width();
            const auto term = rowTerm(row);
            if (mask->Format() == PixelFormat::Mask8) {
                const std::uint8_t* bytes = mask->Row(row);
                total.AddRow([&](auto&& visit) { ForEachBlackByte(bytes, width, visit); }, term);
            } else {
                total.AddRow(
                    [&](auto&& visit) {
                        for (std::int32_t c = 1; c < width; ++c) {
                            if (mask->Pixel(c, row) == 0) visit(c);
                        }
                    },
                    term);
            }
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

    double total = 0;
    if (lastObjectRow >= firstObjectRow) {
        const std::int32_t width = mask != nullptr ? mask->Width() : 0;
        const bool tabled = width <= kMaxTableWidth;
        switch (axis.kind) {
            case akPerpendicular: {
                // A row's squared vertical distance is fixed, so its terms depend on |ax - c|
                // alone; each is worked out once per row. Both squares stay below 2^62.4 (the
                // mask has at most 2^28 rows and columns), so their sum is exact.
                const std::size_t cacheSize = tabled ? static_cast<std::size_t>(width) + 1 : 0;
                std::vector<Extended> cached(cacheSize);
                std::vector<std::int64_t> cachedRow(cacheSize,
                                                    std::numeric_limits<std::int64_t>::min());
                total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar, [&](std::int32_t r) {
                    const std::uint64_t dy2 = Squared(std::int64_t{ay} - r);
                    return [&, dy2, r](std::int32_t c) {
                        const std::uint64_t dx =
                            static_cast<std::uint64_t>(std::llabs(std::int64_t{ax} - c));
                        if (dx < cacheSize && cachedRow[dx] == r) return cached[dx];
                        const Extended d = std::sqrt(static_cast<Extended>(dx * dx + dy2));
                        const Extended t = Term(d, lengthPerPixel, massPerPixel);
                        if (dx < cacheSize) {
                            cached[dx] = t;
                            cachedRow[dx] = r;
                        }
                        return t;
                    };
                });
                break;
            }
            case akVertical: {
                std::vector<Extended> byColumn(tabled ? width : 0);
                for (std::int32_t c = 0; c < static_cast<std::int32_t>(byColumn.size()); ++c) {
                    byColumn[c] =
                        Term(std::llabs(std::int64_t{ax} - c), lengthPerPixel, massPerPixel);
                }
                total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar, [&](std::int32_t) {
                    return [&](std::int32_t c) {
                        if (tabled) return byColumn[c];
                        return Term(std::llabs(std::int64_t{ax} - c), lengthPerPixel, massPerPixel);
                    };
                });
                break;
            }
            case akHorizontal:
                total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar, [&](std::int32_t r) {
                    const Extended t =
                        Term(std::llabs(std::int64_t{ay} - r), lengthPerPixel, massPerPixel);
                    return [t](std::int32_t) { return t; };
                });
                break;
            case akOblique: {
                const Extended k = axis.slope;
                const Extended q = Divide(axis.intercept, displayScale);
                const Extended norm = std::sqrt(k * k + 1);
                std::vector<Extended> slopeTimesColumn(tabled ? width : 0);
                for (std::int32_t c = 0; c < static_cast<std::int32_t>(slopeTimesColumn.size());
                     ++c) {
                    slopeTimesColumn[c] = k * c;
                }
                total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar, [&](std::int32_t r) {
                    const Extended row = r;
                    return [&, row](std::int32_t c) {
                        const Extended kc = tabled ? slopeTimesColumn[c] : k * c;
                        return Term((kc - row + q) / norm, lengthPerPixel, massPerPixel);
                    };
                });
                break;
            }
        }
    }
    bar.SetPosition(0);
    return total;
}

}  // namespace wirolit
