// The marks that an annotated picture draws on each body, shared by the picture of the mask and
// the top view of the sheet: the centroid, the principal axes, the requested axis and the
// body's number, in the colours of measure/view_colours.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <array>
#include <cstdint>

#include "measure/view_colours.h"
#include "measure/view_scene.h"
#include "platform/bitmap.h"
#include "properties/mass_properties.h"

namespace wirolit {

// One body's marks, in the drawing's coordinates (x to the right, y down, angles as
// MassProperties gives them).
struct BodyMarks {
    std::int32_t number = 0;  // drawn beside the centroid when above 0
    QPointF centroid;
    std::array<double, 2> principalDeg{};  // the least principal moment's axis first
    AxisLine::Kind axisKind = AxisLine::Kind::Perpendicular;
    QPointF through;
    double axisAngleDeg = 0;  // of the oblique kind
    // How far each line reaches either side of its point.
    double reach = 0;
};

// Draws `number` in seven-segment digits `size` high with the current pen, its top left corner
// at `at`; each digit is half as wide as it is high, the digits a quarter of `size` apart. Drawn
// with lines, so that no font is needed.
void DrawBodyNumber(QPainter& painter, std::int32_t number, QPointF at, double size);

// Draws a red cross at the centroid, the axis of the least principal moment in blue and of the
// largest in orange, the requested axis in green (a cross in a circle for a perpendicular axis, a
// line otherwise) and the number in black seven-segment digits, with pens `penWidth` wide.
void DrawBodyMarks(QPainter& painter, const BodyMarks& marks, double penWidth);

// The pixels of a drawing in Format_RGB32 as an Rgb24 picture.
Bitmap PixelsOf(const QImage& image);

}  // namespace wirolit
