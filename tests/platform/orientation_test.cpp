/*
 * Checks the mapping between the pixels of a stored picture and the same picture turned upright,
 * for the eight orientation tags. OrientationFromTag turns the number into an orientation or
 * nothing, and PixelTurn combines that with the stored size to map pixels both ways. One test
 * fixes the direction of each turn by its corners, and another shows that the two mappings undo
 * each other.
 */
#include "platform/orientation.h"

#include <gtest/gtest.h>

namespace wirolit {
namespace {

// Where the stored corners of a 3 x 2 picture land in the upright picture, for each tag: the
// stored top-left, top-right and bottom-left pixels.
struct CornerCase {
    int tag;
    std::array<std::int64_t, 2> topLeft, topRight, bottomLeft;
};

TEST(PixelTurn, MovesTheStoredCornersWhereEachTagSays) {
    // Three corners are enough to tell the eight turns apart. For tag 6 a stored (x, y) lands at
    // (1 - y, x): the top-left goes to (1, 0), the top-right to (1, 2) and the bottom-left to (0,
    // 0).
    const CornerCase cases[] = {
        {1, {0, 0}, {2, 0}, {0, 1}}, {2, {2, 0}, {0, 0}, {2, 1}}, {3, {2, 1}, {0, 1}, {2, 0}},
        {4, {0, 1}, {2, 1}, {0, 0}}, {5, {0, 0}, {0, 2}, {1, 0}}, {6, {1, 0}, {1, 2}, {0, 0}},
        {7, {1, 2}, {1, 0}, {0, 2}}, {8, {0, 2}, {0, 0}, {1, 2}},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.tag);
        const PixelTurn turn(*OrientationFromTag(c.tag), 3, 2);
        EXPECT_EQ(turn.Upright(0, 0), c.topLeft);
        EXPECT_EQ(turn.Upright(2, 0), c.topRight);
        EXPECT_EQ(turn.Upright(0, 1), c.bottomLeft);
        const auto size = turn.UprightSize();
        // Tags 5 to 8 swap the sides, so 3 x 2 becomes 2 x 3.
        EXPECT_EQ(size, (c.tag >= 5 ? std::array<std::int32_t, 2>{2, 3}
                                    : std::array<std::int32_t, 2>{3, 2}));
    }
}

TEST(PixelTurn, StoredUndoesUprightForEveryPixelAndTag) {
    for (int tag = 1; tag <= 8; ++tag) {
        // Unequal sides make a forgotten swap of width and height show up as a pixel out of
        // bounds.
        const PixelTurn turn(*OrientationFromTag(tag), 5, 3);
        const auto [w, h] = turn.UprightSize();
        for (std::int64_t y = 0; y < 3; ++y) {
            for (std::int64_t x = 0; x < 5; ++x) {
                const auto [ux, uy] = turn.Upright(x, y);
                ASSERT_TRUE(ux >= 0 && uy >= 0 && ux < w && uy < h) << tag;
                EXPECT_EQ(turn.Stored(ux, uy), (std::array<std::int64_t, 2>{x, y})) << tag;
            }
        }
    }
}

TEST(OrientationFromTag, TakesOnlyTheEightTagValues) {
    EXPECT_FALSE(OrientationFromTag(0));
    EXPECT_FALSE(OrientationFromTag(9));
    EXPECT_FALSE(OrientationFromTag(-1));
    EXPECT_EQ(OrientationFromTag(6), Orientation::RightTop);
}

}  // namespace
}  // namespace wirolit
