/*
 * Lets the user pick a pixel of the shown picture with the keys. Begin switches the placement on
 * and moves the focus to the view; from then on the event filter passes key presses to KeyPressed,
 * and the overlay paints the cross-hair. Accepting a pixel ends the placement and then calls the
 * view's mouse-down handler, so a key and a click run the same code. The filter and the painting
 * both depend on active_, and at_ is read through Position, which keeps it on the picture shown at
 * that moment.
 */
#include "app/keyboard_placement.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/picture_view.h"

namespace wirolit {

namespace {

constexpr int kShiftStep = 10;
// Each arm of the cross-hair runs from kArmGap to kArmEnd pixels from the marked pixel, which
// itself stays uncovered: a black line with a white pixel either side, seen on any picture.
constexpr int kArmGap = 2;
constexpr int kArmEnd = 10;

// The inner max keeps the upper bound from falling below 0: a width of 0 would give -1, and
// std::clamp is undefined when its bounds are reversed. An empty picture so yields pixel 0, 0.
QPoint Clamped(QPoint at, QSize picture) {
    return {std::clamp(at.x(), 0, std::max(picture.width() - 1, 0)),
            std::clamp(at.y(), 0, std::max(picture.height() - 1, 0))};
}

}  // namespace

// A picture of 517 by 388 gives column 258 and row 194.
QPoint CentrePixel(QSize picture) {
    return {picture.width() / 2, picture.height() / 2};
}

// The step is taken in full and clamped afterwards: Shift and Left from column 3 go to -7 and then
// to 0.
QPoint MovedCrossHair(QPoint at, int key, Qt::KeyboardModifiers modifiers, QSize picture) {
    const int step = modifiers.testFlag(Qt::ShiftModifier) ? kShiftStep : 1;
    switch (key) {
        case Qt::Key_Left:
            at.rx() -= step;
            break;
        case Qt::Key_Right:
            at.rx() += step;
            break;
        case Qt::Key_Up:
            at.ry() -= step;
            break;
        case Qt::Key_Down:
            at.ry() += step;
            break;
        default:
            break;
    }
    return Clamped(at, picture);
}

// The view is the parent and deletes this object with itself, so the reference, the filter and the
// overlay all last as long as they are needed.
KeyboardPlacement::KeyboardPlacement(PictureView& view) : QObject(&view), view_(view) {
    view_.installEventFilter(this);
    view_.AddOverlay([this](QPainter& painter) { Paint(painter); });
}

QSize KeyboardPlacement::PictureSize() const {
    const Bitmap* picture = view_.Picture();
    if (picture == nullptr || picture->Empty()) return view_.size();
    return {picture->Width(), picture->Height()};
}

QPoint KeyboardPlacement::Position() const {
    return Clamped(at_, PictureSize());
}

void KeyboardPlacement::Begin() {
    // Read before the view takes the focus, or the view itself would be remembered.
    focusBefore_ = QApplication::focusWidget();
    at_ = CentrePixel(PictureSize());
    active_ = true;
    view_.setFocus(Qt::OtherFocusReason);
    view_.update();
}

void KeyboardPlacement::End() {
    if (!active_) return;
    // Cleared before the focus moves: giving it back sends the view a FocusOut, which would
    // otherwise come through the filter and end the placement a second time.
    active_ = false;
    view_.update();
    // When the placement ends because the user went to another control, the view no longer has the
    // focus and the user's choice stands.
    if (focusBefore_ && view_.hasFocus()) focusBefore_->setFocus(Qt::OtherFocusReason);
}

bool KeyboardPlacement::eventFilter(QObject* watched, QEvent* event) {
    if (active_) {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                // A key that the placement uses stops here; others, such as Tab, go on to the
                // view.
                if (KeyPressed(key->key(), key->modifiers(), key->isAutoRepeat())) return true;
                break;
            }
            case QEvent::FocusOut:
            case QEvent::MouseButtonPress:
                // The event is not consumed, so a mouse press that ends the placement still
                // reaches the view as an ordinary click.
                End();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool KeyboardPlacement::KeyPressed(int key, Qt::KeyboardModifiers modifiers, bool repeated) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            at_ = MovedCrossHair(Position(), key, modifiers, PictureSize());
            view_.update();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: {
            // A held key sets the point down once.
            if (repeated) return true;
            const QPoint at = Position();
            // Ending first means that the cross-hair is gone and the focus is back before the
            // handler runs, which may open an error box.
            End();
            if (const PictureView::MouseDownHandler& press = view_.MouseDown())
                press(Qt::LeftButton, Qt::NoModifier, at.x(), at.y());
            return true;
        }
        case Qt::Key_Escape:
            End();
            return true;
        default:
            return false;
    }
}

// Whole pixels of plain black and white with no blending, so that the cross-hair stays as sharp
// as the picture's pixels at any scale.
void KeyboardPlacement::Paint(QPainter& painter) const {
    if (!active_) return;
    const QPoint at = Position();
    const int x = at.x();
    const int y = at.y();
    // Both ends count: 10 - 2 + 1 gives 9 pixels, from x - 10 to x - 2 on the left and from x + 2
    // to x + 10 on the right.
    const int length = kArmEnd - kArmGap + 1;
    painter.setRenderHint(QPainter::Antialiasing, false);
    // White goes first, 3 pixels wide, and black is laid 1 pixel wide along its middle; in the
    // reverse order the white would cover the black.
    for (const auto& [colour, half] : {std::pair{Qt::white, 1}, std::pair{Qt::black, 0}}) {
        const int width = 2 * half + 1;
        painter.fillRect(QRect(x - kArmEnd, y - half, length, width), colour);
        painter.fillRect(QRect(x + kArmGap, y - half, length, width), colour);
        painter.fillRect(QRect(x - half, y - kArmEnd, width, length), colour);
        painter.fillRect(QRect(x - half, y + kArmGap, width, length), colour);
    }
}

}  // namespace wirolit
