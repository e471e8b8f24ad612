/*
 * Checks that sums and black boxes taken from a mask as stored can be carried over to the upright
 * picture by arithmetic alone, for each of the eight orientation tags. The first test really turns
 * a small random mask and sums it again as the reference. The second turns bare coordinates
 * instead of a bitmap, so its sums can outgrow 64 bits with no picture in memory.
 */
#include "properties/upright_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/pixel_box.h"
#include "support/random_picture.h"

namespace wirolit {
namespace {

void ExpectSameSums(const MaskSums& actual, const MaskSums& expected) {
    EXPECT_EQ(actual.count, expected.count);
    EXPECT_TRUE(actual.sumX == expected.sumX);
    EXPECT_TRUE(actual.sumY == expected.sumY);
    EXPECT_TRUE(actual.sumXX == expected.sumXX);
    EXPECT_TRUE(actual.sumYY == expected.sumYY);
    EXPECT_TRUE(actual.sumXY == expected.sumXY);
}

// The mask turned upright pixel by pixel: each upright pixel reads the stored pixel it shows.
Bitmap TurnedPixelByPixel(const Bitmap& stored, const PixelTurn& turn) {
    const auto [width, height] = turn.UprightSize();
    Bitmap upright = Bitmap::White(width, height, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Walking the upright pixels and asking for the stored one sets each pixel of the
            // result exactly once, also when the turn swaps width and height.
            const auto [sx, sy] = turn.Stored(x, y);
            upright.SetPixel(
                x, y, stored.Pixel(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)));
        }
    }
    return upright;
}

TEST(UprightSums, EqualTheSumsOfTheMaskTurnedPixelByPixel) {
    std::mt19937 random(20240611);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(tag);
        // Random bits, with the black pixels kept off the edges so that the box is a real one.
        Bitmap stored = testing::RandomPicture(PixelFormat::Mask1, 37, 23, random);
        for (std::int32_t y = 0; y < stored.Height(); ++y) {
            for (std::int32_t x = 0; x < stored.Width(); ++x) {
                // Black can remain only in columns 3 to 30 and rows 2 to 19, so at least 3 pixels
                // stay white on the left but 6 on the right, 2 above but 3 below.
                if (x < 3 || y < 2 || x > 30 || y > 19) stored.SetPixel(x, y, clWhite);
            }
        }
        const PixelTurn turn(*OrientationFromTag(tag), stored.Width(), stored.Height());
        const Bitmap upright = TurnedPixelByPixel(stored, turn);
        ExpectSameSums(UprightSums(SumMask(stored), turn), SumMask(upright));
        EXPECT_EQ(UprightBox(*BlackBox(stored), turn), *BlackBox(upright));
        EXPECT_EQ(StoredBox(*BlackBox(upright), turn), *BlackBox(stored));
    }
}

// Pixels of a picture far too large to store, whose sums pass 64 bits: the turned sums against
// sums taken pixel by pixel of the turned coordinates.
TEST(UprightSums, StayExactPastSixtyFourBits) {
    constexpr std::int32_t kWidth = 2'000'000'011;
    constexpr std::int32_t kHeight = 1'500'000'001;
    std::mt19937_64 random(7);
    std::vector<std::array<std::int64_t, 2>> pixels;
    for (int i = 0; i < 5000; ++i) {
        pixels.push_back({static_cast<std::int64_t>(random() % kWidth),
                          static_cast<std::int64_t>(random() % kHeight)});
    }
    const auto sumsOf = [](const std::vector<std::array<std::int64_t, 2>>& points) {
        MaskSums s;
        for (const auto& [x, y] : points) {
            ++s.count;
            s.sumX += x;
            s.sumY += y;
            // One square is at most about 4e18 and would still fit 64 bits; it is the total of
            // 5000 squares, about 1.3e18 each on average, that comes to some 6.7e21.
            s.sumXX += Int128{x} * x;
            s.sumYY += Int128{y} * y;
            s.sumXY += Int128{x} * y;
        }
        return s;
    };
    const MaskSums stored = sumsOf(pixels);
    // 2^64 is about 1.8e19. The check keeps the test from passing on sums too small to need the
    // wider type.
    ASSERT_TRUE(stored.sumXX > Int128{1} << 64);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(tag);
        const PixelTurn turn(*OrientationFromTag(tag), kWidth, kHeight);
        std::vector<std::array<std::int64_t, 2>> turned;
        for (const auto& [x, y] : pixels) turned.push_back(turn.Upright(x, y));
        ExpectSameSums(UprightSums(stored, turn), sumsOf(turned));
    }
}

}  // namespace
}  // namespace wirolit
