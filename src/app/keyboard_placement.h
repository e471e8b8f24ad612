// Placing the axis point with the keyboard: a cross-hair on the picture view that the arrow keys
// move and Enter or Space sets down as a press of the mouse at that pixel.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

class QPainter;
class QWidget;

namespace wirolit {

class PictureView;

// The pixel where the cross-hair starts on a picture of `picture` pixels: column width / 2 and
// row height / 2, rounded down.
QPoint CentrePixel(QSize picture);

// The cross-hair at `at` moved by an arrow key: one pixel, ten with Shift, never off a picture of
// `picture` pixels. Any other key leaves it where it is.
QPoint MovedCrossHair(QPoint at, int key, Qt::KeyboardModifiers modifiers, QSize picture);

// The placement on one picture view. Begin gives the view the keyboard focus and shows the
// cross-hair at the centre pixel of the shown picture (of the view, before any picture); the
// arrow keys move it; Enter or Space ends the placement and presses the view's mouse-down
// handler at the cross-hair with the left button and no modifiers, the very path of a click
// there; Escape ends it with no change. The placement also ends when the view loses the focus or
// takes a press of the mouse. At its end the focus goes back to the control that held it at
// Begin. The cross-hair is painted over the shown bitmap, never into it.
class KeyboardPlacement : public QObject {
    Q_OBJECT

  public:
    explicit KeyboardPlacement(PictureView& view);

    void Begin();
    bool Active() const { return active_; }
    // Where the cross-hair is, in display coordinates, kept on the picture shown now.
    QPoint Position() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QSize PictureSize() const;
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers, bool repeated);
    void End();
    void Paint(QPainter& painter) const;

    PictureView& view_;
    bool active_ = false;
    QPoint at_;
    QPointer<QWidget> focusBefore_;
};

}  // namespace wirolit
