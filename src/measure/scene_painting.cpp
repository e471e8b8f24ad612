/*
 * Copies the scene's pixels into a Qt image and paints over them: the outline, then each body's
 * marks, then the legend, so that later layers cover earlier ones. The legend is set up before any
 * painting, with a function that asks the scene about body pixels in a box.
 */
#include "measure/scene_painting.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <cstring>

#include "measure/annotation_legend.h"
#include "measure/annotation_marks.h"

namespace wirolit {

namespace {

QPointF PointOf(const std::array<double, 2>& p) {
    return {p[0], p[1]};
}

}  // namespace

Bitmap PaintScene(const ViewScene& scene) {
    QImage image(scene.width, scene.height, QImage::Format_RGB32);
    static_assert(sizeof(QRgb) == sizeof(ViewColour));
    for (int y = 0; y < scene.height; ++y) {
        // Copied row by row because the image decides where each of its rows begins.
        std::memcpy(image.scanLine(y),
                    scene.pixels.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.width),
                    static_cast<std::size_t>(scene.width) * sizeof(QRgb));
    }
    const Legend legend(scene.legend, image.size(), [&scene](const QRect& box) {
        return scene.BodyPixels(box.left(), box.top(), box.right(), box.bottom());
    });

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!scene.outline.empty()) {
        painter.setPen(QPen(QColor(kOutlineColour), scene.penWidth));
        for (std::size_t k = 0; k < scene.outline.size(); ++k) {
            // The modulo joins the last corner to the first: with four corners, k = 3 draws from
            // corner 3 to corner 0.
            painter.drawLine(QLineF(PointOf(scene.outline[k]),
                                    PointOf(scene.outline[(k + 1) % scene.outline.size()])));
        }
    }
    for (const ViewBody& body : scene.bodies) {
        DrawBodyMarks(painter,
                      {body.number, PointOf(body.centroid), body.principalDeg, body.axisKind,
                       PointOf(body.through), body.axisAngleDeg, body.reach},
                      scene.penWidth);
    }
    legend.Draw(painter);
    // Painting has to be finished before the image is read.
    painter.end();
    return PixelsOf(image);
}

}  // namespace wirolit
