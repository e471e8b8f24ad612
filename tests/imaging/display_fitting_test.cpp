/*
 * Checks how ShowScaled fits a picture to a display of DisplayHeight rows: the width and scale it
 * reports, the pixels it draws, and what stays in place when it fails. The size cases look at the
 * numbers, made-up pictures check a plain copy, a doubling and a tenfold shrink, and a
 * parameterised test compares several formats with ReferenceStretch, a slow stretch built pixel by
 * pixel from Covered. Target and scale are passed by reference, so the failure tests first show a
 * good picture and then look at what the failed call left behind.
 */
#include "imaging/display_fitting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/platform_traits.h"
#include "support/random_picture.h"

namespace wirolit {
namespace {

using testing::FormatCase;
using testing::RandomPicture;

// The stretch rule pixel by pixel: display index i of n shows picture index
// floor((i + 1/2) * m / n); a 1-bit picture that shrinks along an axis combines, by AND, the
// picture indices [i * m / n, (i + 1) * m / n) that fall onto display index i.
std::pair<std::int32_t, std::int32_t> Covered(std::int32_t i, std::int32_t n, std::int32_t m,
                                              bool combine) {
    // Only a shrinking axis has ranges to combine: with m > n each range holds at least one index,
    // and neighbouring ranges meet without gap or overlap. For m = 3880 and n = 388, display index
    // 1 covers [10, 20).
    if (combine && m > n) {
        return {static_cast<std::int32_t>(std::int64_t{i} * m / n),
                static_cast<std::int32_t>((std::int64_t{i} + 1) * m / n)};
    }
    // Doubling both sides keeps the half in whole numbers, and 64 bits keep the product from
    // overflowing. For m = 194 and n = 388, display index 3 gives 7 * 194 / 776 = 1. As i < n, the
    // result stays below m.
    const auto j = static_cast<std::int32_t>((2 * std::int64_t{i} + 1) * m / (2 * std::int64_t{n}));
    return {j, j + 1};
}

Bitmap ReferenceStretch(const Bitmap& picture, std::int32_t width) {
    Bitmap t(width, DisplayHeight, PixelFormat::Rgb32);
    const bool combine = picture.Format() == PixelFormat::Indexed1;
    for (std::int32_t y = 0; y < DisplayHeight; ++y) {
        const auto [y0, y1] = Covered(y, DisplayHeight, picture.Height(), combine);
        for (std::int32_t x = 0; x < width; ++x) {
            const auto [x0, x1] = Covered(x, width, picture.Width(), combine);
            // White is the neutral start for AND: a range of one pixel gives that pixel's colour
            // unchanged, and in a black and white picture one black pixel turns the result black.
            ColourValue c = clWhite;
            for (std::int32_t py = y0; py < y1; ++py)
                for (std::int32_t px = x0; px < x1; ++px) c &= picture.Pixel(px, py);
            t.SetPixel(x, y, c);
        }
    }
    return t;
}

// Lists the colours row by row, so that pictures of different formats and row layouts can be
// compared.
std::vector<ColourValue> Pixels(const Bitmap& b) {
    std::vector<ColourValue> pixels;
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x) pixels.push_back(b.Pixel(x, y));
    return pixels;
}

struct SizeCase {
    std::int32_t w, h;
    std::int32_t displayWidth;
    double scale;
    bool x87Tie = false;  // the width's quotient is a tie that the x87's rounding decides
};

class ShowScaledSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ShowScaledSize, WidthRoundedFromExtendedQuotient) {
    const SizeCase& c = GetParam();
    // The exact value is 155 * 388 / 248 = 242.5, which would round to the even 242. The expected
    // 243 needs the x87's extended quotient, so other platforms skip the case.
    if (c.x87Tie && !testing::kX87LongDouble) GTEST_SKIP() << testing::kNotX87;
    const Bitmap picture = Bitmap::White(c.w, c.h, PixelFormat::Mask1);
    Bitmap target;
    double scale = 0;
    EXPECT_TRUE(ShowScaled(picture, target, scale));
    EXPECT_EQ(target.Width(), c.displayWidth);
    EXPECT_EQ(target.Height(), DisplayHeight);
    EXPECT_EQ(scale, c.scale);
}

