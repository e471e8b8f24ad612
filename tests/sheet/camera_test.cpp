#include "sheet/camera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace wirolit;

namespace {

// A camera of `focal` px whose axis meets a 4000 x 3000 picture at its centre, `slantDeg` from
// straight down onto the sheet, `distanceM` from the point of the sheet it looks at.
Homography View(double focal, double slantDeg, double distanceM) {
    const double a = slantDeg * std::numbers::pi / 180;
    // The camera's axes in the sheet's frame: x along the sheet, y and z turned by the slant.
    const std::array<double, 3> rx{1, 0, 0}, ry{0, std::cos(a), std::sin(a)},
        rz{0, -std::sin(a), std::cos(a)};
    const std::array<double, 3> target{0.1, 0.15, 0};
    std::array<double, 3> centre{};
    for (std::size_t k = 0; k < 3; ++k) centre[k] = target[k] - distanceM * rz[k];
    const auto dot = [](const std::array<double, 3>& u, const std::array<double, 3>& v) {
        return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
    };
    // Sheet (x, y, 0) to the camera: R (p - C), projected by K.
    const double cx = 1999.5, cy = 1499.5;
    Homography h;
    const std::array<std::array<double, 3>, 3> rows{rx, ry, rz};
    for (std::size_t r = 0; r < 3; ++r) {
        const double t = -dot(rows[r], centre);
        h.m[3 * r] = rows[r][0];
        h.m[3 * r + 1] = rows[r][1];
        h.m[3 * r + 2] = t;
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const double w = h.m[6 + c];
        h.m[c] = focal * h.m[c] + cx * w;
        h.m[3 + c] = focal * h.m[3 + c] + cy * w;
    }
    return h;
}

CameraTags Tags(std::optional<double> focal35mm, std::optional<double> focalMm = {},
                std::optional<double> planeXPerUnit = {}, std::optional<double> planeUnitMm = {},
                std::optional<double> pixelXDimension = {}) {
    CameraTags tags;
    tags.focal35mm = focal35mm;
    tags.focalMm = focalMm;
    tags.planeXPerUnit = planeXPerUnit;
    tags.planeUnitMm = planeUnitMm;
    tags.pixelXDimension = pixelXDimension;
    return tags;
}

}  // namespace

TEST(FocalOfTags, TakesTheEquivalentOrTheFocalPlanesResolutionAndIgnoresAbsurdTags) {
    const double diagonal = 5000;  // of 4000 x 3000
    const struct {
        CameraTags tags;
        double focalPx;    // 0: none
        double ignoredMm;  // 0: none
    } cases[] = {
        {Tags(26), 26 / kFilmDiagonalMm * diagonal, 0},
        // 4.25 mm on a sensor of 1000 pixels a millimetre (25400 an inch), at full size.
        {Tags({}, 4.25, 25400, 25.4), 4250, 0},
        // The same resolution given for a picture twice as wide as this one.
        {Tags({}, 4.25, 2000, 1, 8000), 4250, 0},
        {Tags({}, 4.25), 0, 0},  // no sensor size: no focal length, nothing absurd
        {Tags(0), 0, 0},
        {Tags(10000), 0, 10000},
        {Tags({}, -4, 1000, 1), 0, -4},
        {Tags({}, 10000, 1000, 1), 0, 10000},
        // An absurd equivalent does not hide a good focal length.
        {Tags(0, 4.25, 1000, 1), 4250, 0},
    };
    for (const auto& c : cases) {
        std::optional<double> ignored;
        const std::optional<double> focal = FocalOfTags(c.tags, 4000, 3000, ignored);
        SCOPED_TRACE(::testing::Message() << c.focalPx << " " << c.ignoredMm);
        ASSERT_EQ(focal.has_value(), c.focalPx > 0);
        if (focal) {
            EXPECT_NEAR(*focal, c.focalPx, 1e-9 * c.focalPx);
        }
        const bool absurd = (c.tags.focal35mm && !(*c.tags.focal35mm >= kLeastFocal35mm &&
                                                   *c.tags.focal35mm <= kMostFocal35mm)) ||
                            c.ignoredMm != 0;
        ASSERT_EQ(ignored.has_value(), absurd);
        if (ignored) {
            EXPECT_EQ(*ignored, c.ignoredMm);
        }
    }
    EXPECT_NEAR(AssumedFocalPx(4000, 3000), 26 / kFilmDiagonalMm * diagonal, 1e-9);
}

TEST(FocalOfPlane, RecoversTheFocalLengthOfASlantedViewAndNoneSquareOn) {
    const PlanePoint centre{1999.5, 1499.5};
    for (const double focal : {2600.0, 3200.0, 4500.0}) {
        for (const double slant : {15.0, 25.0, 40.0}) {
            SCOPED_TRACE(::testing::Message() << focal << " px at " << slant << " deg");
            const Homography h = View(focal, slant, 0.45);
            const std::optional<double> found = FocalOfPlane(h, centre, 4000, 3000);
            ASSERT_TRUE(found);
            EXPECT_NEAR(*found, focal, 1e-6 * focal);
            EXPECT_NEAR(CameraHeightM(h, centre, focal),
                        0.45 * std::cos(slant * std::numbers::pi / 180), 1e-9);
        }
        // Straight down the plane says nothing of the focal length; the height follows the
        // focal length given.
        const Homography down = View(focal, 0, 0.4);
        EXPECT_FALSE(FocalOfPlane(down, centre, 4000, 3000));
        EXPECT_FALSE(FocalOfPlane(View(focal, 5, 0.4), centre, 4000, 3000));
        EXPECT_NEAR(CameraHeightM(down, centre, 2 * focal), 0.8, 1e-9);
    }
}
