// The picture view of the window: shows its own display bitmap unscaled at its top-left corner
// and takes the bitmap's size.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/strokes.h"

class QPainter;

namespace wirolit {

class PictureView : public QWidget {
  public:
    using MouseDownHandler =
        std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, std::int32_t x, std::int32_t y)>;
    // Paints over the shown bitmap, in the view's coordinates, without touching the bitmap.
    using Overlay = std::function<void(QPainter& painter)>;

    explicit PictureView(QWidget* parent = nullptr);

    // Runs for a press of any mouse button, with the position in display coordinates.
    void SetMouseDownHandler(MouseDownHandler handler) { mouseDown_ = std::move(handler); }
    const MouseDownHandler& MouseDown() const { return mouseDown_; }

    // Overlays are painted in the order they were added, on every paint, with or without a
    // picture; their owner calls update() when what they show changes.
    void AddOverlay(Overlay overlay) { overlays_.push_back(std::move(overlay)); }

    bool HasPicture() const { return picture_.has_value(); }
    // The bitmap the view shows, which an empty one becomes when the view has none yet. The
    // caller may replace its content and must then call PictureChanged.
    Bitmap& PictureBitmap();
    // The shown bitmap, or none before the first picture.
    const Bitmap* Picture() const { return picture_ ? &*picture_ : nullptr; }
    // Takes the size of a changed bitmap (unless it is 0 wide or high) and repaints.
    void PictureChanged();

    // Draws the strokes into the shown bitmap; a view without a picture first gets a white one
    // of its current size.
    void Draw(const Drawing& drawing);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::optional<Bitmap> picture_;
    MouseDownHandler mouseDown_;
    std::vector<Overlay> overlays_;
};

}  // namespace wirolit
