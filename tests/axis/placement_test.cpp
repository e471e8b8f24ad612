#include "axis/placement.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/errors.h"

namespace wirolit {
namespace {

TEST(ObliqueAxis, SlopeAndInterceptOfTheUsualAngles) {
    struct Case {
        Extended angle;
        double slope;
        double intercept;  // at the press (100, 50)
    };
    for (const Case c : {Case{45, 1, -50}, Case{-45, -1, 150}, Case{0, 0, 50}}) {
        SCOPED_TRACE(static_cast<double>(c.angle));
        const double slope = ObliqueSlope(c.angle);
        EXPECT_EQ(slope, c.slope);
        EXPECT_EQ(ObliqueIntercept(100, 50, slope), c.intercept);
    }
}

TEST(ObliqueAxis, RightAngleGivesAHugeSlope) {
    // pi/2 is not an extended value, so its tangent is finite, of the order of 2^64.
    EXPECT_GE(std::fabs(ObliqueSlope(90)), 1e19);
}

TEST(ObliqueAxis, InterceptIsFormedAtExtendedPrecision) {
    // 30 degrees: the slope is the double nearest 1/sqrt(3). At (517, 300) the intercept is the
    // double nearest 300 - 517 k; forming 517 k as a double first would give 1.5099108289634842.
    const double slope = ObliqueSlope(30);
    EXPECT_EQ(slope, 0.57735026918962573);
    EXPECT_EQ(ObliqueIntercept(517, 300, slope), 1.509910828963497);
}

TEST(ObliqueAxis, AngleBeyondTheTangentRangeIsInvalid) {
    // 6e20 degrees is about 1.05e19 radians, past 2^63.
    EXPECT_THROW(ObliqueSlope(6e20L), EInvalidOp);
    EXPECT_THROW(ObliqueSlope(-6e20L), EInvalidOp);
    EXPECT_NO_THROW(ObliqueSlope(5e20L));
}

}  // namespace
}  // namespace wirolit
