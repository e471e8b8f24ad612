/*
 * Computes where everything on the printed sheet goes, for each paper size, and answers lookups by
 * paper, name and marker ID. MakeLayout derives a whole layout from one row of kRules: it places
 * the ring of markers, fits the working area inside it, then expresses the markers in sheet
 * coordinates. LayoutOf builds the layouts once and hands out references to them, so callers share
 * the same constant data.
 */
#include "sheet/sheet_layout.h"

#include <cmath>

namespace wirolit {

namespace {

// The rules from which every paper's layout follows: a ring of ten markers inside the printer's
// margin (four corners, two more along the top and two down each side), the working area inside
// the ring with a clear gap of two tag cells, and the band between the two bottom corners for the
// scale bar and the text.
struct PaperRules {
    Paper paper;
    double widthMm;
    double heightMm;
    double marginMm;
    double markerMm;  // the black square's side: eight cells of the tag
    int firstId;
};

// The rows stand in the order of the Paper enumerators, because LayoutOf uses the enumerator as an
// index. Each firstId starts its own block of kMarkersPerSheet IDs; overlapping blocks would make
// PaperOfMarker ambiguous.
constexpr std::array<PaperRules, 3> kRules{{
    {Paper::A4, 210.0, 297.0, 10.0, 20.0, 0},
    {Paper::Letter, 215.9, 279.4, 10.0, 20.0, 10},
    {Paper::A3, 297.0, 420.0, 12.0, 28.0, 20},
}};

constexpr int kMarkersPerSheet = 10;

SheetLayout MakeLayout(const PaperRules& r) {
    SheetLayout layout;
    layout.paper = r.paper;
    layout.pageWidthMm = r.widthMm;
    layout.pageHeightMm = r.heightMm;
    const double s = r.markerMm;
    // Two of the tag's eight cells plus 1 mm: 6 mm for a 20 mm marker, 8 mm for a 28 mm one.
    const double gap = 2 * s / 8 + 1;
    const double left = r.marginMm;
    const double right = r.widthMm - r.marginMm - s;
    const double top = r.marginMm;
    const double bottom = r.heightMm - r.marginMm - s;
    // Thirds of the spans between the corner markers, on whole millimetres.
    const auto third = [](double from, double to, int k) {
        // On A4 the left edges run from 10 to 180, so the thirds of 170 round to 57 and 113 and
        // the markers start at 67 and 123.
        return from + std::round((to - from) * k / 3);
    };
    // Clockwise from the top-left corner. The index is added to firstId, so reordering these
    // places would no longer match sheets already printed.
    const std::array<std::array<double, 2>, kMarkersPerSheet> places{{
        {left, top},
        {third(left, right, 1), top},
        {third(left, right, 2), top},
        {right, top},
        {right, third(top, bottom, 1)},
        {right, third(top, bottom, 2)},
        {right, bottom},
        {left, bottom},
        {left, third(top, bottom, 2)},
        {left, third(top, bottom, 1)},
    }};

    // The working area's corner must be set before the marker loop below, since SheetFromPage
    // subtracts it.
    layout.workLeftMm = left + s + gap;
    layout.workTopMm = top + s + gap;
    layout.workWidthMm = right - gap - layout.workLeftMm;
    layout.workHeightMm = bottom - gap - layout.workTopMm;
    layout.outlineWidthMm = 0.3;
    layout.bodyInsetMm = 1.5;
    layout.scaleBarLengthMm = 100;
    layout.scaleBarHeightMm = 3;
    layout.scaleBarLeftMm = (r.widthMm - layout.scaleBarLengthMm) / 2;
    // Ends the bar 1 mm above the bottom edge of the corner markers: on A4 it runs from 283 to 286
    // mm, and the markers end at 287.
    layout.scaleBarTopMm = bottom + s - layout.scaleBarHeightMm - 1;
    layout.textTopMm = bottom;

    for (int i = 0; i < kMarkersPerSheet; ++i) {
        SheetMarker m;
        m.id = r.firstId + i;
        m.leftMm = places[static_cast<std::size_t>(i)][0];
        m.topMm = places[static_cast<std::size_t>(i)][1];
        m.sideMm = s;
        m.corners = {layout.SheetFromPage(m.leftMm, m.topMm + s),
                     layout.SheetFromPage(m.leftMm + s, m.topMm + s),
                     layout.SheetFromPage(m.leftMm + s, m.topMm),
                     layout.SheetFromPage(m.leftMm, m.topMm)};
        m.centre = layout.SheetFromPage(m.leftMm + s / 2, m.topMm + s / 2);
        layout.markers.push_back(m);
    }
    return layout;
}

}  // namespace

std::string_view PaperName(Paper paper) {
    switch (paper) {
        case Paper::A4:
            return "a4";
        case Paper::Letter:
            return "letter";
        case Paper::A3:
            return "a3";
    }
    return "";
}

std::string_view PaperTitle(Paper paper) {
    switch (paper) {
        case Paper::A4:
            return "A4";
        case Paper::Letter:
            return "Letter";
        case Paper::A3:
            return "A3";
    }
    return "";
}

std::optional<Paper> PaperFromName(std::string_view name) {
    for (Paper p : kPapers) {
        if (PaperName(p) == name) return p;
    }
    return std::nullopt;
}

PlanePoint SheetLayout::SheetFromPage(double xMm, double yMm) const {
    // Points left of or above the working area come out negative: on A4, whose area starts at 36
    // mm, a marker edge at 10 mm has x = -0.026.
    return {(xMm - workLeftMm) / 1000, (yMm - workTopMm) / 1000};
}

std::array<PlanePoint, 4> SheetLayout::WorkingArea() const {
    const double w = workWidthMm / 1000;
    const double h = workHeightMm / 1000;
    return {PlanePoint{0, 0}, PlanePoint{w, 0}, PlanePoint{w, h}, PlanePoint{0, h}};
}

// The pointer refers into `markers`, so it holds as long as this layout and its vector stay
// unchanged.
const SheetMarker* SheetLayout::FindMarker(int id) const {
    for (const SheetMarker& m : markers) {
        if (m.id == id) return &m;
    }
    return nullptr;
}

const SheetLayout& LayoutOf(Paper paper) {
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
    // returned references stay valid.
    static const std::array<SheetLayout, 3> layouts{MakeLayout(kRules[0]), MakeLayout(kRules[1]),
                                                    MakeLayout(kRules[2])};
    return layouts[static_cast<std::size_t>(paper)];
}

std::optional<Paper> PaperOfMarker(int id) {
    for (const PaperRules& r : kRules) {
        // Half-open ranges: ID 9 belongs to A4, 10 to Letter, and 30 to no paper.
        if (id >= r.firstId && id < r.firstId + kMarkersPerSheet) return r.paper;
    }
    return std::nullopt;
}

}  // namespace wirolit
