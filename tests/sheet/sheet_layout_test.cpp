/*
 * Checks the fixed geometry of the printed sheets against itself, with nothing printed or
 * detected. The first test ties each paper to its size, name and marker ids, the second turns the
 * parts of a sheet into boxes in page millimetres and looks for collisions, and the third checks
 * the change from page millimetres to sheet metres. The tests share no state and can run in any
 * order.
 */
#include "sheet/sheet_layout.h"

#include <gtest/gtest.h>

#include <set>

using namespace wirolit;

namespace {

struct Box {
    double left, top, right, bottom;
};

// The comparisons are strict, so boxes that merely share an edge do not overlap.
bool Overlap(const Box& a, const Box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

Box MarkerWithQuietZone(const SheetMarker& m) {
    // The clear border is an eighth of the side all round: a marker of 24 mm would get 3 mm and a
    // box of 30 mm.
    const double cell = m.sideMm / 8;
    return {m.leftMm - cell, m.topMm - cell, m.leftMm + m.sideMm + cell, m.topMm + m.sideMm + cell};
}

}  // namespace

TEST(SheetLayout, PapersHaveTheirSizesNamesAndMarkerIdsOfTheirOwn) {
    // Declared outside the loop, so that an id used on two different papers fails as well.
    std::set<int> seen;
    // Indexed by the value of Paper, so the rows must stay in the order of its enumerators.
    const std::array<std::array<double, 2>, 3> sizes{{{210, 297}, {215.9, 279.4}, {297, 420}}};
    for (Paper paper : kPapers) {
        const SheetLayout& layout = LayoutOf(paper);
        EXPECT_EQ(PaperFromName(PaperName(paper)), paper);
        EXPECT_EQ(layout.pageWidthMm, sizes[static_cast<std::size_t>(paper)][0]);
        EXPECT_EQ(layout.pageHeightMm, sizes[static_cast<std::size_t>(paper)][1]);
        EXPECT_GE(layout.markers.size(), 8u);
        for (const SheetMarker& m : layout.markers) {
            EXPECT_TRUE(seen.insert(m.id).second) << "marker " << m.id << " on two sheets";
            EXPECT_EQ(PaperOfMarker(m.id), paper);
            // Compares addresses: the lookup has to return the layout's own element, not an equal
            // copy.
            EXPECT_EQ(layout.FindMarker(m.id), &m);
        }
    }
    // The round trip above succeeds for every paper, so the name of A4 is spelled differently from
    // this.
    EXPECT_FALSE(PaperFromName("A4"));
    EXPECT_FALSE(PaperOfMarker(586));
    EXPECT_FALSE(PaperOfMarker(-1));
}

TEST(SheetLayout, MarkersScaleBarAndTextKeepClearOfEachOtherAndOfTheWorkingArea) {
    for (Paper paper : kPapers) {
        SCOPED_TRACE(PaperName(paper));
        const SheetLayout& l = LayoutOf(paper);
        // The printer's margin: nothing within 5 mm of the edge.
        const Box printable{5, 5, l.pageWidthMm - 5, l.pageHeightMm - 5};
        const Box work{l.workLeftMm, l.workTopMm, l.workLeftMm + l.workWidthMm,
                       l.workTopMm + l.workHeightMm};
        const Box bar{l.scaleBarLeftMm, l.scaleBarTopMm, l.scaleBarLeftMm + l.scaleBarLengthMm,
                      l.scaleBarTopMm + l.scaleBarHeightMm};
        const Box text{l.workLeftMm, l.textTopMm, l.workLeftMm + l.workWidthMm, l.scaleBarTopMm};
        EXPECT_EQ(l.scaleBarLengthMm, 100);
        EXPECT_GT(text.bottom - text.top, 10);
        for (const Box& b : {work, bar, text}) {
            EXPECT_GE(b.left, printable.left);
            EXPECT_LE(b.right, printable.right);
            EXPECT_GE(b.top, printable.top);
            EXPECT_LE(b.bottom, printable.bottom);
        }
        EXPECT_FALSE(Overlap(work, bar));
        EXPECT_FALSE(Overlap(work, text));
        for (std::size_t i = 0; i < l.markers.size(); ++i) {
            const Box m = MarkerWithQuietZone(l.markers[i]);
            EXPECT_GE(m.left, printable.left);
            EXPECT_LE(m.right, printable.right);
            EXPECT_GE(m.top, printable.top);
            EXPECT_LE(m.bottom, printable.bottom);
            for (const Box& b : {work, bar, text}) EXPECT_FALSE(Overlap(m, b)) << l.markers[i].id;
            // Starting at i + 1 takes each pair once and never a marker with itself. Both boxes
            // carry their border, so neighbours need two borders between them.
            for (std::size_t j = i + 1; j < l.markers.size(); ++j)
                EXPECT_FALSE(Overlap(m, MarkerWithQuietZone(l.markers[j])));
        }
    }
}

TEST(SheetLayout, SheetCoordinatesAreMetresFromTheWorkingAreasTopLeft) {
    const SheetLayout& l = LayoutOf(Paper::A4);
    const PlanePoint origin = l.SheetFromPage(l.workLeftMm, l.workTopMm);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    const std::array<PlanePoint, 4> area = l.WorkingArea();
    EXPECT_DOUBLE_EQ(area[2].x, l.workWidthMm / 1000);
    EXPECT_DOUBLE_EQ(area[2].y, l.workHeightMm / 1000);
    // The top-left marker lies up and to the left of the origin; its corners go bottom-left,
    // bottom-right, top-right, top-left as the detector reports them.
    const SheetMarker& m = l.markers.front();
    const double s = m.sideMm / 1000;
    // Corner 2 is on the marker's right edge and corner 0 on its bottom edge, so these two signs
    // place the whole marker beyond the origin.
    EXPECT_LT(m.corners[2].x, 0);
    EXPECT_LT(m.corners[0].y, 0);
    EXPECT_NEAR(m.corners[1].x - m.corners[0].x, s, 1e-15);
    // Bottom minus top is positive because y grows down the page.
    EXPECT_NEAR(m.corners[0].y - m.corners[3].y, s, 1e-15);
    EXPECT_EQ(m.corners[1].y, m.corners[0].y);
    EXPECT_EQ(m.corners[2].x, m.corners[1].x);
    EXPECT_EQ(m.corners[3].x, m.corners[0].x);
    EXPECT_NEAR(m.centre.x, (m.corners[0].x + m.corners[2].x) / 2, 1e-15);
}
