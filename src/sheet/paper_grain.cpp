/*
 * Reduces the paper in the working area to one ratio, its pixel-to-pixel variation over its
 * contrast with the threshold, and raises an error when that ratio is too high. Dividing by the
 * contrast makes the limit independent of how strongly the picture is lit.
 */
#include "sheet/paper_grain.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sheet/sheet_error.h"

namespace wirolit {

namespace {

// A box of 10 rows starting at y = 20 is read at rows 20, 24 and 28.
constexpr std::int32_t kRowStep = 4;

}  // namespace

double PaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                  std::int32_t threshold, BodyTone tone) {
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.width));
    std::uint64_t differences = 0, pairs = 0, distance = 0, paper = 0;
    for (std::int32_t y = box.y; y < box.y + box.height; y += kRowStep) {
        // Spans are indexed by the picture's row, not by the row within the box.
        const auto r = static_cast<std::size_t>(y);
        const std::int32_t begin = spans.begin[r], end = spans.end[r];
        if (end - begin < 2) continue;
        // Sums are written from index 0, so entry i belongs to column begin + i.
        picture.Sums(y, begin, end, sums.data());
        // Reset for each row, which also keeps i - 1 from being read at i = 0.
        bool lastIsPaper = false;
        for (std::int32_t i = 0; i < end - begin; ++i) {
            const std::int32_t sum = sums[static_cast<std::size_t>(i)];
            const bool isPaper = !IsBodySum(tone, sum, threshold);
            if (isPaper) {
                distance += static_cast<std::uint64_t>(std::abs(sum - threshold));
                ++paper;
                // A step between body and paper is an edge, not grain, so it adds no pair.
                if (lastIsPaper) {
                    differences += static_cast<std::uint64_t>(
                        std::abs(sum - sums[static_cast<std::size_t>(i - 1)]));
                    ++pairs;
                }
            }
            lastIsPaper = isPaper;
        }
    }
    // Paper lies at least one level from the threshold, so `distance` is at least `paper`.
    if (pairs == 0) return 0;
    // Paper sums 600, 606, 594 at threshold 400 give (6 + 12) / 2 = 9 over 600 / 3 = 200, a grain
    // of 0.045.
    return (static_cast<double>(differences) / static_cast<double>(pairs)) /
           (static_cast<double>(distance) / static_cast<double>(paper));
}

void CheckPaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                     std::int32_t threshold, BodyTone tone) {
    const double grain = PaperGrain(picture, spans, box, threshold, tone);
    // A grain equal to the limit still passes, as does the 0 of an area without paper pairs.
    if (grain <= kMaxPaperGrain) return;
    const auto percent = [](double share) { return std::to_string(std::lround(100 * share)); };
    throw SheetError(
        SheetFault::GrainyPaper,
        "The paper in the working area is not even: neighbouring pixels of it differ by " +
            percent(grain) + " % of its distance from the threshold (at most " +
            percent(kMaxPaperGrain) +
            " %), as on a photo of a screen (moire): photograph the printed sheet");
}

}  // namespace wirolit
