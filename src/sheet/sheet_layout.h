// The printed sheet: markers of the AprilTag family tag36h11 around a clear working area, a
// 100 mm scale bar and the paper's name, fixed per paper size.
//
// Page positions are millimetres from the page's top-left corner, portrait. Sheet coordinates
// are metres from the working area's top-left corner, x to the right and y down the page.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sheet/plane_point.h"

namespace wirolit {

enum class Paper { A4, Letter, A3 };

inline constexpr std::array<Paper, 3> kPapers{Paper::A4, Paper::Letter, Paper::A3};

// "a4", "letter", "a3".
std::string_view PaperName(Paper paper);
std::optional<Paper> PaperFromName(std::string_view name);
// "A4", "Letter", "A3", as printed on the sheet and named in messages.
std::string_view PaperTitle(Paper paper);

struct SheetMarker {
    int id = 0;
    // The black square's top-left corner on the page and its side, in mm; the white quiet zone
    // around it is the page itself.
    double leftMm = 0;
    double topMm = 0;
    double sideMm = 0;
    // The black square's corners in sheet metres, in the order the detector reports them: the
    // tag's bottom-left, bottom-right, top-right and top-left as printed upright, which winds
    // counter-clockwise on the page seen with y down.
    std::array<PlanePoint, 4> corners{};
    PlanePoint centre{};
};

struct SheetLayout {
    Paper paper = Paper::A4;
    double pageWidthMm = 0;
    double pageHeightMm = 0;
    // The working area on the page; its top-left corner is the origin of the sheet coordinates.
    double workLeftMm = 0;
    double workTopMm = 0;
    double workWidthMm = 0;
    double workHeightMm = 0;
    // The outline is printed centred on the working area's edge; bodies are looked for at least
    // this far inside it, so that the outline's own ink is never taken for a body.
    double outlineWidthMm = 0;
    double bodyInsetMm = 0;
    // The scale bar: its left end on the page, its length (100 mm) and height.
    double scaleBarLeftMm = 0;
    double scaleBarTopMm = 0;
    double scaleBarLengthMm = 0;
    double scaleBarHeightMm = 0;
    // The band below the working area where the paper's name and the printing line go.
    double textTopMm = 0;
    std::vector<SheetMarker> markers;

    // The page position in sheet metres.
    PlanePoint SheetFromPage(double xMm, double yMm) const;
    // The working area's corners in sheet metres, clockwise from the top-left (seen y down).
    std::array<PlanePoint, 4> WorkingArea() const;
    // The marker of `id` on this paper, or none.
    const SheetMarker* FindMarker(int id) const;
};

const SheetLayout& LayoutOf(Paper paper);

// The paper whose sheet carries the marker `id`, or none for an ID of no sheet.
std::optional<Paper> PaperOfMarker(int id);

}  // namespace wirolit
