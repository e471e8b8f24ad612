/*
 * Pins the size of one pixel as a known length divided by the straight distance between two
 * picture points, with an empty result where that ratio has no meaning.
 */
#include "properties/plate_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace wirolit;

TEST(PixelSizeFromPoints, IsTheLengthOverTheDistanceBetweenThePoints) {
    EXPECT_EQ(PixelSizeFromPoints(10, 20, 13, 24, 0.5), 0.1);  // 5 pixels apart
    EXPECT_EQ(PixelSizeFromPoints(13, 24, 10, 20, 0.5), 0.1);  // either order
    EXPECT_DOUBLE_EQ(*PixelSizeFromPoints(0.25, 0, 0.25, 1000.5, 0.1), 0.1 / 1000.5);
    EXPECT_DOUBLE_EQ(*PixelSizeFromPoints(0, 0, 1, 1, 1), 1 / std::sqrt(2.0));
}

TEST(PixelSizeFromPoints, RefusesOnePointTwiceAndALengthThatIsNoLength) {
    EXPECT_FALSE(PixelSizeFromPoints(7, 7, 7, 7, 0.1));
    EXPECT_FALSE(PixelSizeFromPoints(0, 0, 10, 0, 0));
    EXPECT_FALSE(PixelSizeFromPoints(0, 0, 10, 0, -1));
    // NaN needs its own case: every ordered comparison with it is false, so a plain `length <= 0`
    // check would let it through.
    EXPECT_FALSE(PixelSizeFromPoints(0, 0, 10, 0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(PixelSizeFromPoints(0, 0, 10, 0, std::numeric_limits<double>::infinity()));
}
