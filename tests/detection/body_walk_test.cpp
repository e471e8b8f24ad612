#include "detection/body_walk.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace wirolit {
namespace {

// The pixels of the runs, each run's pixels counted once and every pixel once.
std::set<std::pair<std::int32_t, std::int32_t>> Pixels(
    const std::vector<std::array<std::int32_t, 3>>& runs) {
    std::set<std::pair<std::int32_t, std::int32_t>> pixels;
    for (const auto& [row, begin, end] : runs) {
        for (std::int32_t x = begin; x < end; ++x)
            EXPECT_TRUE(pixels.insert({x, row}).second) << x << "," << row;
    }
    return pixels;
}

TEST(BodyWalk, FindsTheWholeBodyOfASeedByItsConnectivity) {
    // A U whose arms join below, and a pixel touching its right arm at a corner only.
    Bitmap mask = Bitmap::White(80, 8, PixelFormat::Mask1);
    for (std::int32_t y = 1; y < 6; ++y) {
        mask.SetPixel(2, y, clBlack);
        mask.SetPixel(70, y, clBlack);
    }
    for (std::int32_t x = 2; x <= 70; ++x) mask.SetPixel(x, 6, clBlack);
    mask.SetPixel(71, 0, clBlack);
    const auto u = Pixels(BodyWalk(mask, Connectivity::Four).Runs({2, 1}));
    EXPECT_EQ(u.size(), 5u + 5u + 69u);
    EXPECT_FALSE(u.contains({71, 0}));
    BodyWalk eight(mask, Connectivity::Eight);
    EXPECT_EQ(Pixels(eight.Runs({71, 0})).size(), 80u);
    // Walked already, and a seed that is no body pixel.
    EXPECT_TRUE(eight.Runs({2, 3}).empty());
    EXPECT_TRUE(BodyWalk(mask, Connectivity::Eight).Runs({3, 3}).empty());
}

}  // namespace
}  // namespace wirolit
