/*
 * Checks the strokes that AxisMarker gives for a pressed point, an axis kind and a slope, as plain
 * data without a window. One table compares pen and strokes exactly, including rounding and the
 * corner (0, 0). The other holds oblique lines whose ends are too large for an integer, which must
 * throw EInvalidOp.
 */
#include "axis/marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "axis/placement.h"
#include "platform/errors.h"

namespace wirolit {
namespace {

// The view of a 640 x 480 picture.
constexpr std::int32_t kWidth = 517;
// 517 * 480 / 640 is 387.75, which rounds to 388.
constexpr std::int32_t kHeight = 388;

TEST(AxisMarker, StrokesOfEachKind) {
    struct Case {
        std::string what;
        TAxisKind kind;
        std::int32_t x, y;
        double slope;
        std::vector<Stroke> strokes;
    };
    // An oblique stroke starts where the line crosses row 0 and ends at the right edge for a
    // positive slope, at column 0 for a negative one. Slope 1 through (100, 50) has the intercept
    // -50, so it crosses row 0 at 50 and reaches row 467 at column 517; ends below the view are
    // not cut here.
    const std::vector<Case> cases = {
        {"cross", akPerpendicular, 100, 50, 0, {{{90, 50}, {110, 50}}, {{100, 40}, {100, 60}}}},
        {"vertical", akVertical, 100, 50, 0, {{{100, 0}, {100, 388}}}},
        {"horizontal", akHorizontal, 100, 50, 0, {{{0, 50}, {517, 50}}}},
        {"descending to the right", akOblique, 100, 50, 1, {{{50, 0}, {517, 467}}}},
        {"rising to the right", akOblique, 100, 50, -1, {{{150, 0}, {0, 150}}}},
        {"x0 = 2.5 rounds down to even", akOblique, 3, 1, 2, {{{2, 0}, {517, 1029}}}},
        {"x0 = 3.5 rounds up to even", akOblique, 4, 1, 2, {{{4, 0}, {517, 1027}}}},
        {"slope 0", akOblique, 100, 50, 0, {}},
        {"slope -0", akOblique, 100, 50, -0.0, {}},
        // The fields as a reset leaves them, when detection redraws before any press.
        {"cross at the corner",
         akPerpendicular,
         0,
         0,
         0,
         {{{-10, 0}, {10, 0}}, {{0, -10}, {0, 10}}}},
        {"left edge", akVertical, 0, 0, 0, {{{0, 0}, {0, 388}}}},
        {"top edge", akHorizontal, 0, 0, 0, {{{0, 0}, {517, 0}}}},
        {"oblique at the corner", akOblique, 0, 0, 0, {}},
        // At 90 degrees the slope is about -3.7e19: only a line ending on column 0 can be drawn.
        {"right angle on column 0", akOblique, 0, 50, ObliqueSlope(90), {{{0, 0}, {0, 50}}}},
        // At 180 degrees the slope is about 5.4e-20: only row 0 gives a crossing of row 0.
        {"straight angle on row 0", akOblique, 100, 0, ObliqueSlope(180), {{{100, 0}, {517, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawing drawing = AxisMarker(c.kind, c.x, c.y, c.slope, kWidth, kHeight);
        EXPECT_EQ(drawing.pen, (Pen{clLime, 2}));
        EXPECT_EQ(drawing.strokes, c.strokes);
    }
}

TEST(AxisMarker, LineEndsBeyondTheIntegerRangeAreInvalid) {
    struct Case {
        std::string what;
        std::int32_t x, y;
        double slope;
    };
    // At 90 degrees, 100 columns times 3.7e19 is far beyond 2^63, about 9.2e18. At 180 degrees a
    // single row off is enough: 1 / 5.4e-20 is about 1.9e19.
    for (const Case& c : {Case{"right angle off column 0", 100, 50, ObliqueSlope(90)},
                          Case{"right angle at the right edge", 517, 50, ObliqueSlope(90)},
                          Case{"straight angle off row 0", 100, 50, ObliqueSlope(180)},
                          Case{"straight angle at the left edge", 0, 1, ObliqueSlope(180)}}) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(AxisMarker(akOblique, c.x, c.y, c.slope, kWidth, kHeight), EInvalidOp);
    }
}

}  // namespace
}  // namespace wirolit
