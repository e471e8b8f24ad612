/*
 * Checks the way from a picture to the markers of one sheet. Tags are drawn from the AprilTag
 * library's own codes at chosen pixels, so the true corners are known and DetectMarkers has to
 * find them there. Sorting and the choice of error go by ID, so their tests pass bare IDs without
 * a picture.
 */
#include "sheet/markers.h"

#include <apriltag.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tag36h11.h>

#include <algorithm>
#include <cmath>

#include "sheet/sheet_error.h"

using namespace wirolit;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;

namespace {

// Draws tag `id` upright with cells of `cell` pixels into `picture`, its black square's top-left
// pixel at (left, top); `mirrored` draws it as seen in a mirror.
void DrawTag(Bitmap& picture, int id, int left, int top, int cell, bool mirrored = false) {
    apriltag_family_t* family = tag36h11_create();
    const int cells = family->width_at_border;
    std::vector<bool> white(static_cast<std::size_t>(cells * cells), false);
    for (std::uint32_t i = 0; i < family->nbits; ++i) {
        // The first data bit is the highest of the `nbits`, and a set bit means a white cell.
        // Cells without a data bit, such as the border, stay black. `id` must be an index into the
        // family's codes.
        if ((family->codes[id] >> (family->nbits - 1 - i)) & 1)
            white[family->bit_y[i] * static_cast<std::uint32_t>(cells) + family->bit_x[i]] = true;
    }
    tag36h11_destroy(family);
    for (int y = 0; y < cells * cell; ++y) {
        for (int x = 0; x < cells * cell; ++x) {
            // With cells of 20 pixels, x = 45 lies in cell 2, or in cell 8 - 1 - 2 = 5 when
            // mirrored. White cells are left undrawn, so the picture must be white beforehand.
            const int cx = mirrored ? cells - 1 - x / cell : x / cell;
            if (!white[static_cast<std::size_t>(y / cell * cells + cx)])
                picture.SetPixel(left + x, top + y, clBlack);
        }
    }
}

// Tag `id` alone on white, with a margin of (left, top) around it.
Bitmap TagPicture(int id, int left, int top, int cell, bool mirrored = false) {
    // Must equal the family's width_at_border, or the margins come out uneven. Margins of 40 and
    // 30 with cells of 20 give 240 x 220 pixels.
    constexpr int kCells = 8;
    Bitmap picture =
        Bitmap::White(left * 2 + kCells * cell, top * 2 + kCells * cell, PixelFormat::Rgb24);
    DrawTag(picture, id, left, top, cell, mirrored);
    return picture;
}

DetectedMarker Marker(int id) {
    DetectedMarker m;
    m.id = id;
    return m;
}

// Returns the message for the caller to match. If nothing is thrown, the test is marked as failed
// and the text is empty.
std::string ErrorOf(const std::vector<DetectedMarker>& found, Paper paper, SheetFault fault) {
    try {
        SheetMarkersOrError(found, paper);
    } catch (const SheetError& e) {
        EXPECT_EQ(e.Fault(), fault);
        return e.what();
    }
    ADD_FAILURE() << "no error";
    return "";
}

}  // namespace

TEST(DetectMarkers, FindsTheTagWithItsCornersOnThePixelEdgesInTheLibrarysOrder) {
    // The black square covers pixels 40 .. 199 across and 30 .. 189 down: its edges lie half a
    // pixel outside those centres.
    const std::vector<DetectedMarker> found = DetectMarkers(TagPicture(7, 40, 30, 20));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, 7);
    EXPECT_EQ(found[0].correctedBits, 0);
    // The order is bottom left, bottom right, top right, top left, with y pointing down;
    // corners[3] is therefore the top left.
    const std::array<PlanePoint, 4> expected{PlanePoint{39.5, 189.5}, PlanePoint{199.5, 189.5},
                                             PlanePoint{199.5, 29.5}, PlanePoint{39.5, 29.5}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(found[0].corners[k].x, expected[k].x, 0.25) << k;
        EXPECT_NEAR(found[0].corners[k].y, expected[k].y, 0.25) << k;
    }
}

TEST(DetectMarkers, FindsNothingInABlankPictureOrAMirroredPrint) {
    EXPECT_TRUE(DetectMarkers(Bitmap::White(300, 200, PixelFormat::Rgb24)).empty());
    EXPECT_TRUE(DetectMarkers(Bitmap()).empty());
    EXPECT_TRUE(DetectMarkers(TagPicture(3, 40, 40, 12, true)).empty());
}

