// The handlers with the core behind them, driven through the window as the user drives it:
// the real file dialog, the buttons and presses on the picture.
#include <QImage>
#include <QKeySequence>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_view.h"
#include "support/jpeg_fixtures.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// Loads small pictures through the real dialog, clicks the window's buttons and presses on the
// picture, then compares the analysis state, the recorded error boxes and single pixels of what is
// shown. The usual path is load, choose an axis kind, detect, press to place the axis, type mass
// and length, compute. A press counts only while the placement is armed; loading and refreshing
// arm it, and a press that succeeds disarms it. Presses and shown pixels are in display
// coordinates, so with the 4 x 4 square at scale 97 the point (97, 194) is image point (1, 2).
bool AllWhite(const Bitmap& bitmap) {
    for (std::int32_t y = 0; y < bitmap.Height(); ++y)
        for (std::int32_t x = 0; x < bitmap.Width(); ++x)
            if (bitmap.Pixel(x, y) != clWhite) return false;
    return true;
}

}  // namespace

// The picture folder is filled once and shared by all tests, while the form is built anew for each
// test row, so no placement, count or dialog choice carries over from one to the next.
class WindowFlowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
    // Receives the error boxes of form_. Tests that expect a second error clear it first, so that
    // each count is of one step only.
    BoxRecorder recorder_;

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    const AnalysisState& State() const { return form_->State(); }
    // Sends the press without a release, at a point of Image1 itself and not of the window. The
    // coordinates are display pixels, so they have to be divided by the display scale to find the
    // image pixel.
    void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(form_->Image1, button, Qt::NoModifier, QPoint(x, y));
    }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // The common start of most tests: a 4 x 4 white picture with dark blue pixels in rows and
    // columns 1 and 2. It also arms the placement, so a press right after it is accepted.
    void LoadSquare() {
        LoadThroughDialog(*form_, Path("square.bmp"));
        QVERIFY(recorder_.boxes.empty());
        QVERIFY(State().SourceBitmap.has_value());
    }

  private slots:
    // Besides the regular pictures the folder gets a bitmap under a JPEG name, a bitmap with two
    // dots in its name and a file of no bytes at all.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        WriteLoadPictures(dir_.path());
        QVERIFY(QFile::copy(Path("square.bmp"), Path("square_as.jpg")));
        QVERIFY(QFile::copy(Path("square.bmp"), Path("square.old.bmp")));
        WriteBytes(Path("empty.bmp"), QByteArray());
    }
    void init() {
        form_ = ShowFormRecordingBoxes(recorder_);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // Destroys the form while the recorder its boxes go to still exists.
    void cleanup() { form_.reset(); }

    void LoadingShowsThePictureAtTheDisplayHeight() {
        LoadSquare();
        QCOMPARE(form_->OpenDialog1->FileName(), Path("square.bmp"));
        QCOMPARE(State().SourceBitmap->Width(), 4);
        QCOMPARE(State().SourceBitmap->Pixel(1, 1), kDarkBlue);
        QVERIFY(State().MaskBitmap.has_value());
        QCOMPARE(State().MaskBitmap->Width(), 4);
        QCOMPARE(State().MaskBitmap->Height(), 4);
        // AllWhite is also true of a bitmap without pixels, so the size is checked first.
        QVERIFY(AllWhite(*State().MaskBitmap));
        // The picture is scaled to a height of 388: 388 / 4 rows = 97, and 4 columns x 97 give the
        // width of 388.
        QCOMPARE(State().DisplayScale, 97.0);
        QVERIFY(State().AwaitingAxisPoint);
        QCOMPARE(form_->Image1->geometry(), QRect(53, 21, 388, 388));
        // 150 / 97 falls in column and row 1, a pixel of the body; (20, 300) falls in column 0,
        // row 3, which is background.
        QCOMPARE(ShownPixel(*form_, 150, 150), kDarkBlue);
        QCOMPARE(ShownPixel(*form_, 20, 300), clWhite);
    }

    void ALoadResetsThePlacementAndKeepsTheCounts() {
        // Uses up the placement before the first load, so the press at (97, 194) is accepted only
        // because loading armed it again.
        Press(30, 40);
        LoadSquare();
        Click(form_->Button2);
        QCOMPARE(State().ObjectPixelCount, 4);
        Press(97, 194);
        QCOMPARE(State().AxisX, 97);

        LoadThroughDialog(*form_, Path("wide.bmp"));
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(State().AxisX, 0);
        QCOMPARE(State().AxisY, 0);
        QVERIFY(State().AwaitingAxisPoint);
        // The count and the two rows still describe the square, although the mask is already the
        // blank one of the wide picture. They change only with the next detection.
        QCOMPARE(State().ObjectPixelCount, 4);
        QCOMPARE(State().FirstObjectRow, 1);
        QCOMPARE(State().LastObjectRow, 2);
        QCOMPARE(State().MaskBitmap->Width(), 8);
        QVERIFY(AllWhite(*State().MaskBitmap));
        // The wide picture has 2 rows and 8 columns: 388 / 2 = 194, and 8 x 194 = 1552.
        QCOMPARE(State().DisplayScale, 194.0);
        QCOMPARE(form_->Image1->size(), QSize(1552, 388));
        // The group box shows, and so takes presses on, only the left 580 columns.
        QCOMPARE(form_->Image1->visibleRegion().boundingRect(), QRect(0, 0, 580, 388));
    }

    void TheDialogOpensWithTheFileChosenLast() {
        // A starting text that no dialog would show, so that a name field that was never read is
        // not taken for an empty one.
        QString shown = QStringLiteral("not read");
        // A null path makes the helper cancel the dialog; the last argument receives what the name
        // field held on opening.
        LoadThroughDialog(*form_, QString(), &shown);
        QCOMPARE(shown, QString());
        LoadSquare();
        LoadThroughDialog(*form_, QString(), &shown);
        QCOMPARE(shown, QStringLiteral("square.bmp"));
        QCOMPARE(form_->OpenDialog1->Dialog()->directory().absolutePath(), dir_.path());
    }

    void ANameWithAnotherExtensionIsReadByItsContent() {
        LoadThroughDialog(*form_, Path("square.old.bmp"));
        QVERIFY(recorder_.boxes.empty());
        QVERIFY(State().SourceBitmap.has_value());
        QCOMPARE(State().SourceBitmap->Pixel(2, 2), kDarkBlue);
        QCOMPARE(State().DisplayScale, 97.0);
    }

    // A cut-out: the body opaque on a transparent background, which reads as white background.
    void ACutOutPngOpensAndMeasuresAsTheSameBodyOnWhite() {
        // Builds the same 4 x 4 body as square.bmp, with alpha 0 in place of the white pixels, so
        // the expected count and moment are those of the square.
        QImage cutOut(4, 4, QImage::Format_ARGB32);
        cutOut.fill(Qt::transparent);
        for (const QPoint p : {QPoint(1, 1), QPoint(2, 1), QPoint(1, 2), QPoint(2, 2)})
            cutOut.setPixelColor(p, QColor(0, 0, 100));
        QVERIFY(cutOut.save(Path("square.png"), "PNG"));
        LoadThroughDialog(*form_, Path("square.png"));
        QVERIFY(recorder_.boxes.empty());
        QVERIFY(State().SourceBitmap.has_value());
        QCOMPARE(State().SourceBitmap->Pixel(0, 0), clWhite);
        QCOMPARE(State().SourceBitmap->Pixel(2, 2), kDarkBlue);
        Click(form_->RadioButton4);
        Click(form_->Button4);
        Click(form_->Button2);
        QCOMPARE(State().ObjectPixelCount, 4);
        Press(97, 194);
        form_->Edit1->setText(QStringLiteral("4"));
        form_->Edit2->setText(QStringLiteral("1"));
        Click(form_->Button3);
        QVERIFY(recorder_.boxes.empty());
        // The oblique case of the worked example: a mass of 4 on 4 pixels about the line at 45
        // degrees gives 3.
        QCOMPARE(form_->Edit3->text(), QStringLiteral("3"));
    }

    // A file of no bytes loads as a bitmap of 0 x 0. The new source, the new mask and the reset
    // placement are stored before the scale is worked out, and the division by the height of 0
    // then stops the handler. So the state is that of the empty picture, while the scale of 97 and
    // the shown image are still those of the square.
    void AnEmptyBitmapFileStartsTheAnalysisThenFailsToShow() {
        LoadSquare();
        Press(97, 194);
        const QImage shownBefore = form_->Image1->grab().toImage();
        LoadThroughDialog(*form_, Path("empty.bmp"));
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Floating point division by zero."));
        QCOMPARE(State().SourceBitmap->Width(), 0);
        QCOMPARE(State().MaskBitmap->Width(), 0);
        QCOMPARE(State().AxisX, 0);
        QVERIFY(State().AwaitingAxisPoint);
        QCOMPARE(State().DisplayScale, 97.0);
        QCOMPARE(form_->Image1->grab().toImage(), shownBefore);

        // Showing the empty picture again or detecting on it ends in the same error, and
        // nothing is drawn.
        for (QAbstractButton* button : {form_->Button5, form_->Button2}) {
            // Cleared in each round, so that one box means one error from this button.
            recorder_.boxes.clear();
            Click(button);
            QCOMPARE(recorder_.boxes.size(), std::size_t{1});
            QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Floating point division by zero."));
            QCOMPARE(State().DisplayScale, 97.0);
            QCOMPARE(form_->Image1->grab().toImage(), shownBefore);
        }
    }

    // The screen's depth is judged at start-up and handed to the window: on a screen of 8 bits
    // or fewer a colour JPEG, named as one or read by its content, is held in 236 colours.
    void ColourJpegsAreHeldInAPaletteForAScreenOfEightBits() {
        // The encoded file lives in a scratch folder of its own, which must outlast the loads
        // below.
        ScratchFolder scratch;
        const QString jpeg =
            QString::fromStdString(EncodeWithCjpeg(scratch, "colour", TexturedPicture(24, 16), ""));
        const QString byContent = Path("colour.jpeg");
        // The same bytes under the extension .jpeg, to take the path that recognises a JPEG by its
        // content. QFile::copy does not overwrite, so the name must not be in use in the shared
        // folder.
        QVERIFY(QFile::copy(jpeg, byContent));
        for (const ColourOutput colours : {ColourOutput::TrueColour, ColourOutput::Palette}) {
            // The colour output is given to the constructor, so the form made in init cannot be
            // used and each setting gets its own form and recorder.
            TForm1 form(",", colours);
            BoxRecorder boxes;
            form.SetErrorBoxPresenter(boxes.Presenter());
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            for (const QString& path : {jpeg, byContent}) {
                LoadThroughDialog(form, path);
                QVERIFY(boxes.boxes.empty());
                QVERIFY(form.State().SourceBitmap.has_value());
                // Both ways of reading the file must follow the setting: indexed pixels for the
                // palette, 24-bit pixels otherwise.
                QCOMPARE(form.State().SourceBitmap->Format(), colours == ColourOutput::Palette
                                                                  ? PixelFormat::Indexed8
                                                                  : PixelFormat::Rgb24);
                QCOMPARE(form.State().SourceBitmap->Width(), 24);
            }
        }
    }

    // Cancels once with nothing loaded and once with a picture and a placed axis. The second part
    // matters because a load that went ahead would set the axis to 0 and arm the placement again.
    void CancellingTheDialogChangesNothing() {
        LoadThroughDialog(*form_, QString());
        QVERIFY(recorder_.boxes.empty());
        QVERIFY(!State().SourceBitmap);
        QVERIFY(!form_->Image1->HasPicture());

        LoadSquare();
        Press(10, 20);
        LoadThroughDialog(*form_, QString());
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(State().AxisX, 10);
        QVERIFY(!State().AwaitingAxisPoint);
        QCOMPARE(form_->OpenDialog1->FileName(), Path("square.bmp"));
        // The left arm of the cross drawn at (10, 20), so the picture was not redrawn either.
        QCOMPARE(ShownPixel(*form_, 5, 20), clLime);
    }

    // Each opening starts from the last choice: what an opening that was cancelled changed is
    // forgotten.
    void TheDialogOpensWithTheFilterAndFileOfTheLastChoice() {
        struct Opening {
            QString filter;  // as the dialog opened
            QString name;
        };
        // Opens the dialog, notes how it opened, sets `filter` and types `name`, then presses
        // Open (`accept`) or Cancel.
        auto open = [&](const QString& filter, const QString& name, bool accept) {
            Opening seen;
            // Set inside the dialog callback, to tell a dialog that was really answered from one
            // that never came up and left `seen` empty.
            bool answered = false;
            // Has to be queued before the click: the click does not return until the dialog is
            // closed, so only the dialog's own event loop can run the timer. For the same reason
            // the callbacks can hold references to these locals.
            QTimer::singleShot(0, form_->OpenDialog1, [&] {
                WhenDialogOpen(form_->OpenDialog1, [&](QFileDialog* dialog) {
                    QLineEdit* field = DialogNameField(dialog);
                    // Read before anything is changed, since the next two lines overwrite both
                    // values.
                    seen = {dialog->selectedNameFilter(), field->text()};
                    dialog->selectNameFilter(filter);
                    field->setText(name);
                    answered = true;
                    if (accept) {
                        PressDialogOpen(dialog);
                    } else {
                        dialog->reject();
                    }
                });
            });
            Click(form_->Button1);
            // QVERIFY leaves its function with a plain return, which does not compile in a lambda
            // that returns an Opening, so it sits in a void one.
            [&] { QVERIFY(answered); }();
            return seen;
        };
        // The filters show their names only; a whole filter selects one.
        const QString pictures = QStringLiteral("Obrazy"), jpg = QStringLiteral(".jpg");
        const QString bmpFilter = QStringLiteral(".bmp (*.bmp)");
        const QString jpgFilter = QStringLiteral(".jpg (*.jpg)");

        // The JPEG filter is selected but the dialog cancelled, so the next opening must still
        // start with the filter for all pictures and an empty name.
        QCOMPARE(open(jpgFilter, QStringLiteral("typed_but_cancelled"), false).filter, pictures);
        // Accepts a .bmp file with the JPEG filter selected. From here on the remembered filter is
        // .jpg, whatever the extension of the chosen file.
        Opening seen = open(jpgFilter, Path("square.bmp"), true);
        QCOMPARE(seen.filter, pictures);
        QCOMPARE(seen.name, QString());
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(form_->OpenDialog1->FileName(), Path("square.bmp"));

        seen = open(bmpFilter, QStringLiteral("typed_but_cancelled"), false);
        QCOMPARE(seen.filter, jpg);
        QVERIFY(seen.name.endsWith(QStringLiteral("square.bmp")));
        // Opens once more to see what the cancelled opening before it left behind: neither its
        // bitmap filter nor its typed name may show.
        const Opening afterCancel = open(bmpFilter, QString(), false);
        QCOMPARE(afterCancel.filter, jpg);
        QCOMPARE(afterCancel.name, seen.name);
    }

    // Pressing "Odśwież" is seen by its effect. Each round first disarms the placement with a
    // press on the picture, and only a button that reacted to the key arms it again, which also
    // readies the picture for the next round.
    void AFocusedButtonIsPressedWithReturnEnterOrSpace() {
        LoadSquare();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            Press(10, 20);
            QVERIFY(!State().AwaitingAxisPoint);
            form_->Button5->setFocus();  // "Odśwież" arms the placement again
            QTest::keyClick(form_->Button5, key);
            QVERIFY2(State().AwaitingAxisPoint, qPrintable(QKeySequence(key).toString()));
        }
    }

    void AFailedLoadKeepsEverythingOfThePreviousPicture_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a bitmap") << "garbage.bmp"
                                      << "Bitmap image is not valid.";
        // The name decides here: a file called .jpg goes to the JPEG reader even though its
        // content is a bitmap, and is not tried as one afterwards.
        QTest::newRow("a bitmap named as JPEG") << "square_as.jpg"
                                                << "JPEG error #52.";
        QTest::newRow("missing file")
            << "missing.bmp" << QStringLiteral("Cannot open file %1.").arg(Path("missing.bmp"));
    }
    // Detects and places the axis before the failing load, so that every value compared differs
    // from what a new picture would set: the mask has black pixels, the axis is at 97 and the
    // placement is disarmed.
    void AFailedLoadKeepsEverythingOfThePreviousPicture() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        LoadSquare();
        Click(form_->Button2);
        Press(97, 194);
        const QImage shownBefore = form_->Image1->grab().toImage();

        LoadThroughDialog(*form_, dir_.filePath(file));
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, message);
        QCOMPARE(State().SourceBitmap->Width(), 4);
        QCOMPARE(State().SourceBitmap->Pixel(1, 2), kDarkBlue);
        // A mask made by a load is all white, so the black pixel shows that the detected one is
        // still in place.
        QCOMPARE(State().MaskBitmap->Pixel(1, 2), clBlack);
        QCOMPARE(State().ObjectPixelCount, 4);
        QCOMPARE(State().AxisX, 97);
        QVERIFY(!State().AwaitingAxisPoint);
        QCOMPARE(State().DisplayScale, 97.0);
        QCOMPARE(form_->Image1->grab().toImage(), shownBefore);
    }

    // The object pixels are (1, 1), (2, 1), (1, 2) and (2, 2), the axis passes through (1, 2), and
    // a mass of 4 gives each pixel 1. The rows 1 and 2 are one step apart, which the reference
    // length of 1 makes one metre. Each moment is then the sum of the squared distances of the
    // pixels from the axis.
    void TheWorkedExampleThroughTheWindow_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("moment");
        // In the order of the pixels above, 1 + 2 + 0 + 1 = 4.
        QTest::newRow("Prostopadła") << "RadioButton1"
                                     << "4";
        // Only the column counts: the two pixels in column 2 are 1 away, so 1 + 1 = 2.
        QTest::newRow("Pionowa") << "RadioButton2"
                                 << "2";
        // Only the row counts: the two pixels in row 1 are 1 away, so again 2.
        QTest::newRow("Pozioma") << "RadioButton3"
                                 << "2";
        // The line is y = x + 1 in image pixels, and the squared distance is (x - y + 1)² / 2, so
        // 0.5 + 2 + 0 + 0.5 = 3.
        QTest::newRow("Skośna at 45") << "RadioButton4"
                                      << "3";
    }
    void TheWorkedExampleThroughTheWindow() {
        QFETCH(QString, radio);
        QFETCH(QString, moment);
        LoadSquare();
        Click(form_->findChild<QRadioButton*>(radio));
        Click(form_->Button4);
        Click(form_->Button2);
        QCOMPARE(State().ObjectPixelCount, 4);
        QCOMPARE(State().FirstObjectRow, 1);
        QCOMPARE(State().LastObjectRow, 2);
        Press(97, 194);
        form_->Edit1->setText(QStringLiteral("4"));
        form_->Edit2->setText(QStringLiteral("1"));
        // Attached only now because detection moves the same bar and its signals would be counted
        // too.
        QSignalSpy bar(form_->ProgressBar1, &QProgressBar::valueChanged);
        Click(form_->Button3);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(form_->Edit3->text(), moment);
        // 100 after the first row; 200 after the second shows as the same full bar; then 0.
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0][0].toInt(), 100);
        QCOMPARE(bar[1][0].toInt(), 0);

        // Pressing again without changes gives the same text.
        Click(form_->Button3);
        QCOMPARE(form_->Edit3->text(), moment);
    }

    // A change of kind after the press moves the axis to the new kind through the same point;
    // the oblique line drawn stays shown until something redraws.
    void AKindChosenAfterThePressComputesAboutTheSamePoint() {
        LoadSquare();
        Click(form_->RadioButton4);
        Click(form_->Button4);
        Click(form_->Button2);
        Press(97, 194);
        // The new kind takes effect with the click on Button4. No second press follows, so the
        // axis point and the drawn line are still those of the oblique placement.
        Click(form_->RadioButton2);
        Click(form_->Button4);
        form_->Edit1->setText(QStringLiteral("4"));
        form_->Edit2->setText(QStringLiteral("1"));
        Click(form_->Button3);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(form_->Edit3->text(), QStringLiteral("2"));      // the vertical axis's moment
        QCOMPARE(ShownPixel(*form_, 97 + 20, 194 + 20), clLime);  // the 45-degree line
    }

    // Loading keeps the counts of the last detection while the new mask is all white, so a
    // moment computed before detecting again is 0.
    void AMomentAfterALoadWithoutDetectionIsZero() {
        LoadSquare();
        Click(form_->Button2);
        // Loads the same file again to swap the detected mask for a blank one. The count of 4
        // stays, so dividing the mass by it still works and the sum over no black pixels is 0.
        LoadSquare();
        Press(97, 194);
        form_->Edit1->setText(QStringLiteral("4"));
        form_->Edit2->setText(QStringLiteral("1"));
        Click(form_->Button3);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(State().ObjectPixelCount, 4);
        QCOMPARE(form_->Edit3->text(), QStringLiteral("0"));
    }

    void DetectionShowsTheMaskWithTheRowLinesAndTheMarker() {
        LoadSquare();
        Press(97, 194);
        QSignalSpy bar(form_->ProgressBar1, &QProgressBar::valueChanged);
        Click(form_->Button2);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(bar.size(), 4);
        // One signal for each of the four rows: 25, 50, 75, and then 4 % 4 = 0, as the last row
        // ends with the bar reset.
        for (const int i : {0, 1, 2, 3}) QCOMPARE(bar[i][0].toInt(), (i + 1) % 4 * 25);
        QCOMPARE(ShownPixel(*form_, 150, 250), clBlack);  // image (1, 2) of the mask
        QCOMPARE(ShownPixel(*form_, 350, 350), clWhite);
        // Column 300 lies in image column 3, which is white in both rows and clear of the cross,
        // so red can come only from the row lines.
        QCOMPARE(ShownPixel(*form_, 300, 97), clRed);   // first object row 1 x 97
        QCOMPARE(ShownPixel(*form_, 300, 194), clRed);  // last object row 2 x 97
        QCOMPARE(ShownPixel(*form_, 97, 190), clLime);  // the cross, drawn over the lines
        // This point is on the red line of row 2 as well as on the left arm of the cross, so lime
        // shows that the cross was drawn later.
        QCOMPARE(ShownPixel(*form_, 92, 194), clLime);
        // The placement is not disarmed by detection's redraw.
        QVERIFY(!State().AwaitingAxisPoint);
    }

    void DetectionRedrawsThePointAsAMarkerOfTheKindChosenSince() {
        LoadSquare();
        Press(100, 50);
        // Changes the kind after the press without placing the axis again. Detection keeps the
        // point (100, 50) but draws the marker of the current kind, a vertical line through the
        // whole height at x = 100.
        Click(form_->RadioButton2);
        Click(form_->Button4);
        Click(form_->Button2);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(ShownPixel(*form_, 100, 5), clLime);
        QCOMPARE(ShownPixel(*form_, 100, 380), clLime);
        QCOMPARE(ShownPixel(*form_, 92, 50), clWhite);  // no cross any more
    }

    // The tangent of 90 degrees comes out huge but finite, because pi is rounded. The point and
    // the slope are stored, then a line end beyond the range of a 64-bit integer, about 9.2e18,
    // cannot be rounded. Disarming comes after the drawing, so the placement stays armed and the
    // user can press again.
    void AnObliqueLineEndThatCannotBeRoundedLeavesThePlacementArmed() {
        LoadSquare();
        Click(form_->RadioButton4);
        form_->Edit4->setText(QStringLiteral("90"));
        Click(form_->Button4);
        Press(97, 194);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(State().AxisX, 97);
        // Taken without its sign, which depends on which side of 90 degrees the rounded angle
        // falls.
        QVERIFY(std::abs(State().AxisSlope) > 1e18);
        QVERIFY(State().AwaitingAxisPoint);

        // An angle with no tangent stops before the slope is stored.
        recorder_.boxes.clear();
        form_->Edit4->setText(QStringLiteral("1e30"));
        Click(form_->Button4);
        // The slope left by the 90-degree press. The next press is accepted because that one never
        // disarmed the placement, and it stores its point before the tangent fails.
        const double slopeBefore = State().AxisSlope;
        Press(10, 20);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(State().AxisX, 10);
        QCOMPARE(State().AxisSlope, slopeBefore);
        QVERIFY(State().AwaitingAxisPoint);
        QCOMPARE(ShownPixel(*form_, 150, 150), kDarkBlue);  // nothing was drawn
    }

    // The red lines are drawn before the marker, so they stay when the marker fails.
    void AMarkerThatCannotBeDrawnAfterDetectionLeavesTheRowLines() {
        LoadSquare();
        Click(form_->RadioButton4);
        form_->Edit4->setText(QStringLiteral("90"));
        Click(form_->Button4);
        Press(97, 194);
        // The press above has already shown a box of its own; without this the count after
        // detection would be 2.
        recorder_.boxes.clear();
        Click(form_->Button2);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(State().ObjectPixelCount, 4);
        // Both row lines and the mask below them are complete, and the count is stored, although
        // the handler ended in an error.
        QCOMPARE(ShownPixel(*form_, 300, 97), clRed);
        QCOMPARE(ShownPixel(*form_, 300, 194), clRed);
        QCOMPARE(ShownPixel(*form_, 150, 250), clBlack);
    }

    // A second detection shows its own mask only: at threshold 0 the dark square is background.
    void DetectingAgainShowsOnlyTheNewMask() {
        LoadSquare();
        Click(form_->Button2);
        QCOMPARE(ShownPixel(*form_, 150, 250), clBlack);
        form_->TrackBar1->setValue(0);
        Click(form_->Button2);
        QVERIFY(recorder_.boxes.empty());
        // With no object pixels the new count replaces the old 4 and no row lines are drawn.
        QCOMPARE(State().ObjectPixelCount, 0);
        QCOMPARE(ShownPixel(*form_, 150, 250), clWhite);
        QCOMPARE(ShownPixel(*form_, 300, 194), clWhite);  // no line left at the old last row
    }

    // Having no picture is not the same as having an empty one: here both buttons pass without a
    // box, while a loaded 0 x 0 bitmap makes them fail with a division by zero. Refresh still
    // clears the axis and arms the placement, as the state after the press shows.
    void DetectionAndRefreshBeforeAnyPictureShowNothing() {
        Press(10, 20);
        Click(form_->Button2);
        Click(form_->Button5);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(State().ObjectPixelCount, 0);
        QCOMPARE(State().FirstObjectRow, 0);
        QCOMPARE(State().LastObjectRow, 0);
        QCOMPARE(State().AxisX, 0);
        QCOMPARE(State().AxisY, 0);
        QVERIFY(State().AwaitingAxisPoint);
        QCOMPARE(State().DisplayScale, 0.0);
        // The view keeps the blank picture the press drew on.
        QCOMPARE(form_->Image1->size(), QSize(517, 388));
        // The upper arm of the cross at (10, 20): the axis is forgotten in the state, but its
        // drawing stays because nothing was there to redraw.
        QCOMPARE(ShownPixel(*form_, 10, 15), clLime);
    }

    void RefreshShowsTheLoadedPictureAgainAndRearms() {
        LoadSquare();
        Click(form_->RadioButton4);
        Click(form_->Button4);
        Click(form_->Button2);
        Press(97, 194);
        // The tangent of 45 degrees, checked first so that the later 0.0 is known to be a reset.
        QCOMPARE(State().AxisSlope, 1.0);
        form_->Edit3->setText(QStringLiteral("kept"));

        Click(form_->Button5);
        QVERIFY(recorder_.boxes.empty());
        // Black in the mask and dark blue in the loaded picture, so this pixel tells which of the
        // two is shown.
        QCOMPARE(ShownPixel(*form_, 150, 250), kDarkBlue);
        QCOMPARE(ShownPixel(*form_, 300, 97), clWhite);
        QCOMPARE(ShownPixel(*form_, 150, 53), clWhite);  // where the oblique line ran
        QVERIFY(State().AwaitingAxisPoint);
        QCOMPARE(State().AxisX, 0);
        QCOMPARE(State().AxisSlope, 0.0);
        QCOMPARE(State().AxisIntercept, 0.0);
        // Refresh clears the point and the line worked out from it, but keeps the chosen kind, the
        // detection counts and the text of the result.
        QCOMPARE(State().AxisKind, akOblique);
        QCOMPARE(State().ObjectPixelCount, 4);
        QCOMPARE(form_->Edit3->text(), QStringLiteral("kept"));
        // A real press confirms that the placement is armed, beyond the flag itself.
        Press(50, 60);
        QCOMPARE(State().AxisX, 50);
    }

    void APressBeforeAnyPictureDrawsOnABlankOneAndASecondIsIgnored() {
        Press(100, 50);
        QVERIFY(form_->Image1->HasPicture());
        // With no picture to scale, the press makes a blank white one of 517 x 388 and draws the
        // cross on it.
        QCOMPARE(form_->Image1->size(), QSize(517, 388));
        QCOMPARE(ShownPixel(*form_, 95, 50), clLime);
        QCOMPARE(ShownPixel(*form_, 100, 45), clLime);
        QCOMPARE(ShownPixel(*form_, 300, 300), clWhite);
        QCOMPARE(State().AxisX, 100);
        QCOMPARE(State().AxisY, 50);
        QVERIFY(!State().AwaitingAxisPoint);

        // Ignored because the first press disarmed the placement, not because of the button: the
        // right one places an axis just as well while the placement is armed.
        Press(200, 200, Qt::RightButton);
        QCOMPARE(State().AxisX, 100);
        QCOMPARE(State().AxisY, 50);
        QCOMPARE(ShownPixel(*form_, 195, 200), clWhite);
    }

    void TheRightButtonPlacesTheAxisToo() {
        Press(30, 40, Qt::RightButton);
        QCOMPARE(State().AxisX, 30);
        QCOMPARE(State().AxisY, 40);
        QVERIFY(!State().AwaitingAxisPoint);
    }

    // The mass and length fields start out as 1, and both are stored before the computation fails,
    // so the state holds them while the moment stays 0 and no result is written.
    void ComputingBeforeAnyDetectionShowsTheBox() {
        Click(form_->Button3);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Invalid floating point operation."));
        QCOMPARE(State().Mass, 1.0);
        QCOMPARE(State().ReferenceLength, 1.0);
        QCOMPARE(State().Moment, 0.0);
        QCOMPARE(form_->Edit3->text(), QString());

        recorder_.boxes.clear();
        LoadSquare();
        // The load sets the display scale but leaves the detection counts at zero, so computing
        // still fails, now with a division by zero instead of an invalid operation.
        Click(form_->Button3);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, QStringLiteral("Floating point division by zero."));
        QCOMPARE(form_->Edit3->text(), QString());
    }
};

// Makes the application object that the widgets need and runs the private slots in the order they
// are declared.
QTEST_MAIN(WindowFlowTest)
#include "window_flow_test.moc"
