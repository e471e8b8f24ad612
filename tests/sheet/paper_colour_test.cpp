#include "sheet/paper_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "sheet/paper_level.h"

using namespace wirolit;

TEST(ColourContrast, IsSixTimesTheSpreadOverTheLevelRoundedDown) {
    for (std::int32_t level = 1; level <= kMaxChannelSum; level += 7) {
        for (std::int32_t spread = 0; spread < (1 << 18); spread += 97) {
            const std::int64_t exact =
                std::min<std::int64_t>(6 * std::int64_t{spread} / level, kMaxChannelSum);
            ASSERT_EQ(ColourContrast(spread, level), exact) << spread << " / " << level;
        }
    }
    EXPECT_EQ(ColourContrast(300, 0), ColourContrast(300, 1));
}

// The renderer's warm paper (its blue a little weaker), in the light and in a shadow of half
// the light, a grey part on it, and the parts of saturated colours, as a camera reads them.
TEST(PaperColour, IsNoDifferenceForPaperInAnyLightOrAGreyAndALargeOneForAColour) {
    const PaperColour paper({232ull * 1000, 232ull * 1000, 218ull * 1000});
    EXPECT_EQ(paper.Weights()[0], paper.Weights()[1]);
    EXPECT_GT(paper.Weights()[2], paper.Weights()[0]);
    constexpr std::int32_t kLevel = 232 + 232 + 218;
    struct Case {
        std::array<std::int32_t, 3> rgb;
        std::int32_t least, most;
    };
    const Case cases[] = {
        {{232, 232, 218}, 0, 1},     // the paper
        {{116, 116, 109}, 0, 2},     // the paper in a shadow
        {{70, 70, 66}, 0, 2},        // a dark grey part
        {{128, 128, 120}, 0, 2},     // a mid grey one
        {{200, 30, 33}, 300, 765},   // red
        {{35, 60, 174}, 250, 765},   // blue
        {{35, 150, 56}, 200, 765},   // green
        {{230, 200, 28}, 350, 765},  // yellow
        {{240, 220, 200}, 20, 80},   // a pale warm tint: some colour, not a part's
    };
    for (const Case& c : cases) {
        const std::int32_t d = paper.Difference(c.rgb[0], c.rgb[1], c.rgb[2], kLevel);
        EXPECT_GE(d, c.least) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
        EXPECT_LE(d, c.most) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
    }
    // In the shadow band of a third less light, a colour's difference is its own again.
    const std::int32_t lit = paper.Difference(200, 30, 33, kLevel);
    const std::int32_t shaded = paper.Difference(133, 20, 22, kLevel * 2 / 3);
    EXPECT_NEAR(shaded, lit, lit / 50);
    // Neutral paper weighs every channel alike; a paper of no light at all too.
    EXPECT_EQ(PaperColour({5, 5, 5}).Weights(), (std::array<std::int32_t, 3>{256, 256, 256}));
    EXPECT_EQ(PaperColour({0, 0, 0}).Weights(), (std::array<std::int32_t, 3>{256, 256, 256}));
}

TEST(ColouredContrast, IsTheContrastWithinTheGrainAndTheDistanceWithColourBeyondIt) {
    for (std::int32_t contrast = 0; contrast <= kMaxChannelSum; ++contrast) {
        ASSERT_EQ(ColouredContrast(contrast, 20, 20), contrast);
        ASSERT_EQ(ColouredContrast(contrast, 0, 0), contrast);
        // Colour moves it away from the paper, on its own side.
        const std::int32_t with = ColouredContrast(contrast, 120, 20);
        const double d = kPaperContrastOne - contrast;
        const double length = std::hypot(d, 100.0);
        const double expected = std::clamp(d >= 0 ? kPaperContrastOne - std::floor(length)
                                                  : kPaperContrastOne + std::floor(length),
                                           0.0, static_cast<double>(kMaxChannelSum));
        ASSERT_EQ(with, expected) << contrast;
    }
}
