/*
 * Checks how a hard shadow beside a part is told from the part and cleared from the mask. Made-up
 * contrast histograms test the choice of the splitting value, random pixels test the growth of a
 * bit plane against a plain distance check, and a small striped mask tests the clearing itself.
 * The tests share no state, and what they expect follows from how their input is laid out.
 */
#include "sheet/hard_shadow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "detection/segmentation.h"

using namespace wirolit;

namespace {

struct Peak {
    std::int32_t at;
    std::uint64_t pixels;
};

// Peaks spread over seven contrasts each, as noise spreads a level, on a thin floor of the
// edges' pixels from 100 to `threshold`.
SumHistogram Histogram(std::initializer_list<Peak> peaks, std::int32_t threshold) {
    SumHistogram h{};
    for (std::int32_t v = 100; v <= threshold; ++v) h[static_cast<std::size_t>(v)] = 3;
    for (const Peak& p : peaks) {
        // The weights 4 - |k| run 1, 2, 3, 4, 3, 2, 1 and add up to 16, so a peak holds about
        // `pixels` in all: 100000 puts 25000 in the middle bin and 6250 in the outermost. Each bin
        // rounds down, so 200 gives 198. `at` needs three bins on either side.
        for (std::int32_t k = -3; k <= 3; ++k)
            h[static_cast<std::size_t>(p.at + k)] += p.pixels * (4 - std::abs(k)) / 16;
    }
    return h;
}

}  // namespace

TEST(ShadowSplit, LiesBetweenAGreyPartAndItsLighterShadowOrBelowAShadowBesideColours) {
    constexpr std::int32_t kThreshold = 334;
    struct Case {
        const char* what;
        SumHistogram neutral;
        std::uint64_t coloured;
        std::optional<std::int32_t> split;
    };
    // Between a grey part and its shadow the split is halfway: (154 + 256) / 2 = 205, and a
    // further peak at 80 does not shift it.
    const Case cases[] = {
        {"a grey part and its shadow", Histogram({{154, 100000}, {256, 10000}}, kThreshold), 0,
         205},
        {"with its far walls darker",
         Histogram({{80, 9000}, {154, 100000}, {256, 10000}}, kThreshold), 0, 205},
        {"a grey part alone", Histogram({{154, 100000}}, kThreshold), 0, std::nullopt},
        {"a shadow as large as the part", Histogram({{140, 5000}, {260, 50000}}, kThreshold), 0,
         std::nullopt},
        {"two greys too near", Histogram({{200, 100000}, {240, 10000}}, kThreshold), 0,
         std::nullopt},
        {"a shadow too small to be one", Histogram({{154, 100000}, {256, 200}}, kThreshold), 0,
         std::nullopt},
        {"a shadow beside coloured parts", Histogram({{256, 5000}}, kThreshold), 80000, 224},
        {"a grey part beside smaller coloured ones", Histogram({{256, 50000}}, kThreshold), 8000,
         std::nullopt},
        {"nothing on the body's side", SumHistogram{}, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShadowSplit(c.neutral, kThreshold, c.coloured), c.split) << c.what;
}

TEST(BitPlane, GrowsEverySetPixelIntoASquareOfTheRadius) {
    std::mt19937 random(3);
    // 203 columns reach 11 bits into a fourth 64-bit word, and the radius 70 carries a pixel
    // across a whole word.
    constexpr std::int32_t kWidth = 203, kHeight = 90;
    BitPlane plane(kWidth, kHeight);
    std::vector<std::pair<std::int32_t, std::int32_t>> set;
    for (int i = 0; i < 12; ++i) {
        const auto x = static_cast<std::int32_t>(random() % kWidth);
        const auto y = static_cast<std::int32_t>(random() % kHeight);
        BitPlane::Set(plane.Row(y), x);
        set.emplace_back(x, y);
    }
    for (const std::int32_t radius : {0, 1, 2, 5, 40, 70}) {
        const BitPlane grown = plane.Grown(radius);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                bool near = false;
                for (const auto& [sx, sy] : set)
                    near = near || (std::abs(sx - x) <= radius && std::abs(sy - y) <= radius);
                // Column x is bit x % 64 of word x / 64, lowest bit first: column 130 is bit 2 of
                // word 2.
                const bool bit = (grown.Row(y)[x / 64] >> (x % 64)) & 1;
                ASSERT_EQ(bit, near) << radius << ": " << x << ", " << y;
            }
        }
    }
}

// A row of columns: the part's core at 10 to 19, a shadow 8 wide beyond it at 20 to 27 and a
// part's edge pixel at 9, both on the body's side of the threshold, the lit paper around them,
// and a paler part at 40 to 44, beyond the shadow's reach.
TEST(LeaveOutShadows, ClearsTheShadowAndKeepsThePartsEdgeAndAPalerPartFarAway) {
    constexpr std::int32_t kWidth = 60, kHeight = 5;
    Bitmap mask = BlankMask(kWidth, kHeight);
    BitPlane core(kWidth, kHeight), lit(kWidth, kHeight);
    const auto isBody = [](std::int32_t x) { return (x >= 9 && x <= 27) || (x >= 40 && x <= 44); };
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            if (isBody(x)) {
                // Mask bits also run lowest first, but in bytes: column 9 is bit 1 of byte 1.
                mask.Row(y)[x / 8] = static_cast<std::uint8_t>(mask.Row(y)[x / 8] | 1u << (x % 8));
            } else {
                BitPlane::Set(lit.Row(y), x);
            }
            if (x >= 10 && x <= 19) BitPlane::Set(core.Row(y), x);
        }
    }
    LeaveOutShadows(mask, core, lit, 1, 12);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // Columns 9 and 20 both touch the core, yet only 9 stays: it has lit paper beside it
            // at 8, while 20 has more shadow at 21.
            const bool kept = (x >= 9 && x <= 19) || (x >= 40 && x <= 44);
            ASSERT_EQ(mask.Pixel(x, y) == clBlack, kept) << x << ", " << y;
        }
    }
    // A core of 4 rows does not fit a mask of 5 and must be refused.
    EXPECT_THROW(LeaveOutShadows(mask, BitPlane(kWidth, 4), lit, 1, 12), std::invalid_argument);
}
