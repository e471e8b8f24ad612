#include "sheet/working_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "detection/segmentation.h"
#include "support/random_picture.h"

using namespace wirolit;
using namespace wirolit::testing;

TEST(KeepWorkingArea, ClearsEveryPixelWhoseCentreLiesOutsideTheInsetArea) {
    // One millimetre a pixel, the working area's origin at pixel (10, 20).
    const SheetLayout& layout = LayoutOf(Paper::A4);
    SheetFit fit;
    fit.sheetToPicture.m = {1000, 0, 10, 0, 1000, 20, 0, 0, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    const auto width = static_cast<std::int32_t>(layout.workWidthMm) + 30;
    const auto height = static_cast<std::int32_t>(layout.workHeightMm) + 40;
    Bitmap mask(width, height, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) mask.SetPixel(x, y, clBlack);
    KeepWorkingArea(mask, fit, layout);
    const double inset = layout.bodyInsetMm;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double sx = x - 10.0;
            const double sy = y - 20.0;
            const bool inside = sx >= inset && sx <= layout.workWidthMm - inset && sy >= inset &&
                                sy <= layout.workHeightMm - inset;
            ASSERT_EQ(mask.Pixel(x, y) == clBlack, inside) << x << ", " << y;
        }
    }
}

TEST(KeepInside, FollowsASlantedViewOfTheRectangle) {
    Bitmap mask(200, 150, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < 150; ++y)
        for (std::int32_t x = 0; x < 200; ++x) mask.SetPixel(x, y, clBlack);
    SheetFit fit;
    fit.sheetToPicture.m = {900, 200, 30, -100, 700, 25, 0.8, 0.5, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    KeepInside(mask, fit, {0.0107, 0.0203}, {0.1193, 0.0997});
    int kept = 0;
    for (std::int32_t y = 0; y < 150; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            const PlanePoint s = fit.pictureToSheet.Map({double(x), double(y)});
            const bool inside = s.x >= 0.0107 && s.x <= 0.1193 && s.y >= 0.0203 && s.y <= 0.0997;
            ASSERT_EQ(mask.Pixel(x, y) == clBlack, inside) << x << ", " << y;
            kept += inside;
        }
    }
    EXPECT_GT(kept, 1000);
}

TEST(HistogramInside, CountsTheSumsOfThePixelsInTheSpansInEveryStorage) {
    SheetFit fit;
    fit.sheetToPicture.m = {900, 200, 30, -100, 700, 25, 0.8, 0.5, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    const RowSpans spans = SpansInside(fit, {0.0107, 0.0203}, {0.1193, 0.0997}, 200, 150);
    const std::optional<PixelBox> box = spans.Box();
    ASSERT_TRUE(box);
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        Bitmap picture(200, 150, format);
        std::uint32_t noise = 7;
        SumHistogram expected{};
        std::int32_t top = -1, bottom = -1, left = 200, right = 0;
        for (std::int32_t y = 0; y < 150; ++y) {
            for (std::int32_t x = 0; x < 200; ++x) {
                noise = noise * 1103515245u + 12345u;
                const ColourValue c = MakeColour(noise >> 24, (noise >> 16) & 0xFF, noise & 0xFF);
                picture.SetPixel(x, y, c);
                if (!spans.Covers(y, x, x + 1)) continue;
                ++expected[RedOf(c) + GreenOf(c) + BlueOf(c)];
                top = top < 0 ? y : top;
                bottom = y;
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
        }
        EXPECT_EQ(*box, (PixelBox{left, top, right - left, bottom - top + 1}));
        EXPECT_EQ(HistogramInside(GrayOf(picture), spans, *box), expected);
    }
    EXPECT_FALSE(SpansInside(fit, {5, 5}, {6, 6}, 200, 150).Box());
}

// The body in the spans is the one that the picture itself gives in their box with everything
// outside them cleared, for either tone, including spans that reach row 0 and column 0.
TEST(BodyInside, IsThePicturesOwnBodyInTheSpans) {
    std::mt19937 random(7);
    const Bitmap picture = RandomPicture(PixelFormat::Rgb24, 1500, 1400, random);
    SheetFit fit;
    fit.sheetToPicture.m = {9000, 2000, -30, -1000, 7000, -25, 0.8, 0.5, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    const RowSpans spans = SpansInside(fit, {0.0, 0.0}, {0.16, 0.17}, 1500, 1400);
    const std::optional<PixelBox> box = spans.Box();
    ASSERT_TRUE(box);
    ASSERT_EQ(box->x, 0);
    ASSERT_EQ(box->y, 0);
    const GrayPicture gray = GrayOf(picture);
    for (const BodyTone tone : {BodyTone::Dark, BodyTone::Light}) {
        BodyRule rule;
        rule.tone = tone;
        rule.threshold = 383;
        rule.region = box;
        MaskSink whole(rule);
        whole.Take(picture.Clone());
        DetectedBody expected = whole.Finish();
        KeepSpans(expected.mask, spans);
        const Bitmap mask = BodyInside(
            gray, spans,
            CandidateAreaOf(rule, picture.Width(), picture.Height(), Orientation::TopLeft), tone,
            383);
        std::int64_t count = 0;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            ASSERT_EQ(std::memcmp(mask.Row(y), expected.mask.Row(y), mask.Stride()), 0) << y;
            for (std::int32_t x = 0; x < picture.Width(); ++x) count += mask.Pixel(x, y) == clBlack;
        }
        EXPECT_GT(count, 100000);
    }
}
