/*
 * Sums a moment over the black pixels of a mask, row by row, with the per-pixel term chosen by the
 * kind of axis. ComputeMoment first turns axis position, mass and reference length into per-pixel
 * values, then hands a pixel functor to SumRows or, for perpendicular and oblique axes on large
 * enough masks, to SumRowsAhead with helper threads. Each row is cut into runs by FindRuns, and a
 * RunningTotal adds their terms. The progress bar is updated along the way and set back to 0
 * before a result is returned.
 */
#include "inertia/moment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "inertia/mask_runs.h"
#include "inertia/pixel_terms.h"
#include "inertia/row_progress.h"
#include "inertia/rows_ahead.h"
#include "inertia/running_total.h"
#include "platform/cores.h"
#include "platform/extended.h"

namespace wirolit {

using moment_internal::CachedFactor;
using moment_internal::FindRuns;
using moment_internal::HorizontalPixel;
using moment_internal::kChunkWork;
using moment_internal::kMaxTableWidth;
using moment_internal::kSegment;
using moment_internal::ObliquePixel;
using moment_internal::PerpendicularPixel;
using moment_internal::Run;
using moment_internal::RunningTotal;
using moment_internal::Scale;
using moment_internal::ShowRow;
using moment_internal::SlopeTimes;
using moment_internal::SplitProduct;
using moment_internal::SumRowsAhead;
using moment_internal::VerticalPixel;

namespace {

// Rows first..last: the object pixels add their terms, the bar follows each row.
template <typename Pixel>
double SumRows(const Bitmap* mask, std::int32_t first, std::int32_t last, std::int32_t e,
               ProgressSink& bar, Pixel pixel) {
    RunningTotal total;
    std::vector<Run> runs;
    // Rows outside the mask add nothing but still count here, so the bar covers the whole range
    // asked for. The row counter is 64-bit because a 32-bit one would overflow when last is the
    // largest 32-bit value.
    std::int64_t n = 0;
    for (std::int64_t r = first; r <= last; ++r) {
        ++n;
        if (mask != nullptr && r >= 0 && r < mask->Height()) {
            const std::int32_t row = static_cast<std::int32_t>(r);
            FindRuns(*mask, row, runs);
            total.AddRow(row, runs, pixel);
        }
        ShowRow(bar, n, e);
    }
    return total.Value();
}

// Below this many visited pixels the calling thread alone is quicker. More helpers than this
// gain little on a machine that also runs other work, and a chunk keeps only one busy.
constexpr std::int64_t kPixelsForHelpers = std::int64_t{1} << 18;
constexpr int kMaxHelpers = 8;

// Returns how many helper threads to use, or -1 to keep the plain loop on the calling thread.
int HelpersFor(const Bitmap* mask, std::int32_t first, std::int32_t last) {
    if (mask == nullptr) return -1;
    // The range is clipped to the mask: rows -5 to 400 of a mask 300 high give 299 - 0 + 1 = 300.
    const std::int64_t rows =
        std::min<std::int64_t>(last, mask->Height() - 1) - std::max<std::int64_t>(first, 0) + 1;
    // A range wholly outside the mask gives a negative row count, taken as 0. Column 0 is left out
    // because FindRuns never counts it: 300 rows of a mask 1001 wide visit 300000 pixels, above
    // the limit of 262144.
    const std::int64_t visited = std::max<std::int64_t>(rows, 0) * (mask->Width() - 1);
    if (visited < kPixelsForHelpers) return -1;
    const std::int64_t cores = UsableCores();
    const auto helpers =
        static_cast<int>(std::min<std::int64_t>({cores - 1, kMaxHelpers, visited / kChunkWork}));
    // Without a helper, working ahead would only add to the caller's work.
    return helpers > 0 ? helpers : -1;
}

}  // namespace

double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar) {
    return ComputeMoment(mask, objectPixelCount, firstObjectRow, lastObjectRow, mass,
                         referenceLength, axis, displayScale, bar,
                         HelpersFor(mask, firstObjectRow, lastObjectRow));
}

