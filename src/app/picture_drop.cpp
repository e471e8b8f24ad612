/*
 * Turns dragged or pasted data into either a local file name or a decoded bitmap, and makes a
 * window with its controls a drop target. OneLocalFile reduces the data to names and accepts
 * exactly one that exists; ImageOf tries the raw image bytes before the toolkit's converted image,
 * and both routes end in ReadBytes. PictureDropTarget filters the drag events, asks OneLocalFile
 * on every enter, move and drop, and passes an accepted name to its callback. Its highlight flag
 * links the event filter to the overlay that paints the frame.
 */
#include "app/picture_drop.h"

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <span>

#include "app/picture_view.h"
#include "imaging/picture_formats.h"

namespace wirolit {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The names that `data` gives, whether local or not: its URLs, else its text as one name.
// A remote URL gives no name and spoils the lot, so that it is never taken for a local one.
std::optional<QStringList> NamesOf(const QMimeData& data) {
    QStringList names;
    // URLs take precedence: once there are any, the text is not looked at, even if it would name a
    // usable file.
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            if (!url.isLocalFile()) return std::nullopt;
            names << url.toLocalFile();
        }
        return names;
    }
    if (!data.hasText()) return std::nullopt;
    // Trimming comes before the line check, so a path followed by a single newline still counts as
    // one line, while two paths on two lines are refused.
    const QString text = data.text().trimmed();
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return std::nullopt;
    if (text.startsWith(QStringLiteral("file:"))) {
        const QUrl url(text);
        if (!url.isValid() || !url.isLocalFile()) return std::nullopt;
        names << url.toLocalFile();
    } else if (QDir::isAbsolutePath(text)) {
        names << text;
    }
    // Text that is neither a file URL nor an absolute path arrives here with an empty list, which
    // OneLocalFile refuses by its count.
    return names;
}

// The picture in `bytes` when they start as a format that opens, read by that format's reader.
std::optional<Bitmap> ReadBytes(const QByteArray& bytes, ColourOutput colours) {
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    // The format is judged by the leading bytes, not by the type name the data was offered under.
    // The span is cut to the data's size, so short data is not read past its end.
    const PictureFormat* format =
        FormatOfContent(std::span(start, std::min<std::size_t>(size, kSignatureBytes)));
    if (format == nullptr) return std::nullopt;
    // The stream reads straight from the memory of `bytes`, which must therefore outlive it. The
    // cast only meets the signature of fmemopen, as the mode is read-only. The smart pointer
    // closes the stream even when the reader throws.
    const std::unique_ptr<std::FILE, FileCloser> file(
        fmemopen(const_cast<char*>(bytes.constData()), size, "rb"));
    if (!file) throw std::bad_alloc();
    return format->read(file.get(), colours);
}

// The image types of `data`, PNG first, then the others in the order `data` gives them.
QStringList ImageTypes(const QMimeData& data) {
    QStringList types;
    const QString png = QStringLiteral("image/png");
    if (data.hasFormat(png)) types << png;
    for (const QString& type : data.formats())
        if (type.startsWith(QStringLiteral("image/")) && type != png) types << type;
    return types;
}

constexpr int kFrameWidth = 3;

}  // namespace

std::optional<QString> OneLocalFile(const QMimeData& data) {
    const std::optional<QStringList> names = NamesOf(data);
    if (!names || names->size() != 1) return std::nullopt;
    const QFileInfo info(names->first());
    if (!info.exists() || info.isDir()) return std::nullopt;
    return names->first();
}

std::optional<Bitmap> ImageOf(const QMimeData& data, ColourOutput colours) {
    for (const QString& type : ImageTypes(data)) {
        const QByteArray bytes = data.data(type);
        // Empty or unrecognised bytes move on to the next type, but an exception from a reader
        // leaves the loop, so later types are not tried after a damaged image.
        if (!bytes.isEmpty())
            if (std::optional<Bitmap> picture = ReadBytes(bytes, colours)) return picture;
    }
    if (!data.hasImage()) return std::nullopt;
    const QImage image = qvariant_cast<QImage>(data.imageData());
    if (image.isNull()) return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::bad_alloc();
    buffer.close();
    return ReadBytes(png, colours);
}

PictureDropTarget::PictureDropTarget(QWidget& window, PictureView& view,
                                     std::function<void(const QString&)> open)
    : QObject(&window), view_(view), open_(std::move(open)) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    // Only controls that exist at this moment get the filter, so the target has to be built after
    // the window's controls.
    for (QWidget* control : window.findChildren<QWidget*>()) control->installEventFilter(this);
    view_.AddOverlay([this](QPainter& painter) { PaintFrame(painter); });
}

bool PictureDropTarget::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const bool taken = OneLocalFile(*drag->mimeData()).has_value();
            if (taken) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            SetHighlighted(taken);
            // Returning true keeps the event from the control itself, whether the drag was
            // accepted or ignored.
            return true;
        }
        case QEvent::DragLeave:
            SetHighlighted(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop is not followed by a leave event, so the frame is removed here, before the
            // file is checked.
            SetHighlighted(false);
            const std::optional<QString> file = OneLocalFile(*drop->mimeData());
            if (!file) {
                drop->ignore();
                return true;
            }
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The name is copied into the call because the event's data need not last until it
            // runs. With `this` as context, Qt discards the call if the target is destroyed first.
            QMetaObject::invokeMethod(
                this, [this, name = *file] { open_(name); }, Qt::QueuedConnection);
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

void PictureDropTarget::SetHighlighted(bool highlighted) {
    // Move events keep coming during a drag, so the view is repainted only when the state changes.
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    view_.update();
}

// Whole pixels of one colour with no blending, so that the frame stays sharp at any scale.
void PictureDropTarget::PaintFrame(QPainter& painter) const {
    if (!highlighted_) return;
    // The frame follows the part of the view that shows, since a large picture can extend beyond
    // what its parent displays. If nothing is visible, the whole view is used.
    QRect area = view_.visibleRegion().boundingRect();
    if (area.isEmpty()) area = view_.rect();
    const QColor colour = view_.palette().color(QPalette::Highlight);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(area.left(), area.top(), area.width(), kFrameWidth), colour);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: with top 0 and height
    // 100 it is 99, and the strip covers rows 97 to 99. The right edge works the same way.
    painter.fillRect(QRect(area.left(), area.bottom() - kFrameWidth + 1, area.width(), kFrameWidth),
                     colour);
    painter.fillRect(QRect(area.left(), area.top(), kFrameWidth, area.height()), colour);
    painter.fillRect(QRect(area.right() - kFrameWidth + 1, area.top(), kFrameWidth, area.height()),
                     colour);
}

}  // namespace wirolit
