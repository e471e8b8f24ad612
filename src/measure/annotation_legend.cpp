/*
 * Lays out a legend as rows of swatch and text, finds a place for it in a drawing and paints it.
 * The constructor tries text heights from large to small, building a Layout for each, and keeps
 * only the first height that fits and the box that Place picks for it. Draw builds the Layout
 * again from the stored content and that height, so a Layout must depend on nothing else or the
 * rows would no longer match the box. Marks are drawn by DrawSwatch from the row's cell, while the
 * scale bar has its own path through RoundScaleBar and DrawBar because its length is a
 * measurement.
 */
#include "measure/annotation_legend.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLineF>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "measure/annotation_marks.h"

namespace wirolit {

namespace {

constexpr QRgb kFrame = qRgb(110, 110, 110);
constexpr QRgb kText = qRgb(0, 0, 0);
constexpr QRgb kBar = qRgb(0, 0, 0);
constexpr int kMinTextPixels = 9;
constexpr int kMaxTextPixels = 32;
// The scale bar is at most this many text heights long.
constexpr double kBarTexts = 6;

// Says how a row's left part is drawn. Bar differs from the rest: Draw sends it to DrawBar, and
// DrawSwatch draws nothing for it.
enum class Swatch { Centroid, LeastAxis, LargestAxis, Axis, Number, Bar };

struct Row {
    Swatch swatch;
    QString text;
};

QString AxisText(AxisLine::Kind kind) {
    switch (kind) {
        case AxisLine::Kind::Vertical:
            return QStringLiteral("axis (vertical)");
        case AxisLine::Kind::Horizontal:
            return QStringLiteral("axis (horizontal)");
        case AxisLine::Kind::Oblique:
            return QStringLiteral("axis (oblique)");
        // The perpendicular kind leaves the switch for the return below it, so the function
        // returns a text whatever the value.
        case AxisLine::Kind::Perpendicular:
            break;
    }
    return QStringLiteral("axis (perpendicular)");
}

// A font the machine has, drawn the same on every screen setting: the grayscale smoothing of
// glyphs, not the colour fringes that a display's subpixel order would ask for.
QFont LegendFont(int pixels) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixels);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    font.setStyleStrategy(QFont::NoSubpixelAntialias);
    return font;
}

// The legend's rows and sizes at a text height.
struct Layout {
    QFont font;
    int pad = 0;  // around the rows, and between the legend and the drawing's edge
    int gap = 0;  // between a swatch and its text
    int swatchWidth = 0;
    int rowHeight = 0;
    std::vector<Row> rows;
    std::optional<ScaleBar> bar;
    QSize size;

    // Every size follows from the text height: at 20 pixels the padding and gap are 10 and a
    // swatch is 40 wide. Sizes are rounded up so that text is not cut short. The mark rows depend
    // on the axis's kind and the bar row on the scale, so content with neither gives no rows.
    Layout(const LegendContent& content, int textPixels) : font(LegendFont(textPixels)) {
        const QFontMetricsF metrics(font);
        pad = static_cast<int>(std::ceil(0.5 * textPixels));
        gap = pad;
        swatchWidth = 2 * textPixels;
        rowHeight = static_cast<int>(std::ceil(1.15 * metrics.height()));
        if (content.axisKind) {
            rows.push_back({Swatch::Centroid, QStringLiteral("centroid")});
            rows.push_back({Swatch::LeastAxis, QStringLiteral("least principal axis")});
            rows.push_back({Swatch::LargestAxis, QStringLiteral("largest principal axis")});
            rows.push_back({Swatch::Axis, AxisText(*content.axisKind)});
            if (content.numbered) rows.push_back({Swatch::Number, QStringLiteral("body number")});
        }
        int width = 0;
        for (const Row& row : rows) {
            width = std::max(width,
                             swatchWidth + gap +
                                 static_cast<int>(std::ceil(metrics.horizontalAdvance(row.text))));
        }
        if (content.pixelsPerM) {
            bar = RoundScaleBar(*content.pixelsPerM, kBarTexts * textPixels);
            const QString label = QString::fromStdString(bar->label);
            rows.push_back({Swatch::Bar, label});
            // The bar starts at the row's left edge and can be longer than a swatch, so this row's
            // width counts the bar's own pixels in place of the swatch width.
            width =
                std::max(width, bar->pixels + gap +
                                    static_cast<int>(std::ceil(metrics.horizontalAdvance(label))));
        }
        size = {width + 2 * pad, static_cast<int>(rows.size()) * rowHeight + 2 * pad};
    }
};