double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar,
                     int helperThreads) {
    // Axis positions are divided by the display scale to reach mask pixels: x = 150 at scale 1.5
    // is column 100.
    const std::int32_t ax = RoundTo32(Divide(axis.x, displayScale));
    const std::int32_t ay = RoundTo32(Divide(axis.y, displayScale));
    const Extended massPerPixel = StoreDouble(Divide(mass, objectPixelCount));
    // The distance between the first and last rows, not their count: rows 10 to 19 give 9. The
    // subtraction is 64-bit so that far-apart rows cannot overflow it.
    const std::int32_t e = static_cast<std::int32_t>(
        std::llabs(std::int64_t{firstObjectRow} - std::int64_t{lastObjectRow}));
    const Extended lengthPerPixel = StoreDouble(Divide(referenceLength, e));
    if (lastObjectRow < firstObjectRow) {
        bar.SetPosition(0);
        return 0;
    }

    if (massPerPixel == 0 || lengthPerPixel == 0) {
        // Every term is a zero, and 0 plus a zero of either sign is +0: only the bar moves.
        SumRows(nullptr, firstObjectRow, lastObjectRow, e, bar, HorizontalPixel{});
        bar.SetPosition(0);
        return 0;
    }

    const Scale scale{lengthPerPixel, massPerPixel};
    const CachedFactor factor{lengthPerPixel * lengthPerPixel * massPerPixel};
    const std::int32_t width = mask != nullptr ? mask->Width() : 0;
    // A mask wider than kMaxTableWidth gets empty tables, and the size passed to ObliquePixel
    // tells it so.
    const std::size_t tableSize = width <= kMaxTableWidth ? static_cast<std::size_t>(width) : 0;
    // The kinds whose rows cost most may have their steps worked out ahead.
    auto sumRowsAhead = [&](const auto& pixel) {
        // A negative helperThreads selects the plain loop, while 0 still goes to SumRowsAhead.
        // Masks wider than one segment, whose rows may hold runs cut at kSegment, also stay here.
        if (helperThreads < 0 || mask == nullptr || mask->Width() > kSegment) {
            return SumRows(mask, firstObjectRow, lastObjectRow, e, bar, pixel);
        }
        return SumRowsAhead(*mask, firstObjectRow, lastObjectRow, e, bar, pixel,
                            factor.lengthSquaredTimesMass, helperThreads);
    };
    double total = 0;
    switch (axis.kind) {
        case akPerpendicular:
            total = sumRowsAhead(PerpendicularPixel(scale, factor, ax, ay));
            break;
        case akVertical:
            total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar,
                            VerticalPixel(scale, ax, width));
            break;
        case akHorizontal:
            total =
                SumRows(mask, firstObjectRow, lastObjectRow, e, bar, HorizontalPixel{scale, ay});
            break;
        case akOblique: {
            const Extended k = axis.slope;
            const Extended norm = std::sqrt(k * k + 1);
            std::vector<Extended> slopeTimesColumn(tableSize);
            std::vector<double> slopeTimesColumnHigh(tableSize), slopeTimesColumnLow(tableSize);
            // Entry c holds slope times column, once as an Extended and once as a high and low
            // pair; slope 0.5 gives 3 at column 6.
            for (std::size_t c = 0; c < tableSize; ++c) {
                slopeTimesColumn[c] = k * static_cast<Extended>(c);
                const SplitProduct kc = SlopeTimes(axis.slope, static_cast<std::int32_t>(c));
                slopeTimesColumnHigh[c] = kc.high;
                slopeTimesColumnLow[c] = kc.low;
            }
            // The slope is a ratio and needs no scaling, but the intercept is a length and is
            // divided by the display scale, without the rounding used for ax and ay. The functor
            // receives raw pointers, so the tables must outlive this call.
            total = sumRowsAhead(ObliquePixel(scale, factor, k,
                                              Divide(axis.intercept, displayScale), norm,
                                              slopeTimesColumn.data(), slopeTimesColumnHigh.data(),
                                              slopeTimesColumnLow.data(), tableSize, width));
            break;
        }
    }
    bar.SetPosition(0);
    return total;
}

}  // namespace wirolit
