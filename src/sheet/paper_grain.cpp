/*
 * Tells an even printed paper from one that flickers from pixel to pixel, and refuses the latter.
 * Both ways of measuring, by raw channel sums against one threshold or by contrasts to a local
 * paper level, hand GrainOf a function that fills one row of values, and GrainOf does the
 * averaging. The checks pass the resulting ratio to Refuse, which throws above the limit and
 * otherwise does nothing.
 */
#include "sheet/paper_grain.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sheet/sheet_error.h"

namespace wirolit {

namespace {

constexpr std::int32_t kRowStep = 4;

// PaperGrain of the values that values(y, begin, end, out) gives for columns [begin, end) of
// row y.
template <typename RowValues>
double GrainOf(const RowSpans& spans, const PixelBox& box, std::int32_t threshold, BodyTone tone,
               const RowValues& values) {
    std::vector<std::int32_t> row(static_cast<std::size_t>(box.width));
    std::uint64_t differences = 0, pairs = 0, distance = 0, paper = 0;
    for (std::int32_t y = box.y; y < box.y + box.height; y += kRowStep) {
        const auto r = static_cast<std::size_t>(y);
        const std::int32_t begin = std::max(spans.begin[r], box.x);
        const std::int32_t end = std::min(spans.end[r], box.x + box.width);
        // A single column can form no pair, and a span that misses the box gives end below begin,
        // which must not reach values().
        if (end - begin < 2) continue;
        values(y, begin, end, row.data());
        // False at the start of a row, so that index i - 1 is read from the second pixel on.
        bool lastIsPaper = false;
        for (std::int32_t i = 0; i < end - begin; ++i) {
            const std::int32_t value = row[static_cast<std::size_t>(i)];
            const bool isPaper = !IsBodySum(tone, value, threshold);
            if (isPaper) {
                distance += static_cast<std::uint64_t>(std::abs(value - threshold));
                ++paper;
                if (lastIsPaper) {
                    differences += static_cast<std::uint64_t>(
                        std::abs(value - row[static_cast<std::size_t>(i - 1)]));
                    ++pairs;
                }
            }
            // A body pixel breaks the chain, so the step at a body's edge does not count as grain.
            lastIsPaper = isPaper;
        }
    }
    // Paper lies at least one level from the threshold, so `distance` is at least `paper`.
    if (pairs == 0) return 0;
    // A ratio, so that a dim photo and a bright one are judged alike: a mean step of 12 at a mean
    // distance of 60 gives 0.2. A pair needs two paper pixels, so past the check above neither
    // divisor is 0.
    return (static_cast<double>(differences) / static_cast<double>(pairs)) /
           (static_cast<double>(distance) / static_cast<double>(paper));
}

void Refuse(double grain) {
    // The limit itself still passes, and the comparison takes the unrounded ratio; rounding to
    // whole per cent serves the message.
    if (grain <= kMaxPaperGrain) return;
    const auto percent = [](double share) { return std::to_string(std::lround(100 * share)); };
    throw SheetError(
        SheetFault::GrainyPaper,
        "The paper in the working area is not even: neighbouring pixels of it differ by " +
            percent(grain) + " % of its distance from the threshold (at most " +
            percent(kMaxPaperGrain) +
            " %), as on a photo of a screen (moire): photograph the printed sheet");
}

}  // namespace

double PaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                  std::int32_t threshold, BodyTone tone) {
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.width));
    return GrainOf(spans, box, threshold, tone,
                   [&](std::int32_t y, std::int32_t begin, std::int32_t end, std::int32_t* out) {
                       picture.Sums(y, begin, end, sums.data());
                       for (std::int32_t i = 0; i < end - begin; ++i)
                           out[i] = sums[static_cast<std::size_t>(i)];
                   });
}

double PaperGrain(const GrayPicture& picture, const RowSpans& spans, const PaperLevel& paper,
                  std::int32_t contrast, BodyTone tone) {
    const PixelBox& box = paper.Box();
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.width));
    std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
    return GrainOf(spans, box, contrast, tone,
                   [&](std::int32_t y, std::int32_t begin, std::int32_t end, std::int32_t* out) {
                       picture.Sums(y, begin, end, sums.data());
                       paper.Levels(y, levels.data());
                       // The sums are stored from column begin on, the levels from the box's left
                       // side on, hence the two different indices.
                       for (std::int32_t i = 0; i < end - begin; ++i) {
                           out[i] =
                               PaperContrast(sums[static_cast<std::size_t>(i)],
                                             levels[static_cast<std::size_t>(begin + i - box.x)]);
                       }
                   });
}

void CheckPaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                     std::int32_t threshold, BodyTone tone) {
    Refuse(PaperGrain(picture, spans, box, threshold, tone));
}

void CheckPaperGrain(const GrayPicture& picture, const RowSpans& spans, const PaperLevel& paper,
                     std::int32_t contrast, BodyTone tone) {
    Refuse(PaperGrain(picture, spans, paper, contrast, tone));
}

}  // namespace wirolit