// Widths 5, 3 and 1 at scale 0.5 give 2.5, 1.5 and 0.5, which round to the even neighbours 2, 2
// and 0. A display width of 0, from a narrow or an empty picture, still counts as success.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShowScaledSize,
    ::testing::Values(SizeCase{640, 480, 517, 0.8083333333333333},
                      // 155 x (388 / 248) lies just above 242.5 at extended precision.
                      SizeCase{155, 248, 243, 1.564516129032258, true}, SizeCase{5, 776, 2, 0.5},
                      SizeCase{3, 776, 2, 0.5}, SizeCase{1, 776, 0, 0.5},
                      SizeCase{388, 194, 776, 2.0}, SizeCase{3000, 2000, 582, 0.194},
                      SizeCase{0, 100, 0, 3.88}));

TEST(ShowScaled, PictureOf388RowsIsCopiedPixelForPixel) {
    std::mt19937 random(3);
    const Bitmap picture = RandomPicture(PixelFormat::Rgb24, 131, 388, random);
    Bitmap target;
    double scale = 0;
    ASSERT_TRUE(ShowScaled(picture, target, scale));
    EXPECT_EQ(scale, 1.0);
    ASSERT_EQ(target.Format(), PixelFormat::Rgb32);
    EXPECT_EQ(Pixels(target), Pixels(picture));
    // The view's words: the colour value in the low three bytes, the filler byte opaque.
    std::uint32_t word;
    // Column 9 of row 7 starts 4 * 9 bytes into the row; memcpy reads the word without any demand
    // on alignment.
    std::memcpy(&word, target.Row(7) + 4 * 9, 4);
    EXPECT_EQ(word, picture.Pixel(9, 7) | 0xFF000000u);
}

TEST(ShowScaled, DoubledPictureShowsTwoByTwoBlocks) {
    std::mt19937 random(4);
    const Bitmap picture = RandomPicture(PixelFormat::Rgb24, 388, 194, random);
    Bitmap target;
    double scale = 0;
    ASSERT_TRUE(ShowScaled(picture, target, scale));
    ASSERT_EQ(target.Width(), 776);
    // One flag gathers the 301,088 comparisons, so a failure prints a single message. At twice the
    // size the centre rule comes down to halving: display column 5 shows picture column 2.
    bool blocks = true;
    for (std::int32_t y = 0; y < 388; ++y)
        for (std::int32_t x = 0; x < 776; ++x)
            blocks &= target.Pixel(x, y) == picture.Pixel(x / 2, y / 2);
    EXPECT_TRUE(blocks);
}

TEST(ShowScaled, ShrinkingOneBitPictureKeepsEveryBlackPixel) {
    // White, with single black pixels scattered; shrunk ten times, so that each display pixel
    // stands for one 10 x 10 block.
    Bitmap picture = Bitmap::White(3880, 3880, PixelFormat::Indexed1);
    // Entry 0 is black and entry 1 white, so clearing a pixel's bit below turns it black.
    const ColourValue palette[] = {clBlack, clWhite};
    picture.SetPalette(palette);
    std::mt19937 random(9);
    std::vector<std::pair<std::int32_t, std::int32_t>> dark;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t x = random() % 3880, y = random() % 3880;
        // The leftmost pixel is the top bit of its byte: x = 13 clears bit 0x04 of byte 1.
        picture.Row(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
        dark.emplace_back(x, y);
    }
    Bitmap target;
    double scale = 0;
    ASSERT_TRUE(ShowScaled(picture, target, scale));
    ASSERT_EQ(target.Width(), 388);
    std::int64_t blackShown = 0;
    for (std::int32_t y = 0; y < 388; ++y)
        for (std::int32_t x = 0; x < 388; ++x) blackShown += target.Pixel(x, y) == clBlack;
    std::vector<std::pair<std::int32_t, std::int32_t>> blocks;
    for (auto [x, y] : dark) {
        EXPECT_EQ(target.Pixel(x / 10, y / 10), clBlack) << x << "," << y;
        blocks.emplace_back(x / 10, y / 10);
    }
    // Two dark pixels can fall into one block, or even be the same pixel, so duplicates go before
    // the count is compared with the black display pixels.
    std::sort(blocks.begin(), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    EXPECT_EQ(blackShown, static_cast<std::int64_t>(blocks.size())) << "no other pixel turns black";
}

TEST(ShowScaled, HeightZeroFailsAndChangesNothing) {
    const Bitmap old = Bitmap::White(3, 388, PixelFormat::Mask1);
    Bitmap target;
    double scale = 0;
    ASSERT_TRUE(ShowScaled(old, target, scale));
    // A value that no call here would compute, so that a write to the scale before the exception
    // would be noticed.
    scale = 0.25;
    const Bitmap empty(5, 0, PixelFormat::Rgb24);
    EXPECT_THROW(ShowScaled(empty, target, scale), EZeroDivide);
    EXPECT_EQ(scale, 0.25);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Height(), 388);
    EXPECT_EQ(target.Pixel(2, 387), clWhite);
}

