/*
 * Pins down what DetectObject writes into a mask and reports about a picture: the number of object
 * pixels, the first and last object row, and the progress positions. Detect runs it and gathers
 * these into a Result. The hand-made tests compare that with worked numbers, while the random ones
 * compare it with ReferenceDetect, a plain loop over single pixels. Both sides of such a
 * comparison need the same source, threshold and starting mask, because row 0 and column 0 keep
 * whatever the mask held before.
 */
#include "detection/segmentation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/extended.h"
#include "support/platform_traits.h"
#include "support/random_picture.h"
#include "support/recording_progress.h"

namespace wirolit {
namespace {

using ::testing::ElementsAre;
using testing::FormatCase;
using testing::RandomPicture;
using testing::RecordingProgress;

// The numbers start at -1, which a finished detection does not report, so an output that
// DetectObject left unset would show up in a comparison.
struct Result {
    std::int32_t count = -1;
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::vector<std::int64_t> bar;
};

// Changes the caller's mask in place and returns the rest. The positions are copied out of the
// recorder because it lives only as long as this call.
Result Detect(const Bitmap& source, Bitmap& mask, std::int32_t threshold) {
    Result r;
    RecordingProgress bar;
    DetectObject(source, mask, threshold, r.count, r.first, r.last, bar);
    r.bar = bar.positions;
    return r;
}

// The rule itself, one pixel read and one pixel write at a time.
Result ReferenceDetect(const Bitmap& source, Bitmap& mask, std::int32_t threshold) {
    // Unlike the defaults of Result, the numbers start at 0, since 0 is what a picture without
    // object pixels must report.
    Result r{0, 0, 0, {}};
    bool firstPending = true;
    std::int32_t rowsDone = 0;
    // Both loops start at 1, so row 0 and column 0 are neither counted nor written.
    for (std::int32_t y = 1; y < source.Height(); ++y) {
        for (std::int32_t x = 1; x < source.Width(); ++x) {
            const ColourValue c = source.Pixel(x, y);
            const std::int32_t sum = static_cast<std::int32_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
            // The comparison is strict, so a sum equal to the threshold belongs to the object: at
            // threshold 260, a sum of 260 becomes black and 261 white.
            if (sum > threshold) {
                mask.SetPixel(x, y, clWhite);
            } else {
                mask.SetPixel(x, y, clBlack);
                ++r.count;
                // The first object pixel sets only the first row; each later one overwrites the
                // last row. A single pixel in row 5 therefore gives first 5 and last 0, while a
                // second one in the same row makes last 5.
                if (firstPending) {
                    r.first = y;
                    firstPending = false;
                } else {
                    r.last = y;
                }
            }
        }
        // Row 0 is not visited, so after row y this holds y times the width and the share ends at
        // (height - 1) / height. For 3 x 8 the first position is 3 / 24 x 100 = 12.5, rounded to
        // the even 12, and the third is 37.5, rounded to 38.
        rowsDone += source.Width();
        r.bar.push_back(Round(Multiply(Divide(rowsDone, source.Height() * source.Width()), 100)));
    }
    // The bar goes back to 0 at the end, even when the loop visited no row.
    r.bar.push_back(0);
    return r;
}

// Has the size of the source and starts white, so the untouched row 0 and column 0 read as
// background in the tests that expect it.
Bitmap WhiteMask(const Bitmap& source) {
    return Bitmap::White(source.Width(), source.Height(), PixelFormat::Mask1);
}

Bitmap WhitePicture(std::int32_t w, std::int32_t h) {
    return Bitmap::White(w, h, PixelFormat::Rgb24);
}

// Goes row by row from the top, so the expected lists below can be laid out like the picture.
std::vector<ColourValue> MaskPixels(const Bitmap& mask) {
    std::vector<ColourValue> pixels;
    for (std::int32_t y = 0; y < mask.Height(); ++y)
        for (std::int32_t x = 0; x < mask.Width(); ++x) pixels.push_back(mask.Pixel(x, y));
    return pixels;
}

// The two pixels sum to 260 and 261, one on each side of the limit. The last row stays 0 because
// only one object pixel is found.
TEST(DetectObject, SumEqualToThresholdIsObject) {
    Bitmap source = WhitePicture(3, 2);
    source.SetPixel(1, 1, MakeColour(100, 100, 60));
    source.SetPixel(2, 1, MakeColour(100, 100, 61));
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    EXPECT_EQ(mask.Pixel(1, 1), clBlack);
    EXPECT_EQ(mask.Pixel(2, 1), clWhite);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 0);
}

// A sum of 1 already exceeds the threshold, whichever channel it comes from.
TEST(DetectObject, ThresholdZeroTakesOnlyPureBlack) {
    Bitmap source = WhitePicture(4, 2);
    source.SetPixel(1, 1, clBlack);
    source.SetPixel(2, 1, MakeColour(0, 0, 1));
    source.SetPixel(3, 1, MakeColour(1, 0, 0));
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 0);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(mask.Pixel(1, 1), clBlack);
    EXPECT_EQ(mask.Pixel(2, 1), clWhite);
    EXPECT_EQ(mask.Pixel(3, 1), clWhite);
}

