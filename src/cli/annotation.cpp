#include "cli/annotation.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/black_runs.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

constexpr QRgb kBody = qRgb(150, 150, 150);
constexpr QRgb kBackground = qRgb(255, 255, 255);

// The mask shrunk by `scale` (at most 1): an output pixel is body when any mask pixel that falls
// on it is.
QImage ShrunkMask(const Bitmap& mask, double scale, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kBackground);
    auto target = [scale](std::int32_t source, int size) {
        return std::min(size - 1, static_cast<int>(source * scale));
    };
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(target(row, height)));
        ForEachBlackRun(mask, row, [&](std::int32_t begin, std::int32_t end) {
            std::fill(line + target(begin, width), line + target(end - 1, width) + 1, kBody);
        });
    }
    return image;
}

// The part of the line through `point` at `angleDeg` that crosses a picture of the given size,
// generously long: the painter clips it.
QLineF LineThrough(QPointF point, double angleDeg, int width, int height) {
    const double a = angleDeg * std::numbers::pi / 180;
    const double reach = 2.0 * (width + height);
    const QPointF along(std::cos(a) * reach, std::sin(a) * reach);
    return {point - along, point + along};
}

}  // namespace

void WriteAnnotatedPicture(const std::string& path, const Bitmap& mask,
                           const MassProperties& properties, const AxisLine& axis) {
    const std::int32_t longSide = std::max(mask.Width(), mask.Height());
    const double scale =
        longSide > kAnnotationLongSide ? static_cast<double>(kAnnotationLongSide) / longSide : 1.0;
    const int width = std::max(1, static_cast<int>(std::lround(mask.Width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(mask.Height() * scale)));
    QImage image = ShrunkMask(mask, scale, width, height);

    // Picture pixel (c, r) is the square centred at (c, r), so its centre lies at c + 1/2 in the
    // drawing's coordinates.
    auto place = [scale](std::array<double, 2> px) {
        return QPointF((px[0] + 0.5) * scale, (px[1] + 0.5) * scale);
    };
    const double penWidth = std::max(1.0, longSide * scale / 400);
    const double mark = 6 * penWidth;
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centroid = place(properties.centroidPx);
        painter.setPen(QPen(QColor(0, 90, 255), penWidth));
        painter.drawLine(LineThrough(centroid, properties.principal[0].angleDeg, width, height));
        painter.setPen(QPen(QColor(255, 140, 0), penWidth));
        painter.drawLine(LineThrough(centroid, properties.principal[1].angleDeg, width, height));

        painter.setPen(QPen(QColor(0, 170, 0), penWidth));
        const QPointF through = place(axis.throughPx);
        switch (axis.kind) {
            case AxisLine::Kind::Perpendicular:
                painter.drawEllipse(through, mark, mark);
                painter.drawLine(through - QPointF(mark, 0), through + QPointF(mark, 0));
                painter.drawLine(through - QPointF(0, mark), through + QPointF(0, mark));
                break;
            case AxisLine::Kind::Vertical:
                painter.drawLine(LineThrough(through, 90, width, height));
                break;
            case AxisLine::Kind::Horizontal:
                painter.drawLine(LineThrough(through, 0, width, height));
                break;
            case AxisLine::Kind::Oblique:
                painter.drawLine(LineThrough(through, axis.angleDeg, width, height));
                break;
        }

        painter.setPen(QPen(QColor(230, 0, 0), penWidth));
        painter.drawLine(centroid - QPointF(mark, mark), centroid + QPointF(mark, mark));
        painter.drawLine(centroid - QPointF(mark, -mark), centroid + QPointF(mark, -mark));
    }
    if (!image.save(QFile::decodeName(QByteArray::fromStdString(path)), "PNG"))
        throw Exception("Cannot write file " + path);
}

}  // namespace wirolit
