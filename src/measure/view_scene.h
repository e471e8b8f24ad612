// A measurement's view before anything is painted on it: the picture of the bodies (the mask's
// annotated picture, or the sheet's top view) as pixels, which body each pixel shows, each
// body's marks and the legend's content, all in the view's pixels (x to the right, y down, pixel
// (i, j) covering [i, i + 1] x [j, j + 1]). The annotated pictures paint the marks and the legend
// on it with Qt (measure/scene_painting); the web page draws its own from the same numbers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "measure/view_colours.h"
#include "properties/mass_properties.h"

namespace wirolit {

// What the legend explains.
struct LegendContent {
    // The kind of the bodies' requested axis; none when no body is drawn.
    std::optional<AxisLine::Kind> axisKind;
    bool numbered = false;  // the bodies carry their numbers
    // The drawing's pixels per metre; none when the picture has no scale (pixel units).
    std::optional<double> pixelsPerM;
};

// One body's marks in the view.
struct ViewBody {
    std::int32_t number = 0;  // drawn beside the centroid when above 0
    ViewColour colour = 0;    // its pixels' colour before the view's shading
    std::array<double, 2> centroid{};
    std::array<double, 2> principalDeg{};  // the least principal moment's axis first
    AxisLine::Kind axisKind = AxisLine::Kind::Perpendicular;
    std::array<double, 2> through{};
    double axisAngleDeg = 0;  // of the oblique kind
    // How far each line reaches either side of its point.
    double reach = 0;
    std::array<double, 4> box{};  // x, y, width, height
};

// The half side of the centroid's cross for lines `penWidth` wide.
inline double MarkSize(double penWidth) {
    return 6 * penWidth;
}

// In ViewScene::hit: a body pixel of no body drawn in the view (left out by the choice of
// bodies).
inline constexpr std::int32_t kUndrawnBody = -1;

struct ViewScene {
    enum class Kind { Picture, Sheet };
    Kind kind = Kind::Picture;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<ViewColour> pixels;  // width x height, row by row
    // For each pixel: 0 for none, k for bodies[k - 1], or kUndrawnBody.
    std::vector<std::int32_t> hit;
    std::vector<ViewBody> bodies;
    LegendContent legend;
    // The sheet's working area, corner to corner round; none for a picture.
    std::vector<std::array<double, 2>> outline;
    double penWidth = 1;  // of the marks' lines
    // The point --through names for view point (x, y): (a x + b y + c, d x + e y + f), picture
    // pixels of the picture as measured or sheet metres.
    std::array<double, 6> toThrough{};

    // The pixels of the box [left, right] x [top, bottom] that show a body.
    std::int64_t BodyPixels(std::int32_t left, std::int32_t top, std::int32_t right,
                            std::int32_t bottom) const;
};

}  // namespace wirolit
