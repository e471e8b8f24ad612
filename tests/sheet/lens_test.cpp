/*
 * Checks the radial lens by properties of the map itself, so no reference picture is needed:
 * distorting undoes undistorting, a lens without coefficients changes nothing, and the reach ends
 * where the distorted radius stops growing.
 */
#include "sheet/lens.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wirolit;

TEST(RadialLens, UndistortInvertsDistortAcrossAPhotoForEveryLensInUse) {
    // Barrel and pincushion of phones' main cameras, over a 4000 x 3000 photo at f = 3200 px.
    const struct {
        double k1, k2;
    } lenses[] = {{-0.08, 0}, {0.08, 0}, {-0.08, 0.02}, {0.05, -0.03}, {-0.2, 0.05}, {0.003, 0}};
    for (const auto& [k1, k2] : lenses) {
        SCOPED_TRACE(::testing::Message() << "k1 " << k1 << " k2 " << k2);
        const RadialLens lens = CentredLens(4000, 3000, 3200, k1, k2);
        // The steps are exact in binary and end on 3999.5 and 2999.5, the outer edges of the last
        // pixels.
        for (double x = -0.5; x <= 4000; x += 250) {
            for (double y = -0.5; y <= 3000; y += 250) {
                const PlanePoint pinHole = lens.Undistort({x, y});
                const PlanePoint seen = lens.Distort(pinHole);
                EXPECT_NEAR(seen.x, x, 1e-9);
                EXPECT_NEAR(seen.y, y, 1e-9);
            }
        }
        // The corner moves outward with pincushion (k1 > 0), inward with barrel.
        const PlanePoint corner = lens.Distort({-0.5, -0.5});
        // The two arguments are corner.x < -0.5 and k1 > 0, which must agree.
        EXPECT_EQ(corner.x<-0.5, k1> 0);
    }
}

TEST(RadialLens, AStraightLensIsTheIdentityExactly) {
    const RadialLens lens = CentredLens(4000, 3000, 3200);
    EXPECT_TRUE(lens.Straight());
    const PlanePoint p{1234.56789, 0.1};
    EXPECT_EQ(lens.Distort(p).x, p.x);
    EXPECT_EQ(lens.Undistort(p).y, p.y);
    EXPECT_TRUE(std::isinf(lens.Reach()));
}

TEST(RadialLens, ReachIsWhereTheMapTurnsBackAndRescalingKeepsTheMap) {
    // 1 + 3 k1 u^2 = 0 at u = 1 / sqrt(0.6) for k1 = -0.2.
    const RadialLens barrel = CentredLens(4000, 3000, 1000, -0.2);
    EXPECT_NEAR(barrel.Reach(), 1000 / std::sqrt(0.6), 1e-9);
    // At u^2 = 1 / 0.6 the factor 1 + k1 u^2 is 2/3, so a radius of about 1291 px is seen at 860.7
    // px.
    EXPECT_NEAR(barrel.SeenReach(), barrel.Reach() * (1 - 0.2 / 0.6), 1e-9);
    EXPECT_TRUE(std::isinf(CentredLens(4000, 3000, 1000, 0.08).Reach()));
    const RadialLens lens = CentredLens(4000, 3000, 3200, -0.07, 0.01);
    // With u measured by 2600 instead of 3200, the same map needs k1 times (2600 / 3200)^2, about
    // -0.046.
    const RadialLens same = lens.Rescaled(2600);
    for (const PlanePoint p : {PlanePoint{0, 0}, PlanePoint{3999, 10}, PlanePoint{2500, 2999}}) {
        EXPECT_NEAR(same.Distort(p).x, lens.Distort(p).x, 1e-9);
        EXPECT_NEAR(same.Distort(p).y, lens.Distort(p).y, 1e-9);
    }
}
