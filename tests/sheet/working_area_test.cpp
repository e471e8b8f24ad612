/*
 * Checks which pixels of a one-bit mask survive clipping to a sheet rectangle seen through a fit.
 * Both tests blacken the whole mask, clip it, then compare each pixel with an expectation worked
 * out in sheet coordinates, edges counted as inside. The first uses plain scale and offset, the
 * second a perspective view.
 */
#include "sheet/working_area.h"

#include <gtest/gtest.h>

using namespace wirolit;

TEST(KeepWorkingArea, ClearsEveryPixelWhoseCentreLiesOutsideTheInsetArea) {
    // One millimetre a pixel, the working area's origin at pixel (10, 20).
    const SheetLayout& layout = LayoutOf(Paper::A4);
    SheetFit fit;
    fit.sheetToPicture.m = {1000, 0, 10, 0, 1000, 20, 0, 0, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    // The offset takes 10 of the 30 extra columns and 20 of the 40 extra rows, so cleared pixels
    // are tested on all four sides.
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
    // The last row makes the divisor vary: corner (0.0107, 0.0203) maps to (43.69, 38.14) /
    // 1.0187, about pixel (42.9, 37.4).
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
    // Without this, a rectangle covering no pixels would pass the loop vacuously.
    EXPECT_GT(kept, 1000);
}