// White sums to 3 x 255 = 765, so this threshold takes in even white pixels. What remains white in
// the mask is exactly what detection does not visit.
TEST(DetectObject, ThresholdFullTakesEveryVisitedPixelButNeverRowOrColumnZero) {
    const Bitmap source = WhitePicture(40, 5);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 765);
    EXPECT_EQ(r.count, 39 * 4);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 4);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            EXPECT_EQ(mask.Pixel(x, y), x == 0 || y == 0 ? clWhite : clBlack) << x << "," << y;
        }
    }
}

// A new bitmap is black here, so the four pixels outside row 0 and column 0 are all object.
TEST(DetectObject, AllBlackThreeByThree) {
    const Bitmap source(3, 3, PixelFormat::Rgb24);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.last, 2);
    EXPECT_THAT(MaskPixels(mask), ElementsAre(clWhite, clWhite, clWhite,  //
                                              clWhite, clBlack, clBlack,  //
                                              clWhite, clBlack, clBlack));
}

// The pixels are drawn black on white; the three numbers are what detection must report for them.
struct RowCase {
    std::string name;
    std::vector<std::pair<std::int32_t, std::int32_t>> darkPixels;  // (x, y)
    std::int32_t count, first, last;
};

class DetectRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(DetectRows, FirstAndLastRowFollowTheOrderOfFinding) {
    const RowCase& c = GetParam();
    Bitmap source = WhitePicture(12, 10);
    for (auto [x, y] : c.darkPixels) source.SetPixel(x, y, clBlack);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.last, c.last);
}

// The cases cover no object pixel, pixels only in the skipped row and column, and one against two
// pixels in a row. Since x = 11 is the last of 12 columns, they also check that the right edge is
// visited.
INSTANTIATE_TEST_SUITE_P(
    Cases, DetectRows,
    ::testing::Values(RowCase{"None", {}, 0, 0, 0},
                      RowCase{"OnlyRowAndColumnZero", {{0, 0}, {5, 0}, {0, 5}, {11, 0}}, 0, 0, 0},
                      RowCase{"OnePixelInRow5", {{4, 5}}, 1, 5, 0},
                      RowCase{"TwoPixelsInRow5", {{4, 5}, {9, 5}}, 2, 5, 5},
                      RowCase{"Rows3And7", {{11, 3}, {2, 7}, {3, 7}}, 3, 3, 7},
                      RowCase{"OneEachInRows2And9", {{1, 2}, {11, 9}}, 2, 2, 9}),
    [](const auto& info) { return info.param.name; });

// The mask starts black and the numbers at 9, so stale values would be noticed. Visited pixels
// must be turned white, while row 0 and column 0 must keep their black.
TEST(DetectObject, NothingFoundLeavesAllWhiteAndResetsTheNumbers) {
    const Bitmap source = WhitePicture(5, 4);
    Bitmap mask(5, 4, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 5; ++x) mask.SetPixel(x, y, clBlack);  // before the run
    std::int32_t count = 9, first = 9, last = 9;
    RecordingProgress bar;
    DetectObject(source, mask, 260, count, first, last, bar);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    for (std::int32_t y = 1; y < 4; ++y)
        for (std::int32_t x = 1; x < 5; ++x) EXPECT_EQ(mask.Pixel(x, y), clWhite);
    for (std::int32_t x = 0; x < 5; ++x) EXPECT_EQ(mask.Pixel(x, 0), clBlack) << "row 0, " << x;
    for (std::int32_t y = 0; y < 4; ++y) EXPECT_EQ(mask.Pixel(0, y), clBlack) << "column 0, " << y;
}

struct BarCase {
    std::int32_t width, height;
    std::vector<std::int64_t> bar;
};

class DetectBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(DetectBar, SetAfterEveryRowThenZero) {
    const BarCase& c = GetParam();
    const Bitmap source = WhitePicture(c.width, c.height);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    EXPECT_EQ(r.bar, c.bar);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.last, 0);
}