TEST(DetectMarkers, FindsEachMarkerOfALargePictureOnceWhereverItLies) {
    // Searched in overlapping parts on several cores: markers across the middle lines and at the
    // centre lie in two or four of them; two markers of one ID far apart are both seen.
    Bitmap picture = Bitmap::White(2800, 1800, PixelFormat::Rgb24);
    // A tag is 8 * 14 = 112 pixels wide and the middle lines are x = 1400 and y = 900. Marker 1
    // spans 1340 to 1451 and crosses the first, marker 2 spans 840 to 951 down and crosses the
    // second, and marker 3 crosses both.
    const std::vector<std::array<int, 3>> placed{{1, 1340, 200},  {2, 200, 840}, {3, 1340, 840},
                                                 {4, 2400, 1500}, {5, 150, 100}, {5, 2450, 150}};
    for (const auto& [id, left, top] : placed) DrawTag(picture, id, left, top, 14);
    const std::vector<DetectedMarker> found = DetectMarkers(picture);
    ASSERT_EQ(found.size(), placed.size());
    for (const std::array<int, 3>& marker : placed) {
        // Named copies: clang before 16 cannot capture structured bindings.
        const int id = marker[0], left = marker[1], top = marker[2];
        // The ID alone would count both markers 5, so the top left corner must match too. Together
        // with the size check above, this rules out a marker reported twice from overlapping
        // parts.
        const auto at = std::count_if(found.begin(), found.end(), [&](const DetectedMarker& m) {
            return m.id == id && std::abs(m.corners[3].x - (left - 0.5)) < 0.5 &&
                   std::abs(m.corners[3].y - (top - 0.5)) < 0.5;
        });
        EXPECT_EQ(at, 1) << id << " at " << left << ", " << top;
    }
}

TEST(DetectMarkers, FindsNothingInPicturesTooNarrowForAMarker) {
    for (const auto& [width, height] : std::vector<std::pair<std::int32_t, std::int32_t>>{
             {1, 1}, {2, 2}, {100, 1}, {100, 2}, {2, 100}, {9, 300}, {3000000, 2}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        GrayPicture gray;
        gray.width = width;
        gray.height = height;
        // make_unique zeroes the array, so these pictures are black all over.
        gray.pixels = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(width) *
                                                       static_cast<std::size_t>(height));
        EXPECT_TRUE(DetectMarkers(gray).empty());
    }
}

TEST(SortMarkers, KeepsThePapersOwnOnceAndNamesDuplicatesAndOtherPapers) {
    // Marker 4 is seen twice and so is missing from `own` altogether, 400 belongs to no paper and
    // appears in no list, and `own` comes out in order of ID.
    const SheetMarkers sorted = SortMarkers(
        {Marker(4), Marker(2), Marker(4), Marker(12), Marker(400), Marker(0), Marker(25)},
        Paper::A4);
    ASSERT_EQ(sorted.own.size(), 2u);
    EXPECT_EQ(sorted.own[0].id, 0);
    EXPECT_EQ(sorted.own[1].id, 2);
    EXPECT_THAT(sorted.duplicated, ElementsAre(4));
    EXPECT_THAT(sorted.otherPaper, ElementsAre(Pair(12, Paper::Letter), Pair(25, Paper::A3)));
}

TEST(SheetMarkersOrError, GivesEachFaultItsOwnText) {
    EXPECT_THAT(ErrorOf({}, Paper::A4, SheetFault::TooFewMarkers),
                "No marker of the A4 sheet found; at least 3 are needed");
    EXPECT_THAT(ErrorOf({Marker(1), Marker(5)}, Paper::A4, SheetFault::TooFewMarkers),
                "Only 2 markers of the A4 sheet found; at least 3 are needed");
    EXPECT_THAT(ErrorOf({Marker(11), Marker(12), Marker(13)}, Paper::A3, SheetFault::OtherPaper),
                "The markers are those of the Letter sheet, not of the A3 sheet");
    // Only markers 1 and 2 are left once 3 is set aside, yet the fault is the duplicate, not too
    // few markers.
    EXPECT_THAT(ErrorOf({Marker(1), Marker(2), Marker(3), Marker(3)}, Paper::A4,
                        SheetFault::DuplicatedMarkers),
                "Marker 3 of the A4 sheet is seen more than once");
    EXPECT_THAT(ErrorOf({Marker(1), Marker(1), Marker(3), Marker(3)}, Paper::A4,
                        SheetFault::DuplicatedMarkers),
                HasSubstr("Markers 1, 3 of the A4 sheet are"));
    // Marker 3 is not one of the A3 sheet's, but three of its own are enough, so it is dropped
    // without an error.
    const std::vector<DetectedMarker> own =
        SheetMarkersOrError({Marker(21), Marker(3), Marker(22), Marker(20)}, Paper::A3);
    EXPECT_EQ(own.size(), 3u);
}