TEST(ShowScaled, FailedStretchKeepsTheOldPictureButSetsTheScale) {
    const Bitmap old = Bitmap::White(3, 388, PixelFormat::Mask1);
    Bitmap target;
    double scale = 0;
    ASSERT_TRUE(ShowScaled(old, target, scale));
    // One row 2000 wide would be shown 776000 x 388, past the largest picture held.
    const Bitmap wide(2000, 1, PixelFormat::Mask1);
    // The scale is 388 / 1 and the width 2000 * 388. This failure is reported by the return value,
    // not by an exception, and comes after the scale has been set.
    EXPECT_FALSE(ShowScaled(wide, target, scale));
    EXPECT_EQ(scale, 388.0);
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(target.Pixel(2, 387), clWhite);
}

class ShowScaledAgreesWithReference : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ShowScaledAgreesWithReference, ShrinkingAndEnlarging) {
    const FormatCase& c = GetParam();
    std::mt19937 random(21);
    // The sizes cover enlarging (37 x 23, and exactly four times for 250 x 97), a plain copy (77 x
    // 388), shrinking by a single row (5 x 389), and widths that shrink to one column (3 x 1201
    // gives 0.97, rounded to 1).
    const std::pair<std::int32_t, std::int32_t> sizes[] = {
        {37, 23}, {5, 389}, {1001, 777}, {3, 1201}, {1, 400}, {77, 388}, {250, 97}};
    // One target for all: a picture of the size shown last is written over the old display.
    Bitmap target;
    for (auto [w, h] : sizes) {
        // The second round shows a new random picture of the same size, so pixels left over from
        // the first would differ from the reference.
        for (int shown = 0; shown < 2; ++shown) {
            const Bitmap picture = RandomPicture(c.format, w, h, random, c.masks);
            double scale = 0;
            ASSERT_TRUE(ShowScaled(picture, target, scale));
            // The reference takes its width from the target, so this compares pixels only; the
            // widths themselves are checked by ShowScaledSize.
            EXPECT_EQ(Pixels(target), Pixels(ReferenceStretch(picture, target.Width())))
                << w << "x" << h << " shown " << shown;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ShowScaledAgreesWithReference,
    ::testing::Values(FormatCase{"Indexed1", PixelFormat::Indexed1, {}},
                      FormatCase{"Indexed4", PixelFormat::Indexed4, {}},
                      FormatCase{"Indexed8", PixelFormat::Indexed8, {}},
                      FormatCase{"Rgb565", PixelFormat::Rgb16, {0xF800, 0x07E0, 0x001F}},
                      FormatCase{"Rgb24", PixelFormat::Rgb24, {}},
                      FormatCase{"Rgb32ColourValue", PixelFormat::Rgb32, kColourValueMasks},
                      FormatCase{"Rgb32Bgr", PixelFormat::Rgb32, {0xFF0000, 0xFF00, 0xFF}},
                      FormatCase{"Mask1", PixelFormat::Mask1, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace wirolit
