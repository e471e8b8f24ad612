#include "detection/edge_weights.h"

#include <gtest/gtest.h>

#include <vector>

namespace wirolit {
namespace {

// A 40 x 40 picture at R + G + B 600 holding a block of `side` pixels at `level` from (10, 10),
// with a column to its right at `rim`; the mask holds the block, and `other` makes that column
// another body, whose pixels weigh nothing.
struct Block {
    std::int32_t side = 16;
    std::uint16_t level = 120;
    std::uint16_t rim = 360;
    bool other = false;
};

MaskSums SumsOf(const Block& b) {
    constexpr std::int32_t kSize = 40;
    std::vector<std::uint16_t> sums(kSize * kSize, 600);
    Bitmap mask = Bitmap::White(kSize, kSize, PixelFormat::Mask1);
    std::vector<EdgeRun> runs;
    for (std::int32_t y = 10; y < 10 + b.side; ++y) {
        for (std::int32_t x = 10; x < 10 + b.side; ++x) {
            sums[y * kSize + x] = b.level;
            mask.SetPixel(x, y, clBlack);
        }
        sums[y * kSize + 10 + b.side] = b.rim;
        runs.push_back({y, 10, 10 + b.side});
    }
    if (b.other) {
        for (std::int32_t y = 10; y < 10 + b.side; ++y) mask.SetPixel(10 + b.side, y, clBlack);
    }
    const EdgeScene scene{sums, kSize, PixelBox{1, 1, kSize - 1, kSize - 1}, mask, {}};
    return WeightedSums(runs, scene);
}

TEST(WeightedSums, WeighsTheEdgesPixelsByTheirPlaceBetweenTheLevels) {
    const struct {
        Block block;
        std::int64_t count;  // in 1 / kWeightOne
    } cases[] = {
        // The rim half-way from the background to the body: half a pixel a row.
        {{}, 256 * (16 * 16 + 8)},
        // A quarter of the way: a quarter, rounded to 1/256.
        {{.rim = 480}, 256 * 16 * 16 + 16 * 64},
        // Another body's pixels weigh nothing.
        {{.other = true}, 256 * 16 * 16},
        // Too thin to have a level of its own, and too near the background's level: whole.
        {{.side = 6}, 256 * 6 * 6},
        {{.level = 590, .rim = 595}, 256 * 16 * 16},
    };
    for (const auto& [block, count] : cases) {
        const MaskSums sums = SumsOf(block);
        EXPECT_EQ(sums.count, count) << block.side << " " << block.level << " " << block.rim;
    }
    // The rim's half pixels move the centroid's x by their moment alone: exact integers.
    const MaskSums sums = SumsOf({});
    Int128 x = 0;
    for (std::int32_t c = 10; c < 26; ++c) x += 256 * 16 * c;
    EXPECT_TRUE(sums.sumX == x + 128 * 16 * 26);
}

}  // namespace
}  // namespace wirolit
