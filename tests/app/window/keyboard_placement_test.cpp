// The axis placed with the keyboard: the cross-hair's moves, and the same result as a click at
// the same pixel for every kind of axis.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/keyboard_placement.h"
#include "app/main_window.h"
#include "app/picture_view.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// 4 x 4, an L of three body pixels away from row 0 and column 0, so that the moment depends on
// where the axis goes.
ColourValue Ell(std::int32_t x, std::int32_t y) {
    // The body is (1, 1), (1, 2) and (2, 2). The conditional operator binds last, so the whole
    // condition picks the colour.
    return (x == 1 && (y == 1 || y == 2)) || (x == 2 && y == 2) ? kDarkBlue : clWhite;
}

}  // namespace

// Places the axis in one window with keys and in a second with a mouse press at the same pixel,
// then compares state, texts and the painted view. The two helper functions for the centre and for
// one move are tested alone first, because the window tests build on their results.
class KeyboardPlacementTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Kept apart from clickBoxes_ so that the boxes of the two windows can be compared. Both
    // outlive the single data rows while the checks count from zero, so each newly shown form has
    // to start with an empty recorder.
    BoxRecorder recorder_;
    BoxRecorder clickBoxes_;

    QString Picture() const { return dir_.filePath(QStringLiteral("ell.bmp")); }

    // A shown window with the L loaded and detected (unless `load` is false), the kind `radio`
    // chosen with an angle of 30 degrees and "Wybierz" pressed.
    std::unique_ptr<TForm1> ChooseAxis(bool load, const QString& radio, BoxRecorder& boxes) {
        auto form = ShowFormRecordingBoxes(boxes);
        // QVERIFY returns without a value and so cannot be used here; a null result stands for the
        // failure and the caller checks it.
        if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
        // focusWidget() gives a widget only in the active window, and the keyboard tests send
        // their keys through it.
        QApplication::setActiveWindow(form.get());
        if (load) {
            form->OpenPicture(Picture());
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        }
        // Must be set before Button4 is pressed, since that press reads the angle from the field.
        form->Edit4->setText(QStringLiteral("30"));
        form->Edit1->setText(QStringLiteral("4"));
        QTest::mouseClick(form->findChild<QRadioButton*>(radio), Qt::LeftButton);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        return form;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        WriteBmp24(Picture(), 4, 4, Ell);
    }

    void TheCrossHairStartsAtTheCentrePixel_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QPoint>("centre");
        // Half of each side in whole numbers: 517 / 2 gives 258 and 388 / 2 gives 194. For the
        // single pixel 1 / 2 gives 0, which is still inside the picture.
        QTest::newRow("the empty view") << QSize(517, 388) << QPoint(258, 194);
        QTest::newRow("one pixel") << QSize(1, 1) << QPoint(0, 0);
        QTest::newRow("wider than the view") << QSize(1552, 388) << QPoint(776, 194);
    }
    void TheCrossHairStartsAtTheCentrePixel() {
        QFETCH(QSize, picture);
        QFETCH(QPoint, centre);
        QCOMPARE(CentrePixel(picture), centre);
    }

    void ArrowsMoveTheCrossHairOnThePicture_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QPoint>("moved");
        // The columns hold plain int, so keys and modifiers are converted here and the modifiers
        // are turned back into flags when the test runs.
        const int shift = Qt::ShiftModifier;
        const int none = Qt::NoModifier;
        QTest::newRow("right") << QPoint(5, 5) << int(Qt::Key_Right) << none << QPoint(6, 5);
        QTest::newRow("up by ten") << QPoint(5, 15) << int(Qt::Key_Up) << shift << QPoint(5, 5);
        QTest::newRow("keypad down")
            << QPoint(5, 5) << int(Qt::Key_Down) << int(Qt::KeypadModifier) << QPoint(5, 6);
        QTest::newRow("left at the edge")
            << QPoint(0, 5) << int(Qt::Key_Left) << none << QPoint(0, 5);
        QTest::newRow("ten right stops at the last column")
            << QPoint(15, 5) << int(Qt::Key_Right) << shift << QPoint(19, 5);
        QTest::newRow("ten down stops at the last row")
            << QPoint(5, 8) << int(Qt::Key_Down) << shift << QPoint(5, 9);
        QTest::newRow("another key") << QPoint(5, 5) << int(Qt::Key_A) << shift << QPoint(5, 5);
    }
    void ArrowsMoveTheCrossHairOnThePicture() {
        QFETCH(QPoint, at);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QPoint, moved);
        // The picture is 20 by 10, so the last pixel is (19, 9). A step of ten from column 15
        // would reach 25 and stops at 19; from row 8 it would reach 18 and stops at 9.
        QCOMPARE(MovedCrossHair(at, key, Qt::KeyboardModifiers(modifiers), QSize(20, 10)), moved);
    }

    // Each kind of axis has a row, and the three keys that place it are spread over the rows. The
    // last row has no picture, where placing still works and the moment is what fails.
    void EnterOrSpacePlacesTheAxisAsAClickThere_data() {
        QTest::addColumn<bool>("load");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("placeKey");
        QTest::newRow("Prostopadła, Return") << true << "RadioButton1" << int(Qt::Key_Return);
        QTest::newRow("Pionowa, Enter") << true << "RadioButton2" << int(Qt::Key_Enter);
        QTest::newRow("Pozioma, Space") << true << "RadioButton3" << int(Qt::Key_Space);
        QTest::newRow("Skośna, Return") << true << "RadioButton4" << int(Qt::Key_Return);
        QTest::newRow("no picture yet") << false << "RadioButton4" << int(Qt::Key_Space);
    }
    void EnterOrSpacePlacesTheAxisAsAClickThere() {
        QFETCH(bool, load);
        QFETCH(QString, radio);
        QFETCH(int, placeKey);

        const std::unique_ptr<TForm1> keys = ChooseAxis(load, radio, recorder_);
        QVERIFY(keys);
        QVERIFY(keys->Placement().Active());
        // The press on Button4 has to hand the focus to the picture, or the arrow keys below would
        // go to the button.
        QCOMPARE(QApplication::focusWidget(), keys->Image1);
        // The 4 by 4 picture fills a view of 388 by 388, 97 view pixels for each of its own, so
        // its centre is (194, 194). The empty view is 517 wide, which gives 258.
        const QPoint centre = load ? QPoint(194, 194) : QPoint(258, 194);
        QCOMPARE(keys->Placement().Position(), centre);
        // Looks up the focused widget at each key, as a real keyboard would, instead of sending
        // straight to Image1. A focus lost halfway therefore shows up as a wrong position.
        const auto key = [](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(code), modifiers);
        };
        key(Qt::Key_Right);
        key(Qt::Key_Down, Qt::ShiftModifier);
        key(Qt::Key_Up);
        for (int i = 0; i < 3; ++i) key(Qt::Key_Left, Qt::ShiftModifier);
        // One right and three times ten left give -29; ten down and one up give +9. From (194,
        // 194) this is (165, 203), from (258, 194) it is (229, 203), and no step meets an edge.
        const QPoint at = centre + QPoint(1 - 30, 10 - 1);
        QCOMPARE(keys->Placement().Position(), at);
        key(placeKey);
        QVERIFY(!keys->Placement().Active());
        QCOMPARE(QApplication::focusWidget(), keys->Button4);
        QVERIFY(!keys->State().AwaitingAxisPoint);
        QCOMPARE(QPoint(keys->State().AxisX, keys->State().AxisY), at);
        QTest::mouseClick(keys->Button3, Qt::LeftButton);

        const std::unique_ptr<TForm1> click = ChooseAxis(load, radio, clickBoxes_);
        QVERIFY(click);
        // The press alone places the axis, without a release, and it must also end the placement
        // that Button4 started.
        QTest::mousePress(click->Image1, Qt::LeftButton, Qt::NoModifier, at);
        QVERIFY(!click->Placement().Active());
        QTest::mouseClick(click->Button3, Qt::LeftButton);

        // Without a picture the moment has no body to work on: the same box for both.
        QCOMPARE(recorder_.boxes.size(), std::size_t{load ? 0u : 1u});
        QCOMPARE(clickBoxes_.boxes.size(), recorder_.boxes.size());
        // The box list is empty when a picture was loaded, so its first entry may be read only in
        // the other case.
        if (!load) QCOMPARE(recorder_.boxes[0].text, clickBoxes_.boxes[0].text);
        // Counted in pixels of the picture, not of the enlarged view: the three pixels of the L.
        QCOMPARE(keys->State().ObjectPixelCount, load ? 3 : 0);
        QCOMPARE(keys->State().AxisKind, click->State().AxisKind);
        QCOMPARE(QPoint(keys->State().AxisX, keys->State().AxisY),
                 QPoint(click->State().AxisX, click->State().AxisY));
        QCOMPARE(keys->State().AxisSlope, click->State().AxisSlope);
        QCOMPARE(keys->State().AxisIntercept, click->State().AxisIntercept);
        QCOMPARE(keys->State().AwaitingAxisPoint, click->State().AwaitingAxisPoint);
        QCOMPARE(keys->State().Moment, click->State().Moment);
        QCOMPARE(keys->Edit3->text(), click->Edit3->text());
        // The grab includes what is painted over the bitmap, so a cross-hair left behind in either
        // window would show here.
        QCOMPARE(keys->Image1->grab().toImage(), click->Image1->grab().toImage());
    }

    // The cross-hair shows over the picture and never in its bitmap; leaving the placement by
    // Escape or by moving the focus away changes nothing.
    void LeavingThePlacementChangesNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("the focus elsewhere") << false;
    }
    void LeavingThePlacementChangesNothing() {
        QFETCH(bool, escape);
        auto form = ShowFormRecordingBoxes(recorder_);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QApplication::setActiveWindow(form.get());
        form->OpenPicture(Picture());
        // Taken before Button4 starts the placement, so it has no cross-hair and can serve as the
        // state to come back to.
        const QImage before = form->Image1->grab().toImage();
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QTest::keyClick(form->Image1, Qt::Key_Down);

        const QImage shown = form->Image1->grab().toImage();
        // One step down puts the mark at (194, 195), and both points lie on its arms, five pixels
        // away. At 97 view pixels per picture pixel, (194, 190) falls in picture pixel (2, 1),
        // which is white, and (199, 195) in (2, 2), which is dark blue. The grab shows black at
        // both, while the bitmap keeps those two colours.
        QCOMPARE(shown.pixelColor(194, 195 - 5), QColor(Qt::black));
        QCOMPARE(shown.pixelColor(194 + 5, 195), QColor(Qt::black));
        QCOMPARE(ShownPixel(*form, 194, 195 - 5), clWhite);
        QCOMPARE(ShownPixel(*form, 194 + 5, 195), kDarkBlue);

        if (escape) {
            QTest::keyClick(form->Image1, Qt::Key_Escape);
            // Escape gives the focus back to the button that started the placement; in the other
            // case the move of the focus is itself what ends it.
            QCOMPARE(QApplication::focusWidget(), form->Button4);
        } else {
            form->Edit1->setFocus();
        }
        QVERIFY(!form->Placement().Active());
        // Sent straight to the picture, whoever has the focus. With the placement over, Return
        // must not set a point, so the axis stays at (0, 0) and the window goes on waiting for
        // one.
        QTest::keyClick(form->Image1, Qt::Key_Return);
        QVERIFY(form->State().AwaitingAxisPoint);
        QCOMPARE(form->State().AxisX, 0);
        QCOMPARE(form->State().AxisY, 0);
        QCOMPARE(form->Image1->grab().toImage(), before);
        QVERIFY(recorder_.boxes.empty());
    }
};

QTEST_MAIN(KeyboardPlacementTest)
#include "keyboard_placement_test.moc"
