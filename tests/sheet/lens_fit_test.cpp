#include "sheet/lens_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sheet/sheet_error.h"

using namespace wirolit;
using ::testing::HasSubstr;

namespace {

constexpr std::int32_t kWidth = 2400;
constexpr std::int32_t kHeight = 3000;
constexpr double kFocal = 2500;

// A slanted view of the A4 sheet filling most of a 2400 x 3000 picture.
Homography View() {
    Homography g;
    g.m = {9000, 900, 350, -700, 8800, 300, 0.6, 0.5, 1};
    return g;
}

// Every A4 marker's corners seen through `view` and then `lens`, each moved by `bend` (pixels,
// from its sheet position).
std::vector<DetectedMarker> Seen(const RadialLens& lens,
                                 const std::function<PlanePoint(PlanePoint)>& bend) {
    std::vector<DetectedMarker> seen;
    for (const SheetMarker& m : LayoutOf(Paper::A4).markers) {
        DetectedMarker d;
        d.id = m.id;
        for (std::size_t k = 0; k < 4; ++k) {
            const PlanePoint p = lens.Distort(View().Map(m.corners[k]));
            const PlanePoint off = bend(m.corners[k]);
            d.corners[k] = {p.x + off.x, p.y + off.y};
        }
        seen.push_back(d);
    }
    return seen;
}

PlanePoint Flat(PlanePoint) {
    return {0, 0};
}

// Blank paper: no outline to trace, the corners alone.
const GrayPicture& BlankPaper() {
    static const GrayPicture gray = GrayOf(Bitmap::White(kWidth, kHeight, PixelFormat::Rgb24));
    return gray;
}

}  // namespace

TEST(FitSheetWithLens, RecoversTheLensAndThePlaneFromTheCornersAlone) {
    for (const double k1 : {-0.08, -0.03, 0.04, 0.08}) {
        SCOPED_TRACE(k1);
        const RadialLens lens = CentredLens(kWidth, kHeight, kFocal, k1);
        const SheetFit fit =
            FitSheetWithLens(Seen(lens, Flat), LayoutOf(Paper::A4), BlankPaper(), kFocal);
        EXPECT_NEAR(fit.lens.k1, k1, 0.002);
        EXPECT_LT(fit.rmsPx, 0.01);
        EXPECT_GT(fit.rmsPxPlaneAlone, 0.3);
        for (const PlanePoint s : {PlanePoint{0.02, 0.03}, PlanePoint{0.15, 0.2}}) {
            const PlanePoint seen = lens.Distort(View().Map(s));
            const PlanePoint back = fit.ToSheet(seen);
            EXPECT_NEAR(back.x, s.x, 2e-6);
            EXPECT_NEAR(back.y, s.y, 2e-6);
        }
    }
}

TEST(FitSheetWithLens, KeepsThePlaneAloneThroughAStraightLensAndOutweighsAMisreadCorner) {
    const SheetFit straight = FitSheetWithLens(Seen(CentredLens(kWidth, kHeight, kFocal), Flat),
                                               LayoutOf(Paper::A4), BlankPaper(), kFocal);
    EXPECT_TRUE(straight.lens.Straight());
    EXPECT_EQ(straight.rmsPx, straight.rmsPxPlaneAlone);

    const RadialLens lens = CentredLens(kWidth, kHeight, kFocal, -0.06);
    std::vector<DetectedMarker> seen = Seen(lens, Flat);
    seen[3].corners[2].x += 6;
    const SheetFit fit = FitSheetWithLens(seen, LayoutOf(Paper::A4), BlankPaper(), kFocal);
    EXPECT_NEAR(fit.lens.k1, -0.06, 0.002);
    EXPECT_EQ(fit.droppedMarker, seen[3].id);
    EXPECT_LT(fit.rmsPx, 0.01);
}

TEST(FitSheetWithLens, ASheetThatIsNotFlatKeepsItsError) {
    // Bent: the far half of the page rises toward the camera, its corners pushed along x by up
    // to 30 px; a radial lens about the centre cannot take that up.
    const auto bent = [](PlanePoint s) {
        const double t = std::max(0.0, (s.y - 0.14) / 0.14);
        return PlanePoint{30 * t * t, 0};
    };
    try {
        FitSheetWithLens(Seen(CentredLens(kWidth, kHeight, kFocal, 0.05), bent),
                         LayoutOf(Paper::A4), BlankPaper(), kFocal);
        ADD_FAILURE() << "the fit was taken";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.Fault(), SheetFault::PoorFit);
        EXPECT_THAT(e.what(), HasSubstr("px off the sheet's plane (at most 2.00 px): the sheet "
                                        "does not lie flat"));
    }
}
