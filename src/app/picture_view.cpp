#include "app/picture_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "app/stroke_clipping.h"

namespace wirolit {

namespace {

// The display bitmap's words are colour values, bytes R, G, B and a spare one: Qt's RGBX layout.
QImage Wrap(Bitmap& bitmap) {
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_RGBX8888);
}

// The spare byte of a display word, the fourth in memory.
constexpr std::uint32_t kSpareByte = 0xFF000000;

// Qt reads the spare byte as alpha; a picture made elsewhere may leave it 0. The rows of a
// 32-bit bitmap are whole words, so the pass sets the fourth byte of a word at a time.
void MakeOpaque(Bitmap& bitmap) {
    const auto width = static_cast<std::size_t>(bitmap.Width());
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap.Row(y));
        for (std::size_t x = 0; x < width; ++x) row[x] |= kSpareByte;
    }
}

bool FitsCoordinates(Point p, const ClipRectangle& rect) {
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom;
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
}

Bitmap& PictureView::PictureBitmap() {
    if (!picture_) picture_.emplace(0, 0, PixelFormat::Rgb32);
    return *picture_;
}

void PictureView::PictureChanged() {
    if (picture_) {
        if (picture_->Format() == PixelFormat::Rgb32) MakeOpaque(*picture_);
        if (picture_->Width() > 0 && picture_->Height() > 0)
            resize(picture_->Width(), picture_->Height());
    }
    update();
}

void PictureView::Draw(const Drawing& drawing) {
    if (!picture_) {
        picture_ = Bitmap::White(width(), height(), PixelFormat::Rgb32);
        update();
    }
    Bitmap& bitmap = *picture_;
    if (bitmap.Empty()) return;
    QImage image = Wrap(bitmap);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const ColourValue c = drawing.pen.colour;
    painter.setPen(QPen(QColor(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)),
                               static_cast<int>(BlueOf(c))),
                        drawing.pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Strokes that reach far beyond the picture are cut to it first, with a margin wider than
    // the pen, so that what shows is exactly the part of the true line inside the picture.
    const std::int64_t margin = 8 + drawing.pen.width;
    const ClipRectangle near{-margin, -margin, bitmap.Width() + margin, bitmap.Height() + margin};
    for (const Stroke& stroke : drawing.strokes) {
        if (FitsCoordinates(stroke.from, near) && FitsCoordinates(stroke.to, near)) {
            painter.drawLine(QLine(static_cast<int>(stroke.from.x), static_cast<int>(stroke.from.y),
                                   static_cast<int>(stroke.to.x), static_cast<int>(stroke.to.y)));
        } else if (const auto part = ClipSegment(stroke.from, stroke.to, near)) {
            painter.drawLine(QLineF(part->x0, part->y0, part->x1, part->y1));
        }
    }
    painter.end();
    update();
}

void PictureView::paintEvent(QPaintEvent*) {
    const bool shown = picture_ && !picture_->Empty();
    if (!shown && overlays_.empty()) return;
    QPainter painter(this);
    if (shown) painter.drawImage(0, 0, Wrap(*picture_));
    for (const Overlay& overlay : overlays_) {
        painter.save();
        overlay(painter);
        painter.restore();
    }
}

void PictureView::mousePressEvent(QMouseEvent* event) {
    if (!mouseDown_) return;
    const QPointF at = event->position();
    mouseDown_(event->button(), event->modifiers(), static_cast<std::int32_t>(std::floor(at.x())),
               static_cast<std::int32_t>(std::floor(at.y())));
}

}  // namespace wirolit