// Of the corners and then the edges' middles, the first box of `box`'s size, `margin` from the
// edges, that holds the fewest body pixels.
QRect Place(QSize box, int margin, QSize drawing, const BodyPixelCount& bodyPixels) {
    // The constructor asks only for boxes of at most half the drawing each way, and the margin is
    // at most half the box, so none of these coordinates is negative and each candidate lies
    // inside the drawing, as BodyPixelCount requires.
    const int right = drawing.width() - margin - box.width();
    const int bottom = drawing.height() - margin - box.height();
    const int centre = (drawing.width() - box.width()) / 2;
    const int middle = (drawing.height() - box.height()) / 2;
    const QPoint places[] = {{right, bottom},  {margin, bottom}, {right, margin}, {margin, margin},
                             {centre, bottom}, {centre, margin}, {right, middle}, {margin, middle}};
    QRect best;
    std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
    for (const QPoint& place : places) {
        const QRect candidate(place, box);
        const std::int64_t count = bodyPixels(candidate);
        // A strict comparison keeps the earlier place on a tie, so the order of the list is the
        // order of preference. No later place can beat a count of zero, so the search ends there.
        if (count < fewest) {
            best = candidate;
            fewest = count;
            if (count == 0) break;
        }
    }
    return best;
}

// The swatch of a mark row in `cell`, drawn as the mark is, with pens `pen` wide.
void DrawSwatch(QPainter& painter, Swatch swatch, AxisLine::Kind axisKind, const QRectF& cell,
                double textPixels, double pen) {
    const QPointF c = cell.center();
    const double r = 0.35 * textPixels;
    const QLineF across(cell.left() + 0.1 * cell.width(), c.y(), cell.right() - 0.1 * cell.width(),
                        c.y());
    switch (swatch) {
        case Swatch::Centroid:
            painter.setPen(QPen(QColor(kCentroidColour), pen));
            painter.drawLine(c - QPointF(r, r), c + QPointF(r, r));
            painter.drawLine(c - QPointF(r, -r), c + QPointF(r, -r));
            break;
        case Swatch::LeastAxis:
            painter.setPen(QPen(QColor(kLeastAxisColour), pen));
            painter.drawLine(across);
            break;
        case Swatch::LargestAxis:
            painter.setPen(QPen(QColor(kLargestAxisColour), pen));
            painter.drawLine(across);
            break;
        case Swatch::Axis:
            painter.setPen(QPen(QColor(kAxisColour), pen));
            switch (axisKind) {
                case AxisLine::Kind::Perpendicular:
                    painter.drawEllipse(c, r, r);
                    painter.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
                    painter.drawLine(c - QPointF(0, r), c + QPointF(0, r));
                    break;
                case AxisLine::Kind::Vertical:
                    painter.drawLine(c - QPointF(0, 0.4 * cell.height()),
                                     c + QPointF(0, 0.4 * cell.height()));
                    break;
                case AxisLine::Kind::Horizontal:
                    painter.drawLine(across);
                    break;
                case AxisLine::Kind::Oblique:
                    // With y growing downwards this runs from the lower left to the upper right.
                    // It is a fixed slant, not the angle of the measured axis.
                    painter.drawLine(c + QPointF(-1.5 * r, r), c + QPointF(1.5 * r, -r));
                    break;
            }
            break;
        case Swatch::Number: {
            const double side = 0.9 * textPixels;
            painter.fillRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side),
                             QColor(BodyColour(1)));
            painter.setPen(QPen(QColor(kNumberColour), std::max(1.0, textPixels / 12)));
            // The digit 1 is the right-hand side of its cell, half its height wide.
            const double height = 0.7 * textPixels;
            // The strokes of the digit 1 lie half its height to the right of its corner, so
            // starting that far left of the centre puts them in the middle of the coloured square.
            DrawBodyNumber(painter, 1, c - QPointF(height / 2, height / 2), height);
            break;
        }
        case Swatch::Bar:
            break;
    }
}

// The scale bar with a tick at each end, `pixels` long from `left`, centred on `y`; in whole
// pixels, so that its length is exact.
void DrawBar(QPainter& painter, int left, int y, int pixels, int textPixels) {
    // At a text height of 20 the bar is 4 thick and its ticks 12 high; at 9 the lower limit gives
    // 2 and the ticks are 5, so the ticks still stand out from the bar.
    const int thickness = std::max(2, textPixels / 5);
    const int tick = std::max(thickness + 2, textPixels * 3 / 5);
    const QColor colour(kBar);
    painter.fillRect(QRect(left, y - thickness / 2, pixels, thickness), colour);
    painter.fillRect(QRect(left, y - tick / 2, thickness, tick), colour);
    // The right tick is set inside the end of the bar, so that the ticks add nothing to its
    // length.
    painter.fillRect(QRect(left + pixels - thickness, y - tick / 2, thickness, tick), colour);
}

}  // namespace

