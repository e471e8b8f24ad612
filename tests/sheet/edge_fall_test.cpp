#include "sheet/edge_fall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace wirolit;

namespace {

// A straight edge blurred by a Gaussian of `blur` pixels, as the pixels of a band reaching
// `inside` pixels into the body and `outside` out of it see it (pixels a tenth of a pixel wide,
// so that the sums stand for the integrals): the sum of f (1 - f) across it and the spread,
// twice the sum of x (f - [x < 0]), that its shares add to the moments.
struct Seen {
    double width = 0;
    double variance = 0;
};

Seen Band(double blur, double inside, double outside) {
    constexpr double kStep = 0.1;
    Seen seen;
    for (double x = -inside + kStep / 2; x < outside; x += kStep) {
        const double f = 0.5 * std::erfc(x / (blur * std::numbers::sqrt2));
        seen.width += f * (1 - f) * kStep;
        seen.variance += 2 * x * (f - (x < 0 ? 1 : 0)) * kStep;
    }
    return seen;
}

}  // namespace

TEST(FallWithin, GivesTheBlurAndTheSpreadItsBandHolds) {
    struct Case {
        double blur, inside, outside;
    };
    // A band far wider than the blur sees the whole fall; one of 3 pixels either side of a blur
    // of 2 a part of it, and a band off the half-way line more of one side than of the other.
    for (const Case& c : {Case{1.5, 12, 12}, Case{2, 3, 3}, Case{2, 2.6, 3.4}, Case{0.7, 3, 3}}) {
        SCOPED_TRACE(testing::Message() << c.blur << " " << c.inside << " " << c.outside);
        const Seen seen = Band(c.blur, c.inside, c.outside);
        const EdgeFall fall = FallWithin(seen.width, c.inside, c.outside);
        EXPECT_NEAR(fall.spread, c.blur, 0.01 * c.blur);
        EXPECT_NEAR(fall.variance, seen.variance, 0.01 * seen.variance);
    }
    // Truncated by the band, the spread is well short of the blur's variance.
    EXPECT_LT(FallWithin(Band(2, 3, 3).width, 3, 3).variance, 0.9 * 4);
    // An unblurred edge, or no band, spreads nothing.
    EXPECT_EQ(FallWithin(0, 3, 3).variance, 0);
    EXPECT_EQ(FallWithin(0.5, 0, 0).spread, 0);
}
