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

#include "detection/body_walk.h"
#include "platform/black_runs.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

constexpr QRgb kBody = qRgb(150, 150, 150);
constexpr QRgb kBackground = qRgb(255, 255, 255);

// Fills of numbered bodies, light enough for the marks on them, far enough apart to tell
// neighbours from each other.
constexpr QRgb kBodyColours[] = {
    qRgb(120, 170, 230), qRgb(240, 170, 110), qRgb(140, 210, 140), qRgb(225, 140, 200),
    qRgb(200, 190, 100), qRgb(130, 200, 210), qRgb(190, 150, 230), qRgb(230, 130, 130),
};

// Where a column or row of the mask falls in the shrunk picture of `size` pixels.
struct Shrink {
    double scale;
    int target(std::int32_t source, int size) const {
        return std::min(size - 1, static_cast<int>(source * scale));
    }
};

// The stored mask shrunk by `shrink`: an output pixel is body when any mask pixel that falls on
// it is; numbered bodies in their colours.
QImage ShrunkMask(const Bitmap& mask, Shrink shrink, int width, int height,
                  Connectivity connectivity, const std::vector<AnnotatedBody>& bodies) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kBackground);
    const auto paint = [&](std::int32_t row, std::int32_t begin, std::int32_t end, QRgb colour) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(shrink.target(row, height)));
        std::fill(line + shrink.target(begin, width), line + shrink.target(end - 1, width) + 1,
                  colour);
    };
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        ForEachBlackRun(mask, row, [&](std::int32_t begin, std::int32_t end) {
            paint(row, begin, end, kBody);
        });
    }
    if (bodies.empty() || bodies.front().number == 0) return image;
    BodyWalk walk(mask, connectivity);
    for (const AnnotatedBody& body : bodies) {
        const QRgb colour = kBodyColours[(body.number - 1) % std::size(kBodyColours)];
        for (const auto& [row, begin, end] : walk.Runs(body.seed)) paint(row, begin, end, colour);
    }
    return image;
}

// The shrunk stored picture turned upright.
QImage Upright(const QImage& stored, Orientation orientation) {
    const PixelTurn turn(orientation, stored.width(), stored.height());
    const auto [width, height] = turn.UprightSize();
    QImage upright(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(upright.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const auto [sx, sy] = turn.Stored(x, y);
            line[x] = stored.pixel(static_cast<int>(sx), static_cast<int>(sy));
        }
    }
    return upright;
}

// The part of the line through `point` at `angleDeg` that reaches `reach` either side of it.
QLineF LineThrough(QPointF point, double angleDeg, double reach) {
    const double a = angleDeg * std::numbers::pi / 180;
    const QPointF along(std::cos(a) * reach, std::sin(a) * reach);
    return {point - along, point + along};
}

// A number in seven-segment digits of height `size` with its top left corner at `at`: drawn
// with lines, so that no font is needed.
void DrawNumber(QPainter& painter, std::int32_t number, QPointF at, double size) {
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
        for (int s = 0; s < 7; ++s)
            if (on & (1 << s)) painter.drawLine(segments[s]);
    }
}

}  // namespace

void WriteAnnotatedPicture(const std::string& path, const Bitmap& mask, const PixelTurn& turn,
                           Connectivity connectivity, const std::vector<AnnotatedBody>& bodies) {
    const std::int32_t longSide = std::max(mask.Width(), mask.Height());
    const Shrink shrink{
        longSide > kAnnotationLongSide ? static_cast<double>(kAnnotationLongSide) / longSide : 1.0};
    const int storedWidth = std::max(1, static_cast<int>(std::lround(mask.Width() * shrink.scale)));
    const int storedHeight =
        std::max(1, static_cast<int>(std::lround(mask.Height() * shrink.scale)));
    QImage image = Upright(
        ShrunkMask(mask, shrink, storedWidth, storedHeight, connectivity, bodies), turn.Turn());
    const double scale = shrink.scale;

    // Picture pixel (c, r) is the square centred at (c, r), so its centre lies at c + 1/2 in the
    // drawing's coordinates.
    auto place = [scale](std::array<double, 2> px) {
        return QPointF((px[0] + 0.5) * scale, (px[1] + 0.5) * scale);
    };
    const double penWidth = std::max(1.0, longSide * scale / 400);
    const double mark = 6 * penWidth;
    // One body's lines cross the whole picture; several bodies' lines cross their own boxes.
    const double wholeReach = 2.0 * (image.width() + image.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const AnnotatedBody& body : bodies) {
        const MassProperties& properties = body.properties;
        const AxisLine& axis = body.axis;
        const double reach = body.number == 0
                                 ? wholeReach
                                 : 0.6 * std::hypot(body.box.width, body.box.height) * scale + mark;
        const QPointF centroid = place(properties.centroidPx);
        painter.setPen(QPen(QColor(0, 90, 255), penWidth));
        painter.drawLine(LineThrough(centroid, properties.principal[0].angleDeg, reach));
        painter.setPen(QPen(QColor(255, 140, 0), penWidth));
        painter.drawLine(LineThrough(centroid, properties.principal[1].angleDeg, reach));

        painter.setPen(QPen(QColor(0, 170, 0), penWidth));
        const QPointF through = place(axis.throughPx);
        switch (axis.kind) {
            case AxisLine::Kind::Perpendicular:
                painter.drawEllipse(through, mark, mark);
                painter.drawLine(through - QPointF(mark, 0), through + QPointF(mark, 0));
                painter.drawLine(through - QPointF(0, mark), through + QPointF(0, mark));
                break;
            case AxisLine::Kind::Vertical:
                painter.drawLine(LineThrough(through, 90, reach));
                break;
            case AxisLine::Kind::Horizontal:
                painter.drawLine(LineThrough(through, 0, reach));
                break;
            case AxisLine::Kind::Oblique:
                painter.drawLine(LineThrough(through, axis.angleDeg, reach));
                break;
        }

        painter.setPen(QPen(QColor(230, 0, 0), penWidth));
        painter.drawLine(centroid - QPointF(mark, mark), centroid + QPointF(mark, mark));
        painter.drawLine(centroid - QPointF(mark, -mark), centroid + QPointF(mark, -mark));
        if (body.number > 0) {
            painter.setPen(QPen(QColor(0, 0, 0), penWidth));
            DrawNumber(painter, body.number, centroid + QPointF(1.5 * mark, 1.5 * mark), 3 * mark);
        }
    }
    painter.end();
    if (!image.save(QFile::decodeName(QByteArray::fromStdString(path)), "PNG"))
        throw Exception("Cannot write file " + path);
}

}  // namespace wirolit