// Heights 0 and 1 leave no row to visit, so only the closing 0 is recorded. The 3 x 8 case has
// ties at 12.5, 37.5, 62.5 and 87.5, which go to the even neighbours 12, 38, 62 and 88.
INSTANTIATE_TEST_SUITE_P(Cases, DetectBar,
                         ::testing::Values(BarCase{5, 0, {0}}, BarCase{5, 1, {0}},
                                           BarCase{1, 4, {25, 50, 75, 0}},
                                           BarCase{3, 8, {12, 25, 38, 50, 62, 75, 88, 0}}));

TEST(DetectObject, BarOf200RowsTies) {
    // Which side of the tie the quotient falls on is the x87's rounding.
    if (!testing::kX87LongDouble) GTEST_SKIP() << testing::kNotX87;
    const Bitmap source = WhitePicture(3, 200);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    // Rows 1 to 199 give one position each and the closing 0 makes 200, so index i belongs to row
    // i + 1.
    ASSERT_EQ(r.bar.size(), 200u);
    EXPECT_EQ(r.bar[58], 29) << "after row 59, 60 / 200 x 100 lies just below 29.5";
    EXPECT_EQ(r.bar[198], 100);
    EXPECT_EQ(r.bar[199], 0);
}

// With no columns the share of finished rows is 0 / 0, an invalid operation. The numbers must have
// been reset by then, but no position has reached the bar.
TEST(DetectObject, ZeroWidePictureFailsAtTheFirstRow) {
    const Bitmap source(0, 3, PixelFormat::Rgb24);
    Bitmap mask;
    std::int32_t count = 7, first = 7, last = 7;
    RecordingProgress bar;
    EXPECT_THROW(DetectObject(source, mask, 260, count, first, last, bar), EInvalidOp);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(bar.positions.empty());
}

// The first run, at 600, also blackens pixels with sums from 201 to 600. The second, at 200, must
// turn these white again to match a single run on a fresh mask.
TEST(DetectObject, SecondRunLeavesNoTraceOfTheFirst) {
    std::mt19937 random(7);
    Bitmap source(40, 30, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x) source.SetPixel(x, y, random() & 0xFFFFFF);
    Bitmap twice = WhiteMask(source);
    Detect(source, twice, 600);
    const Result second = Detect(source, twice, 200);
    Bitmap once = WhiteMask(source);
    const Result single = Detect(source, once, 200);
    EXPECT_EQ(MaskPixels(twice), MaskPixels(once));
    EXPECT_EQ(second.count, single.count);
    EXPECT_EQ(second.first, single.first);
    EXPECT_EQ(second.last, single.last);
}

// The 6 x 5 source is larger than the 4 x 3 mask: 5 x 4 = 20 pixels are counted and the last row
// is 4, although the mask ends at row 2.
TEST(DetectObject, WritesOnlyWhereTheMaskReaches) {
    const Bitmap source(6, 5, PixelFormat::Rgb24);  // all black
    Bitmap mask = Bitmap::White(4, 3, PixelFormat::Mask1);
    const Result r = Detect(source, mask, 0);
    EXPECT_EQ(r.count, 5 * 4) << "the numbers come from the whole source";
    EXPECT_EQ(r.last, 4);
    EXPECT_THAT(MaskPixels(mask), ElementsAre(clWhite, clWhite, clWhite, clWhite,  //
                                              clWhite, clBlack, clBlack, clBlack,  //
                                              clWhite, clBlack, clBlack, clBlack));
}

// Random pictures in every storage, at sizes around the widths that the row kernels split at.

class DetectAgreesWithReference : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DetectAgreesWithReference, OnRandomPictures) {
    const FormatCase& c = GetParam();
    std::mt19937 random(11);
    // Column 0 is skipped, so a width of 17 leaves 16 pixels to classify in a row, 33 leaves 32,
    // and 1 leaves none.
    const std::pair<std::int32_t, std::int32_t> sizes[] = {
        {1, 3}, {2, 2}, {3, 5}, {16, 3}, {17, 4}, {18, 3}, {33, 7}, {35, 9}, {61, 5}, {4119, 3}};
    for (auto [w, h] : sizes) {
        const Bitmap source = RandomPicture(c.format, w, h, random, c.masks);
        // No sum is as low as -1 and none exceeds 765, so the ends of this list give an empty
        // object and a full one. The values 381 to 383 check neighbouring limits.
        for (std::int32_t threshold : {-1, 0, 200, 381, 382, 383, 600, 765, 766}) {
            Bitmap fast = Bitmap::White(w, h, PixelFormat::Mask1);
            Bitmap reference = Bitmap::White(w, h, PixelFormat::Mask1);
            const Result f = Detect(source, fast, threshold);
            const Result r = ReferenceDetect(source, reference, threshold);
            // Names the size and threshold in a failure, since one test runs through 90
            // combinations of them.
            const std::string where =
                std::to_string(w) + "x" + std::to_string(h) + " T=" + std::to_string(threshold);
            EXPECT_EQ(f.count, r.count) << where;
            EXPECT_EQ(f.first, r.first) << where;
            EXPECT_EQ(f.last, r.last) << where;
            EXPECT_EQ(f.bar, r.bar) << where;
            EXPECT_EQ(MaskPixels(fast), MaskPixels(reference)) << where;
        }
    }
}

