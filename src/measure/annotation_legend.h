// The legend of an annotated picture, shared by the picture of the mask and the top view of the
// sheet: the colour of each mark, that the numbers are body numbers, and a scale bar of a round
// length in millimetres when the drawing's scale is known. It goes in the corner, or the middle
// of an edge, where it covers the fewest body pixels. Its text needs a QGuiApplication, for the
// fonts.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "measure/view_scene.h"

namespace wirolit {

// The legend's background, a colour that no mark or body of either picture is drawn in.
inline constexpr QRgb kLegendFill = qRgb(255, 255, 240);

// How many body pixels of the drawing lie in `box`, which lies inside the drawing.
using BodyPixelCount = std::function<std::int64_t(const QRect& box)>;

// A scale bar of a round length (1, 2 or 5 times a power of ten millimetres): the longest such
// length that is at most `maxPixels` long at `pixelsPerM`.
struct ScaleBar {
    double millimetres = 0;
    int pixels = 0;
    std::string label;  // "10 mm", "0.5 mm"
};
ScaleBar RoundScaleBar(double pixelsPerM, double maxPixels);

// The legend laid out for a drawing and placed in it.
class Legend {
  public:
    // Lays `content` out for a drawing of `size`, its text a fiftieth of the short side high
    // (at least 9 pixels, at most 32), smaller down to 9 pixels if it would otherwise take more
    // than half the drawing's width or height; a drawing too small for it at 9 pixels has none.
    // Of the corners (bottom right, bottom left, top right, top left) and then the edges'
    // middles (bottom, top, right, left), it takes the first place whose box holds the fewest
    // body pixels by `bodyPixels`.
    Legend(const LegendContent& content, QSize size, const BodyPixelCount& bodyPixels);

    // Draws the legend in its box, over whatever lies there; nothing when the drawing has no
    // room for it.
    void Draw(QPainter& painter) const;

  private:
    LegendContent content_;
    int textPixels_ = 0;
    std::optional<QRect> box_;  // in the drawing's pixels
};

}  // namespace wirolit
