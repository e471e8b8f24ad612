/*
 * Splits an area into body and background by contrast with a local background level. The kept rows
 * are read three times: to estimate the background surface, to count the contrasts for one Otsu
 * threshold, and to write the mask. Each pass depends on the one before it being complete, and
 * rows are given back to the store only in the last. Bands of rows share the surface read-only and
 * write to their own histogram, mask rows and counts.
 */
#include "detection/local_threshold.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "detection/auto_threshold.h"
#include "detection/local_background.h"
#include "platform/errors.h"
#include "platform/helper_bands.h"
#include "platform/interruption.h"

namespace wirolit {

namespace {

constexpr std::int64_t kPixelsPerBand = std::int64_t{1} << 20;

std::int32_t Bands(const CandidateArea& area) {
    return BandsFor(std::int64_t{area.right - area.left} * (area.bottom - area.top), kPixelsPerBand,
                    area.bottom - area.top);
}

}  // namespace

LocalSplit ClassifyAgainstBackground(SumStore& store, const CandidateArea& area, BodyTone tone,
                                     std::optional<std::int32_t> radius, Orientation turn,
                                     Bitmap& mask, std::vector<std::int32_t>& found) {
    LocalSplit split;
    // The default comes from the whole picture's size, not the area's, so narrowing the area does
    // not change the tile scale.
    split.radius = radius.value_or(DefaultBackgroundRadius(mask.Width(), mask.Height()));
    if (split.radius > std::max(mask.Width(), mask.Height())) {
        throw Exception("--threshold: the radius " + std::to_string(split.radius) +
                        " of auto:local is larger than the picture, " +
                        std::to_string(mask.Width()) + " x " + std::to_string(mask.Height()));
    }
    // A stored axis runs against its upright one where the upright coordinate falls along it.
    LocalBackground::Reversed reversed;
    // Every form is examined, because a turn that swaps the axes puts the stored columns along the
    // other upright coordinate.
    for (const AffineCoordinate& form :
         PixelTurn(turn, mask.Width(), mask.Height()).UprightForms()) {
        if (form.alongX < 0) reversed.columns = true;
        if (form.alongY < 0) reversed.rows = true;
    }
    // Built in place inside the result, so the reference stays valid for both later passes and the
    // caller receives the same surface.
    const LocalBackground& background = split.background.emplace(
        area, split.radius, tone, reversed,
        [&](std::int32_t y, std::uint16_t* sums) { store.Unpack(y, sums); });
    CheckInterruption();

    // The contrasts' histogram, -765 to 765, in bands of rows.
    const std::int32_t width = area.right - area.left;
    const std::int32_t bands = Bands(area);
    constexpr std::int32_t kLowest = -kMaxChannelSum;
    // One histogram for each band, so that threads count without sharing; the bins run from -765
    // to 765, 1531 in all.
    std::vector<std::vector<std::uint64_t>> counts(
        static_cast<std::size_t>(bands), std::vector<std::uint64_t>(2 * kMaxChannelSum + 1));
    DoRowsInBands(area.top, area.bottom, bands,
                  [&](std::int32_t band, std::int32_t begin, std::int32_t end) {
                      std::vector<std::uint16_t> sums(static_cast<std::size_t>(width));
                      std::vector<std::int32_t> levels(static_cast<std::size_t>(width));
                      std::vector<std::uint64_t>& mine = counts[static_cast<std::size_t>(band)];
                      for (std::int32_t y = begin; y < end; ++y) {
                          store.Unpack(y, sums.data());
                          background.Levels(y, levels.data());
                          // Subtracting kLowest moves the contrast to a bin from 0 up: a sum of
                          // 300 over a level of 420 is -120 and falls in bin 645. Sums and levels
                          // both lie in 0 to 765, so the index stays in range.
                          for (std::size_t x = 0; x < sums.size(); ++x)
                              ++mine[static_cast<std::size_t>(sums[x] - levels[x] - kLowest)];
                      }
                  });
    CheckInterruption();
    // Band 0's histogram doubles as the total, so the merge starts at band 1 and must wait until
    // all bands are done.
    for (std::size_t b = 1; b < counts.size(); ++b)
        for (std::size_t v = 0; v < counts[0].size(); ++v) counts[0][v] += counts[b][v];
    // The lowest contrast is passed along with the bins so that the threshold comes back as a
    // contrast, which the last pass compares directly.
    const std::optional<std::int32_t> threshold = OtsuThresholdOf(counts[0], kLowest);
    if (!threshold) {
        throw Exception(
            "the automatic threshold separates nothing: every pixel that can be body has the "
            "same contrast to its background");
    }
    split.threshold = *threshold;

    // Rows are assembled in 64-bit words and copied by stride, which relies on the stride being a
    // multiple of 8 bytes.
    const std::size_t words = mask.Stride() / 8;
    DoRowsInBands(
        area.top, area.bottom, bands, [&](std::int32_t, std::int32_t begin, std::int32_t end) {
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(width));
            std::vector<std::int32_t> levels(static_cast<std::size_t>(width));
            std::vector<std::uint64_t> bits(words);
            for (std::int32_t y = begin; y < end; ++y) {
                store.Unpack(y, sums.data());
                background.Levels(y, levels.data());
                // The row's sums are already unpacked and no later pass reads it. Releasing it any
                // earlier would take it from the histogram pass.
                store.Release(y);
                // The buffer is reused for the whole band; without clearing it, body bits of the
                // previous row would remain.
                std::fill(bits.begin(), bits.end(), 0);
                std::int32_t count = 0;
                for (std::int32_t i = 0; i < width; ++i) {
                    const std::int32_t contrast =
                        sums[static_cast<std::size_t>(i)] - levels[static_cast<std::size_t>(i)];
                    if (!IsBodySum(tone, contrast, split.threshold)) continue;
                    // Bits are placed by picture column, not area column: column 70 is bit 6 of
                    // word 1.
                    const auto x = static_cast<std::size_t>(area.left + i);
                    bits[x / 64] |= std::uint64_t{1} << (x % 64);
                    ++count;
                }
                // Overwrites the full mask row, so columns outside the area end up white; rows
                // outside the area are left as they were, in the mask and in found.
                std::memcpy(mask.Row(y), bits.data(), mask.Stride());
                found[static_cast<std::size_t>(y)] = count;
            }
        });
    CheckInterruption();
    return split;
}

}  // namespace wirolit
