/*
 * Tests the sheet-to-picture map and its fit to marker corners. Most cases choose a known map,
 * push the layout's marker corners through it to get ideal detections, disturb them or not, and
 * compare what FitSheet recovers with the map they started from. The refusals go through FaultOf,
 * which turns the thrown SheetError into a fault and its text. Sheet points are in metres and
 * picture points in pixels, so tolerances differ widely between the two directions.
 */
#include "sheet/homography.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "sheet/sheet_error.h"

using namespace wirolit;
using ::testing::HasSubstr;

namespace {

// A slanted view of the A4 sheet: about 8 pixels a millimetre, the far edge smaller.
Homography SlantedView() {
    Homography g;
    // The entries run row by row, the last row giving the divisor w. Sheet point (0.05, 0.12) has
    // w = 0.025 + 0.096 + 1 = 1.121 and lands at (2044 / 1.121, 1995 / 1.121), about (1823.4,
    // 1779.7).
    g.m = {8000, 1200, 1500, -900, 7000, 1200, 0.5, 0.8, 1};
    return g;
}

std::vector<DetectedMarker> SeenThrough(const Homography& sheetToPicture,
                                        const std::vector<int>& ids,
                                        const SheetLayout& layout = LayoutOf(Paper::A4)) {
    std::vector<DetectedMarker> seen;
    for (int id : ids) {
        DetectedMarker d;
        d.id = id;
        const SheetMarker* m = layout.FindMarker(id);
        // Each id must be on `layout`, since the marker found is dereferenced at once.
        for (std::size_t k = 0; k < 4; ++k) d.corners[k] = sheetToPicture.Map(m->corners[k]);
        seen.push_back(d);
    }
    return seen;
}

// In id order, so that in a list seen through all of them the index equals the id; seen[6] below
// counts on it.
const std::vector<int> kAllA4{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

SheetFault FaultOf(const std::vector<DetectedMarker>& markers, std::int32_t w, std::int32_t h,
                   std::string* text = nullptr) {
    try {
        FitSheet(markers, LayoutOf(Paper::A4), w, h);
    } catch (const SheetError& e) {
        if (text) *text = e.what();
        return e.Fault();
    }
    // The failure recorded here fails the test even where the caller expects PoorFit, the value
    // returned only to give the function a result.
    ADD_FAILURE() << "the fit was taken";
    return SheetFault::PoorFit;
}

}  // namespace

TEST(Homography, MapsAndInvertsAndScalesAreas) {
    const Homography g = SlantedView();
    const Homography h = g.Inverse();
    const PlanePoint p{0.05, 0.12};
    const PlanePoint back = h.Map(g.Map(p));
    EXPECT_NEAR(back.x, p.x, 1e-15);
    EXPECT_NEAR(back.y, p.y, 1e-15);
    // The area scale against a small square's image.
    const double e = 1e-6;
    const PlanePoint a = g.Map(p), b = g.Map({p.x + e, p.y}), c = g.Map({p.x, p.y + e});
    // Twice the signed area of the triangle a, b, c, which is the area of the tiny square's image.
    // Divided by e * e it gives square pixels per square metre. A finite step only approximates
    // the scale at p, hence the relative tolerance of 1e-5.
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_NEAR(g.AreaScale(p), cross / (e * e), 1e-5 * std::abs(cross / (e * e)));
}

TEST(FitSheet, RecoversAnExactViewFromAnyThreeMarkersOrMore) {
    const Homography g = SlantedView();
    for (const std::vector<int>& ids :
         {kAllA4, std::vector<int>{0, 5, 7}, std::vector<int>{2, 6, 8, 9}}) {
        const SheetFit fit = FitSheet(SeenThrough(g, ids), LayoutOf(Paper::A4), 4000, 3000);
        EXPECT_LT(fit.rmsPx, 1e-6);
        EXPECT_EQ(fit.markersUsed, static_cast<int>(ids.size()));
        EXPECT_FALSE(fit.droppedMarker);
        for (const PlanePoint p :
             {PlanePoint{0, 0}, PlanePoint{0.13, 0.2}, PlanePoint{-0.02, 0.25}}) {
            const PlanePoint seen = fit.sheetToPicture.Map(p);
            const PlanePoint expected = g.Map(p);
            EXPECT_NEAR(seen.x, expected.x, 1e-6);
            EXPECT_NEAR(seen.y, expected.y, 1e-6);
            // At about 8000 pixels a metre, 1e-6 of a pixel is about 1e-10 of a metre, so both
            // directions are held to much the same precision.
            const PlanePoint back = fit.pictureToSheet.Map(expected);
            EXPECT_NEAR(back.x, p.x, 1e-10);
            EXPECT_NEAR(back.y, p.y, 1e-10);
        }
    }
}

TEST(FitSheet, GivesThePixelSizesAtTheWorkingAreasCorners) {
    const Homography g = SlantedView();
    const SheetFit fit = FitSheet(SeenThrough(g, kAllA4), LayoutOf(Paper::A4), 4000, 3000);
    double least = INFINITY, most = 0;
    for (const PlanePoint& corner : LayoutOf(Paper::A4).WorkingArea()) {
        // The area scale is the determinant over w cubed and w is linear over the sheet, so the
        // extremes fall on corners. At sheet point (0, 0) it is about 4.38e7, which makes a pixel
        // about 0.151 mm wide.
        const double size = 1 / std::sqrt(g.AreaScale(corner));
        least = std::min(least, size);
        most = std::max(most, size);
    }
    EXPECT_NEAR(fit.pixelSizeMinM, least, 1e-9 * least);
    EXPECT_NEAR(fit.pixelSizeMaxM, most, 1e-9 * most);
    EXPECT_GT(fit.pixelSizeMaxM, 1.3 * fit.pixelSizeMinM);
}

TEST(FitSheet, LeavesOutTheMarkerOfOneMisplacedCorner) {
    const Homography g = SlantedView();
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 0.2);
    std::vector<DetectedMarker> seen = SeenThrough(g, kAllA4);
    for (DetectedMarker& d : seen)
        for (PlanePoint& p : d.corners) p = {p.x + noise(random), p.y + noise(random)};
    // 12 pixels stand far above the noise of 0.2 per coordinate. One bad corner costs the whole
    // marker: nine remain in use, not nine and three quarters.
    seen[6].corners[2].x += 12;
    const SheetFit fit = FitSheet(seen, LayoutOf(Paper::A4), 4000, 3000);
    EXPECT_EQ(fit.droppedMarker, 6);
    EXPECT_EQ(fit.markersUsed, 9);
    EXPECT_LT(fit.rmsPx, 0.4);
    const PlanePoint far = fit.sheetToPicture.Map({0.13, 0.22});
    EXPECT_NEAR(far.x, g.Map({0.13, 0.22}).x, 0.5);
    EXPECT_NEAR(far.y, g.Map({0.13, 0.22}).y, 0.5);

