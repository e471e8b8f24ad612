#include "measure/annotation.h"

#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cmath>

#include "detection/body_walk.h"
#include "measure/annotation_legend.h"
#include "measure/annotation_marks.h"
#include "platform/black_runs.h"

namespace wirolit {

namespace {

constexpr QRgb kBody = qRgb(150, 150, 150);
constexpr QRgb kBackground = qRgb(255, 255, 255);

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
        const QRgb colour = BodyColour(body.number);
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

// What the legend explains, for a drawing at `scale` drawn pixels a mask pixel.
LegendContent LegendOf(const std::vector<AnnotatedBody>& bodies, bool scaleKnown, double scale) {
    LegendContent content;
    if (bodies.empty()) return content;
    content.axisKind = bodies.front().axis.kind;
    content.numbered = bodies.front().number > 0;
    const double pixelSize = bodies.front().properties.pixelSizeM;
    const bool oneScale = std::all_of(bodies.begin(), bodies.end(), [&](const AnnotatedBody& b) {
        return b.properties.pixelSizeM == pixelSize;
    });
    if (scaleKnown && oneScale) content.pixelsPerM = scale / pixelSize;
    return content;
}

// The pixels of `image` in `box` that are not background: the bodies, before the marks.
std::int64_t BodyPixels(const QImage& image, const QRect& box) {
    std::int64_t count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        count += std::count_if(line + box.left(), line + box.right() + 1,
                               [](QRgb c) { return c != kBackground; });
    }
    return count;
}

}  // namespace

Bitmap DrawAnnotatedPicture(const Bitmap& mask, const PixelTurn& turn, Connectivity connectivity,
                            const std::vector<AnnotatedBody>& bodies, bool scaleKnown) {
    const std::int32_t longSide = std::max(mask.Width(), mask.Height());
    const Shrink shrink{
        longSide > kAnnotationLongSide ? static_cast<double>(kAnnotationLongSide) / longSide : 1.0};
    const int storedWidth = std::max(1, static_cast<int>(std::lround(mask.Width() * shrink.scale)));
    const int storedHeight =
        std::max(1, static_cast<int>(std::lround(mask.Height() * shrink.scale)));
    QImage image = Upright(
        ShrunkMask(mask, shrink, storedWidth, storedHeight, connectivity, bodies), turn.Turn());
    const double scale = shrink.scale;
    const Legend legend(LegendOf(bodies, scaleKnown, scale), image.size(),
                        [&image](const QRect& box) { return BodyPixels(image, box); });

    // Picture pixel (c, r) is the square centred at (c, r), so its centre lies at c + 1/2 in the
    // drawing's coordinates.
    auto place = [scale](std::array<double, 2> px) {
        return QPointF((px[0] + 0.5) * scale, (px[1] + 0.5) * scale);
    };
    const double penWidth = std::max(1.0, longSide * scale / 400);
    const double mark = MarkSize(penWidth);
    // One body's lines cross the whole picture; several bodies' lines cross their own boxes.
    const double wholeReach = 2.0 * (image.width() + image.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const AnnotatedBody& body : bodies) {
        const MassProperties& properties = body.properties;
        const double reach = body.number == 0
                                 ? wholeReach
                                 : 0.6 * std::hypot(body.box.width, body.box.height) * scale + mark;
        DrawBodyMarks(painter,
                      {body.number,
                       place(properties.centroidPx),
                       {properties.principal[0].angleDeg, properties.principal[1].angleDeg},
                       body.axis.kind,
                       place(body.axis.throughPx),
                       body.axis.angleDeg,
                       reach},
                      penWidth);
    }
    legend.Draw(painter);
    painter.end();
    return PixelsOf(image);
}

}  // namespace wirolit