// Both arguments must be above zero, as the logarithm needs a positive length. With 20000 pixels
// per metre and at most 120 pixels there are 20 pixels per millimetre and room for 6 mm: the unit
// is 1, the step 5 fits, and the bar is 5 mm, 100 pixels long and labelled "5 mm".
ScaleBar RoundScaleBar(double pixelsPerM, double maxPixels) {
    const double pixelsPerMm = pixelsPerM / 1000;
    const double longestMm = maxPixels / pixelsPerMm;
    // Just below a power of ten, log10 rounds up to it.
    int exponent = static_cast<int>(std::floor(std::log10(longestMm)));
    // Were the power left too large, not even one unit would fit below and the length would stay
    // zero.
    if (std::pow(10.0, exponent) > longestMm) --exponent;
    const double unit = std::pow(10.0, exponent);
    ScaleBar bar;
    // The steps go from large to small, so the first that fits is the longest. One unit is at most
    // the longest length by now, so a step is found.
    for (const int step : {5, 2, 1}) {
        if (step * unit <= longestMm) {
            bar.millimetres = step * unit;
            break;
        }
    }
    bar.pixels = std::max(1, static_cast<int>(std::lround(bar.millimetres * pixelsPerMm)));
    // A negative exponent gives as many decimals as the step needs: -1 prints 0.5 with one
    // decimal, while 1 prints 20 with none.
    bar.label = QString::number(bar.millimetres, 'f', std::max(0, -exponent)).toStdString() + " mm";
    return bar;
}

Legend::Legend(const LegendContent& content, QSize size, const BodyPixelCount& bodyPixels)
    : content_(content) {
    // A drawing of 1000 by 800 pixels starts at a text height of 16, from its shorter side.
    const int preferred =
        static_cast<int>(std::lround(std::min(size.width(), size.height()) / 50.0));
    for (int text = std::clamp(preferred, kMinTextPixels, kMaxTextPixels); text >= kMinTextPixels;
         --text) {
        const Layout layout(content, text);
        // Without rows no smaller text would help. The box stays unset, which Draw takes as
        // nothing to draw.
        if (layout.rows.empty()) return;
        // Doubling the legend's size instead of halving the drawing's keeps the test exact for odd
        // sizes.
        if (2 * layout.size.width() <= size.width() && 2 * layout.size.height() <= size.height()) {
            textPixels_ = text;
            box_ = Place(layout.size, layout.pad, size, bodyPixels);
            return;
        }
    }
}

void Legend::Draw(QPainter& painter) const {
    if (!box_) return;
    const Layout layout(content_, textPixels_);
    const QRect box = *box_;
    // The pen, brush, font and render hints changed below are put back by the restore at the end,
    // so the caller's painter keeps its own.
    painter.save();
    // Fills, the frame and the scale bar are drawn without smoothing so that their edges fall on
    // whole pixels; it is switched on for mark rows alone.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, QColor(kLegendFill));
    painter.setPen(QPen(QColor(kFrame), 1));
    // Without this a brush left by the caller would fill the frame, and also the circle that
    // DrawSwatch draws for a perpendicular axis.
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
    // rectangle is made smaller by one to keep the frame within the box.
    painter.drawRect(box.adjusted(0, 0, -1, -1));

    painter.setFont(layout.font);
    const QFontMetricsF metrics(layout.font);
    const double pen = std::max(1.0, textPixels_ / 8.0);
    const int left = box.left() + layout.pad;
    int top = box.top() + layout.pad;
    for (const Row& row : layout.rows) {
        int textLeft = left + layout.swatchWidth + layout.gap;
        if (row.swatch == Swatch::Bar) {
            DrawBar(painter, left, top + layout.rowHeight / 2, layout.bar->pixels, textPixels_);
            // The text follows this bar's own end, not the swatch column, just as the layout
            // counted its width.
            textLeft = left + layout.bar->pixels + layout.gap;
        } else {
            painter.setRenderHint(QPainter::Antialiasing, true);
            // Mark rows are there only with the axis's kind.
            DrawSwatch(painter, row.swatch, *content_.axisKind,
                       QRectF(left, top, layout.swatchWidth, layout.rowHeight), textPixels_, pen);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        painter.setPen(QColor(kText));
        // Text is placed by its baseline, so the row's spare height is halved above the text and
        // the ascent added. With a row of 23, a text height of 20 and an ascent of 16, the
        // baseline is 17.5 below the row's top.
        const double baseline = top + (layout.rowHeight - metrics.height()) / 2 + metrics.ascent();
        painter.drawText(QPointF(textLeft, baseline), row.text);
        top += layout.rowHeight;
    }
    painter.restore();
}

}  // namespace wirolit