    // Noise alone takes no marker out.
    seen[6].corners[2].x -= 12;
    EXPECT_FALSE(FitSheet(seen, LayoutOf(Paper::A4), 4000, 3000).droppedMarker);
}

TEST(FitSheet, RefusesTooFewMarkersAndMarkersOnOneLine) {
    const Homography g = SlantedView();
    std::string text;
    EXPECT_EQ(FaultOf(SeenThrough(g, {3, 5}), 4000, 3000, &text), SheetFault::TooFewMarkers);
    EXPECT_THAT(text, HasSubstr("Only 2 markers"));
    // Four markers are enough by number; it is their lying in one row that gets them refused.
    EXPECT_EQ(FaultOf(SeenThrough(g, {0, 1, 2, 3}), 4000, 3000), SheetFault::MarkersOnOneLine);
    EXPECT_EQ(FaultOf(SeenThrough(g, {3, 4, 5, 6}), 4000, 3000), SheetFault::MarkersOnOneLine);
    EXPECT_EQ(FaultOf(SeenThrough(g, {10, 11, 15}, LayoutOf(Paper::Letter)), 4000, 3000),
              SheetFault::OtherPaper);
}

TEST(FitSheet, RefusesAPlaneWhoseHorizonCrossesThePicture) {
    // The picture to sheet map sends the column x = 2500 to infinity; the markers all lie left
    // of it, so their corners fit exactly.
    Homography pictureToSheet;
    // Here w = 1 - x / 2500. Picture point (500, 400) maps to sheet point (0, 0), and w falls to
    // 0.04 at x = 2400 and to -0.6 at x = 4000, so only the wider picture contains the change of
    // sign.
    pictureToSheet.m = {1e-4, 0, -0.05, 0, 1e-4, -0.04, -1.0 / 2500, 0, 1};
    const Homography g = pictureToSheet.Inverse();
    const std::vector<DetectedMarker> seen = SeenThrough(g, kAllA4);
    for (const DetectedMarker& d : seen)
        for (const PlanePoint& p : d.corners) ASSERT_LT(p.x, 2500);
    std::string text;
    EXPECT_EQ(FaultOf(seen, 4000, 3000, &text), SheetFault::HorizonInPicture);
    EXPECT_THAT(text, HasSubstr("horizon"));
    // The same view in a picture that ends before the horizon is measured.
    EXPECT_LT(FitSheet(seen, LayoutOf(Paper::A4), 2400, 3000).rmsPx, 1e-6);
}

TEST(FitSheet, RefusesCornersThatLieOffOnePlane) {
    const Homography g = SlantedView();
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0, 4);
    std::vector<DetectedMarker> seen = SeenThrough(g, kAllA4);
    for (DetectedMarker& d : seen)
        for (PlanePoint& p : d.corners) p = {p.x + noise(random), p.y + noise(random)};
    std::string text;
    EXPECT_EQ(FaultOf(seen, 4000, 3000, &text), SheetFault::PoorFit);
    EXPECT_THAT(text, HasSubstr("px off the sheet's plane (at most 2.00 px)"));
}
