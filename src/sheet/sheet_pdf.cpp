#include "sheet/sheet_pdf.h"

#include <apriltag.h>
#include <tag36h11.h>

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QString>
#include <memory>
#include <new>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/offscreen_gui.h"

namespace wirolit {

namespace {

constexpr int kDotsPerInch = 1200;
constexpr double kUnitsPerMm = kDotsPerInch / 25.4;

double Units(double mm) {
    return mm * kUnitsPerMm;
}

QPageSize PageSizeOf(Paper paper) {
    switch (paper) {
        case Paper::A4:
            return QPageSize(QPageSize::A4);
        case Paper::Letter:
            return QPageSize(QPageSize::Letter);
        case Paper::A3:
            return QPageSize(QPageSize::A3);
    }
    return QPageSize(QPageSize::A4);
}

struct FamilyDeleter {
    void operator()(apriltag_family_t* f) const { tag36h11_destroy(f); }
};

// The black cells of the marker: the square of width_at_border cells is black but for the data bits
// that are set, each at (bit_x, bit_y) cells from the square's corner, the code's first bit its
// highest.
QPainterPath MarkerPath(const apriltag_family_t& family, const SheetMarker& marker) {
    const auto cells = static_cast<std::uint32_t>(family.width_at_border);
    const std::uint64_t code = family.codes[marker.id];
    std::vector<bool> white(cells * cells, false);
    for (std::uint32_t i = 0; i < family.nbits; ++i) {
        if ((code >> (family.nbits - 1 - i)) & 1)
            white[family.bit_y[i] * cells + family.bit_x[i]] = true;
    }
    const double cell = marker.sideMm / cells;
    // Each row's runs of black cells as rectangles of one path filled as a whole, so that the
    // edges they share leave no seam.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (std::uint32_t y = 0; y < cells; ++y) {
        for (std::uint32_t x = 0; x < cells;) {
            if (white[y * cells + x]) {
                ++x;
                continue;
            }
            std::uint32_t end = x;
            while (end < cells && !white[y * cells + end]) ++end;
            path.addRect(QRectF(Units(marker.leftMm + x * cell), Units(marker.topMm + y * cell),
                                Units((end - x) * cell), Units(cell)));
            x = end;
        }
    }
    return path;
}

QFont FontOf(double heightMm) {
    QFont font("DejaVu Sans");
    font.setPixelSize(static_cast<int>(Units(heightMm)));
    // Spaced letters are never joined into ligatures, so that the text reads back as typed.
    font.setLetterSpacing(QFont::AbsoluteSpacing, Units(0.01));
    return font;
}

}  // namespace

void WriteSheetPdf(const std::string& path, Paper paper) {
    const SheetLayout& layout = LayoutOf(paper);
    std::unique_ptr<apriltag_family_t, FamilyDeleter> family(tag36h11_create());
    if (!family) throw std::bad_alloc();
    // The sheet prints white outside each black square: a family whose border is the other way
    // round would need its own rendering.
    if (family->reversed_border) throw std::logic_error("tag36h11 with a reversed border");

    QPdfWriter writer(QString::fromStdString(path));
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(
        QPageLayout(PageSizeOf(paper), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setCreator("Wirolit");
    writer.setTitle(QString("Wirolit measuring sheet, %1").arg(PaperTitle(paper).data()));
    QPainter painter;
    if (!painter.begin(&writer)) throw Exception("Cannot create file " + path);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const SheetMarker& marker : layout.markers) painter.drawPath(MarkerPath(*family, marker));

    QPen outline(Qt::black);
    outline.setWidthF(Units(layout.outlineWidthMm));
    outline.setJoinStyle(Qt::MiterJoin);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(Units(layout.workLeftMm), Units(layout.workTopMm),
                            Units(layout.workWidthMm), Units(layout.workHeightMm)));

    // The scale bar: ten blocks of 10 mm, black and white by turns, in a thin frame.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    const double barTop = layout.scaleBarTopMm;
    const double barHeight = layout.scaleBarHeightMm;
    for (int block = 0; block < 10; block += 2) {
        painter.drawRect(QRectF(Units(layout.scaleBarLeftMm + 10.0 * block), Units(barTop),
                                Units(10), Units(barHeight)));
    }
    QPen thin(Qt::black);
    thin.setWidthF(Units(0.2));
    painter.setPen(thin);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(Units(layout.scaleBarLeftMm), Units(barTop),
                            Units(layout.scaleBarLengthMm), Units(barHeight)));

    const double textLeft = layout.workLeftMm;
    const double textWidth = layout.workWidthMm;
    painter.setFont(FontOf(3.5));
    painter.drawText(QRectF(Units(textLeft), Units(layout.textTopMm), Units(textWidth), Units(5)),
                     Qt::AlignHCenter | Qt::AlignTop,
                     QString("Wirolit measuring sheet %1 (%2 x %3 mm), markers tag36h11 %4-%5")
                         .arg(PaperTitle(paper).data())
                         .arg(layout.pageWidthMm)
                         .arg(layout.pageHeightMm)
                         .arg(layout.markers.front().id)
                         .arg(layout.markers.back().id));
    painter.setFont(FontOf(3));
    painter.drawText(
        QRectF(Units(textLeft), Units(layout.textTopMm + 5.5), Units(textWidth), Units(5)),
        Qt::AlignHCenter | Qt::AlignTop, QString("print at 100 %, not fitted to the page"));
    painter.drawText(QRectF(Units(layout.scaleBarLeftMm + layout.scaleBarLengthMm + 2),
                            Units(barTop - 1), Units(20), Units(barHeight + 2)),
                     Qt::AlignLeft | Qt::AlignVCenter, QString("100 mm"));
    if (!painter.end()) throw Exception("Cannot write file " + path);
}

void WriteSheetPdfWithoutDisplay(const std::string& path, Paper paper) {
    EnsureOffscreenGui();
    WriteSheetPdf(path, paper);
}

}  // namespace wirolit
