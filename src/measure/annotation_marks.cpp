/*
 * Draws one body's marks with a painter the caller has set up, and copies a finished drawing into
 * a Bitmap. DrawBodyMarks takes all positions and angles from BodyMarks and derives the size of
 * crosses, circles and digits from the pen width, so the marks keep their proportions as pens
 * grow. It leaves its last pen set in the painter. DrawBodyNumber chooses no pen and so can be
 * used alone, as the legend does for its sample digit.
 */
#include "measure/annotation_marks.h"

#include <QColor>
#include <QLineF>
#include <QPen>

#include <cmath>
#include <numbers>

namespace wirolit {

namespace {

// The part of the line through `point` at `angleDeg` that reaches `reach` either side of it.
QLineF LineThrough(QPointF point, double angleDeg, double reach) {
    // As y grows downwards, a positive angle turns clockwise on the picture: 90 degrees points
    // down.
    const double a = angleDeg * std::numbers::pi / 180;
    const QPointF along(std::cos(a) * reach, std::sin(a) * reach);
    return {point - along, point + along};
}

}  // namespace

// The number must not be negative, because each character of its text is used as an index into the
// table of ten digits. At size 12 a digit is 6 wide and the next begins 9 further right.
void DrawBodyNumber(QPainter& painter, std::int32_t number, QPointF at, double size) {
    // Segments a to g of each digit, as bits 0 to 6.
    static constexpr int kSegments[] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const double w = size / 2;
    const double h = size / 2;
    const std::string digits = std::to_string(number);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int on = kSegments[digits[i] - '0'];
        const QPointF o = at + QPointF(static_cast<double>(i) * (w + size / 4), 0);
        const QLineF segments[] = {
            {o, o + QPointF(w, 0)},                          // a
            {o + QPointF(w, 0), o + QPointF(w, h)},          // b
            {o + QPointF(w, h), o + QPointF(w, 2 * h)},      // c
            {o + QPointF(0, 2 * h), o + QPointF(w, 2 * h)},  // d
            {o + QPointF(0, h), o + QPointF(0, 2 * h)},      // e
            {o, o + QPointF(0, h)},                          // f
            {o + QPointF(0, h), o + QPointF(w, h)},          // g
        };
        // For the digit 1, 0x06 has bits 1 and 2 set, so segments b and c are drawn.
        for (int s = 0; s < 7; ++s)
            if (on & (1 << s)) painter.drawLine(segments[s]);
    }
}

// The order decides what stays visible where marks cross: the requested axis covers the principal
// axes, and the centroid's cross and number go on top. The circle of a perpendicular axis is
// filled with whatever brush the painter has, so the caller sets none to get an outline.
void DrawBodyMarks(QPainter& painter, const BodyMarks& marks, double penWidth) {
    const double mark = MarkSize(penWidth);
    const QPointF centroid = marks.centroid;
    painter.setPen(QPen(QColor(kLeastAxisColour), penWidth));
    painter.drawLine(LineThrough(centroid, marks.principalDeg[0], marks.reach));
    painter.setPen(QPen(QColor(kLargestAxisColour), penWidth));
    painter.drawLine(LineThrough(centroid, marks.principalDeg[1], marks.reach));

    painter.setPen(QPen(QColor(kAxisColour), penWidth));
    const QPointF through = marks.through;
    switch (marks.axisKind) {
        case AxisLine::Kind::Perpendicular:
            painter.drawEllipse(through, mark, mark);
            painter.drawLine(through - QPointF(mark, 0), through + QPointF(mark, 0));
            painter.drawLine(through - QPointF(0, mark), through + QPointF(0, mark));
            break;
        case AxisLine::Kind::Vertical:
            painter.drawLine(LineThrough(through, 90, marks.reach));
            break;
        case AxisLine::Kind::Horizontal:
            painter.drawLine(LineThrough(through, 0, marks.reach));
            break;
        case AxisLine::Kind::Oblique:
            painter.drawLine(LineThrough(through, marks.axisAngleDeg, marks.reach));
            break;
    }

    painter.setPen(QPen(QColor(kCentroidColour), penWidth));
    painter.drawLine(centroid - QPointF(mark, mark), centroid + QPointF(mark, mark));
    painter.drawLine(centroid - QPointF(mark, -mark), centroid + QPointF(mark, -mark));
    if (marks.number > 0) {
        painter.setPen(QPen(QColor(kNumberColour), penWidth));
        // With a mark of 4 the cross ends 4 right of and below the centroid, and the number starts
        // at 6, 12 high, so it is clear of the cross.
        DrawBodyNumber(painter, marks.number, centroid + QPointF(1.5 * mark, 1.5 * mark), 3 * mark);
    }
}

// The image must have 32 bits a pixel, since each row is read as QRgb values. The bytes are
// written blue, green, red, the order in which the bitmap's rows hold them here.
Bitmap PixelsOf(const QImage& image) {
    Bitmap pixels(image.width(), image.height(), PixelFormat::Rgb24);
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* to = pixels.Row(y);
        for (int x = 0; x < image.width(); ++x, to += 3) {
            to[0] = static_cast<std::uint8_t>(qBlue(from[x]));
            to[1] = static_cast<std::uint8_t>(qGreen(from[x]));
            to[2] = static_cast<std::uint8_t>(qRed(from[x]));
        }
    }
    return pixels;
}

}  // namespace wirolit
