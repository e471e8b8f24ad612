/*
 * Checks where DetectionRowLines draws its two horizontal lines once a first and a last picture
 * row are scaled to the view. ScaleFor turns a picture height into the scale, and the tests
 * compare the returned strokes and pen with positions worked out by hand.
 */
#include "detection/overlay.h"

#include <gtest/gtest.h>

#include "platform/extended.h"

namespace wirolit {
namespace {

double ScaleFor(std::int32_t height) {
    return StoreDouble(Divide(388, height));
}

struct LineCase {
    std::int32_t pictureHeight;
    std::int32_t first, last;
    std::int64_t y1, y2;
};

class DetectionRowLinesAt : public ::testing::TestWithParam<LineCase> {};

TEST_P(DetectionRowLinesAt, RowsScaledAndRoundedToEven) {
    const LineCase& c = GetParam();
    const Drawing d = DetectionRowLines(c.first, c.last, ScaleFor(c.pictureHeight), 300);
    ASSERT_EQ(d.strokes.size(), 2u);
    EXPECT_EQ(d.strokes[0].from.y, c.y1);
    EXPECT_EQ(d.strokes[0].to.y, c.y1);
    EXPECT_EQ(d.strokes[1].from.y, c.y2);
    EXPECT_EQ(d.strokes[1].to.y, c.y2);
}

// Height 776 gives scale 0.5, which puts rows on ties: 3 and 5 become 1.5 and 2.5 and both round
// to 2, while 7 becomes 3.5 and rounds to 4.
INSTANTIATE_TEST_SUITE_P(Cases, DetectionRowLinesAt,
                         ::testing::Values(LineCase{388, 17, 301, 17, 301},
                                           LineCase{97, 10, 50, 40, 200}, LineCase{776, 3, 5, 2, 2},
                                           LineCase{776, 7, 0, 4, 0}, LineCase{480, 0, 0, 0, 0},
                                           LineCase{480, 3, 479, 2, 387}));

TEST(DetectionRowLines, RedTwoPixelLinesAcrossTheWholeView) {
    const Drawing d = DetectionRowLines(100, 200, ScaleFor(480), 517);
    EXPECT_EQ(d.pen, (Pen{clRed, 2}));
    ASSERT_EQ(d.strokes.size(), 2u);
    EXPECT_EQ(d.strokes[0], (Stroke{{0, 81}, {517, 81}}));
    EXPECT_EQ(d.strokes[1], (Stroke{{0, 162}, {517, 162}}));
}

}  // namespace
}  // namespace wirolit
