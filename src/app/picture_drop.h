// Pictures that come to the window by drag and drop or through the clipboard: which data is one
// local picture file, which holds an image, and the drop target over the whole window.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "imaging/jpeg_reader.h"
#include "platform/bitmap.h"

class QMimeData;
class QPainter;
class QWidget;

namespace wirolit {

class PictureView;

// The one local file that `data` names: a single file URL, or a text of one line that is a file
// URL or an absolute path. The file must exist and be no folder. Several names, remote URLs, text
// of anything else and names of missing files give none; nothing is fetched.
std::optional<QString> OneLocalFile(const QMimeData& data);

// The image that `data` holds, read by the reader of its format as a file of it would be: the
// bytes of an image type (PNG first) that a reader opens, else the toolkit's own image, handed to
// the PNG reader losslessly. None when `data` holds no image; a damaged image throws its reader's
// error. `colours` is the storage of colour JPEGs, as for a file.
std::optional<Bitmap> ImageOf(const QMimeData& data, ColourOutput colours);

// Makes `window` and every control in it take drops of one local file (OneLocalFile): the drop
// cursor accepts such a drag and refuses every other, also over the edit fields, which would take
// the text of any drag themselves. A drop hands the file to `open` once the drop is over, from
// the event loop, so that the drag source is answered before the file is loaded. While an
// accepted drag is over the window, `view` shows a frame along its visible part.
class PictureDropTarget : public QObject {
    Q_OBJECT

  public:
    PictureDropTarget(QWidget& window, PictureView& view, std::function<void(const QString&)> open);

    bool Highlighted() const { return highlighted_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void SetHighlighted(bool highlighted);
    void PaintFrame(QPainter& painter) const;

    PictureView& view_;
    std::function<void(const QString&)> open_;
    bool highlighted_ = false;
};

}  // namespace wirolit
