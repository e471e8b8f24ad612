/*
 * Checks the arithmetic on pixel boxes, which are given as left, top, width and height. Clip and
 * BlackBox return an optional box, with nothing standing for an empty result, while UprightBox and
 * StoredBox carry empty boxes through a turn and back. The expected values are worked out by hand,
 * mostly at edges, where an error of one would show.
 */
#include "platform/pixel_box.h"

#include <gtest/gtest.h>

namespace wirolit {
namespace {

TEST(Clip, KeepsThePartInsideAndNothingOfARectangleOutside) {
    const PixelBox picture{1, 1, 9, 7};
    // Columns -5..2 and rows 3..102 meet columns 1..9 and rows 1..7 in columns 1..2 and rows 3..7.
    EXPECT_EQ(Clip(-5, 3, 8, 100, picture), (PixelBox{1, 3, 2, 5}));
    EXPECT_EQ(Clip(2, 2, 3, 3, picture), (PixelBox{2, 2, 3, 3}));
    // Column 10 is the first one past the right edge.
    EXPECT_FALSE(Clip(10, 1, 5, 5, picture));
    EXPECT_FALSE(Clip(0, 0, 1, 1, picture));
    // The sizes are 64-bit because a width of twice INT32_MAX does not fit in 32 bits.
    EXPECT_EQ(Clip(INT32_MIN, INT32_MIN, std::int64_t{INT32_MAX} * 2, std::int64_t{INT32_MAX} * 2,
                   picture),
              picture);
}

TEST(TouchesBorder, IsAnyEdgeRowOrColumnOfTheBounds) {
    const PixelBox bounds{1, 1, 9, 7};  // columns 1..9, rows 1..7
    // Columns 2..8 and rows 2..6 leave one free pixel on each side.
    EXPECT_FALSE(TouchesBorder({2, 2, 7, 5}, bounds));
    EXPECT_TRUE(TouchesBorder({1, 3, 2, 2}, bounds));
    EXPECT_TRUE(TouchesBorder({3, 3, 7, 2}, bounds));
    EXPECT_TRUE(TouchesBorder({3, 1, 1, 1}, bounds));
    EXPECT_TRUE(TouchesBorder({3, 3, 1, 5}, bounds));
}

TEST(UprightBox, CarriesEdgeAndEmptyBoxesAndComesBack) {
    // A stored 10 x 6 picture: the first column, a box across the bottom right corner, and an
    // empty box between columns 4 and 5.
    const PixelBox firstColumn{0, 0, 1, 6};
    const PixelBox corner{7, 4, 3, 2};
    const PixelBox empty{5, 2, 0, 3};
    struct Case {
        int tag;
        PixelBox firstColumn, corner, empty;
    };
    // Boxes turn by their edges, not by their last pixels, which is what keeps an empty box in
    // place. Under tag 3 the top of the empty box becomes 6 - 2 - 3 = 1 and its left 10 - 5 - 0 =
    // 5.
    const Case cases[] = {
        {1, {0, 0, 1, 6}, {7, 4, 3, 2}, {5, 2, 0, 3}},
        {2, {9, 0, 1, 6}, {0, 4, 3, 2}, {5, 2, 0, 3}},
        {3, {9, 0, 1, 6}, {0, 0, 3, 2}, {5, 1, 0, 3}},
        {4, {0, 0, 1, 6}, {7, 0, 3, 2}, {5, 1, 0, 3}},
        {5, {0, 0, 6, 1}, {4, 7, 2, 3}, {2, 5, 3, 0}},
        {6, {0, 0, 6, 1}, {0, 7, 2, 3}, {1, 5, 3, 0}},
        {7, {0, 9, 6, 1}, {0, 0, 2, 3}, {1, 5, 3, 0}},
        {8, {0, 9, 6, 1}, {4, 0, 2, 3}, {2, 5, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const PixelTurn turn(*OrientationFromTag(c.tag), 10, 6);
        EXPECT_EQ(UprightBox(firstColumn, turn), c.firstColumn);
        EXPECT_EQ(UprightBox(corner, turn), c.corner);
        EXPECT_EQ(UprightBox(empty, turn), c.empty);
        for (const PixelBox& box : {firstColumn, corner, empty})
            EXPECT_EQ(StoredBox(UprightBox(box, turn), turn), box);
    }
}

TEST(BlackBox, BoundsTheBlackPixelsOfAMask) {
    // A row of 130 columns spans three 64-bit words; the black pixels fall in the first, second
    // and third.
    Bitmap mask = Bitmap::White(130, 6, PixelFormat::Mask1);
    EXPECT_FALSE(BlackBox(mask));
    mask.SetPixel(70, 2, clBlack);
    EXPECT_EQ(BlackBox(mask), (PixelBox{70, 2, 1, 1}));
    mask.SetPixel(3, 4, clBlack);
    mask.SetPixel(129, 5, clBlack);
    // Columns 3..129 and rows 2..5.
    EXPECT_EQ(BlackBox(mask), (PixelBox{3, 2, 127, 4}));
}

TEST(Union, HoldsBothBoxes) {
    // The gap between the boxes is included: columns 1..5 and rows 0..2.
    EXPECT_EQ(Union({1, 1, 2, 2}, {5, 0, 1, 1}), (PixelBox{1, 0, 5, 3}));
}

}  // namespace
}  // namespace wirolit