// Masks are given for the 16-bit and 32-bit storages, with fields from 3 to 10 bits wide, so
// channels that are not plain bytes are compared with the reference too.
INSTANTIATE_TEST_SUITE_P(
    Formats, DetectAgreesWithReference,
    ::testing::Values(FormatCase{"Indexed1", PixelFormat::Indexed1, {}},
                      FormatCase{"Indexed4", PixelFormat::Indexed4, {}},
                      FormatCase{"Indexed8", PixelFormat::Indexed8, {}},
                      FormatCase{"Rgb555", PixelFormat::Rgb16, kRgb555Masks},
                      FormatCase{"Rgb565", PixelFormat::Rgb16, {0xF800, 0x07E0, 0x001F}},
                      FormatCase{"Rgb24", PixelFormat::Rgb24, {}},
                      FormatCase{"Rgb32ColourValue", PixelFormat::Rgb32, kColourValueMasks},
                      FormatCase{"Rgb32Bgr", PixelFormat::Rgb32, {0xFF0000, 0xFF00, 0xFF}},
                      FormatCase{"Rgb32TenBit", PixelFormat::Rgb32, {0x3FF00000, 0xFFC00, 0x3FF}},
                      FormatCase{"Rgb32Narrow", PixelFormat::Rgb32, {0xF0000000, 0x0F00, 0x0007}},
                      // A field that is not one run of bits spills into its neighbour.
                      FormatCase{"Rgb32Scattered", PixelFormat::Rgb32, {0x100FF, 0xFF00, 0xFE0000}},
                      FormatCase{"Mask1", PixelFormat::Mask1, {}}),
    [](const auto& info) { return info.param.name; });

// Pictures of several megapixels are classified in bands of rows at once.
TEST(DetectObject, LargePictureAgreesWithReference) {
    std::mt19937 random(13);
    const Bitmap source = RandomPicture(PixelFormat::Rgb24, 2101, 2003, random);
    Bitmap fast = WhiteMask(source);
    Bitmap reference = WhiteMask(source);
    const Result f = Detect(source, fast, 382);
    const Result r = ReferenceDetect(source, reference, 382);
    EXPECT_EQ(f.count, r.count);
    EXPECT_EQ(f.first, r.first);
    EXPECT_EQ(f.last, r.last);
    EXPECT_EQ(f.bar, r.bar);
    // Compared as a plain bool, so a mismatch does not print the two vectors of 2101 x 2003 =
    // 4,208,303 colours.
    EXPECT_TRUE(MaskPixels(fast) == MaskPixels(reference));
}

// The two pixels lie 700 rows apart. If they fall into different bands, each band sees just one,
// yet the second must still set the last row, because the order of finding runs over the whole
// picture.
TEST(DetectObject, LargePictureFindsRowsFarApart) {
    Bitmap source = WhitePicture(2101, 2003);
    source.SetPixel(2100, 1000, clBlack);
    source.SetPixel(7, 1700, clBlack);
    Bitmap mask = WhiteMask(source);
    const Result r = Detect(source, mask, 260);
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.first, 1000);
    EXPECT_EQ(r.last, 1700);
    EXPECT_EQ(mask.Pixel(2100, 1000), clBlack);
    EXPECT_EQ(mask.Pixel(7, 1700), clBlack);
    EXPECT_EQ(mask.Pixel(8, 1700), clWhite);
}

// Pixel reads back the same black and white from a 24-bit mask, so the comparison with the
// reference works unchanged.
TEST(DetectObject, MaskInAnotherStorageIsWrittenPixelByPixel) {
    std::mt19937 random(5);
    const Bitmap source = RandomPicture(PixelFormat::Rgb24, 19, 6, random);
    Bitmap fast = Bitmap::White(19, 6, PixelFormat::Rgb24);
    Bitmap reference = Bitmap::White(19, 6, PixelFormat::Rgb24);
    const Result f = Detect(source, fast, 380);
    const Result r = ReferenceDetect(source, reference, 380);
    EXPECT_EQ(f.count, r.count);
    EXPECT_EQ(MaskPixels(fast), MaskPixels(reference));
}

}  // namespace
}  // namespace wirolit
