// Pictures dropped on the window or pasted into it: what is taken, what is refused, and that a
// taken picture loads as the same picture chosen in the dialog does.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_drop.h"
#include "app/picture_view.h"
#include "imaging/over_white.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// Sends drags, drops and pastes to a shown window and compares the outcome with a second window
// that loaded the same file through the dialog. Mime builds the data, DropTargetAt finds the
// widget that receives it, and CompareLoads checks the state and the painted view. A dropped file
// loads later, from the event loop, so those tests wait for it; a paste is checked as soon as the
// call returns. Many tests first press on the picture to move the axis, so that a load which
// resets it can be told from one that does not.
QImage SquareImage() {
    QImage image(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const ColourValue c = Square(x, y);
            image.setPixelColor(x, y, QColor(RedOf(c), GreenOf(c), BlueOf(c)));
        }
    return image;
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    // The buffer writes into `bytes` through the pointer, so the array is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// `lines` with "%1" as the test folder: "url:" lines are URLs, a "text:" line is the text.
std::unique_ptr<QMimeData> Mime(const QStringList& lines, const QString& folder) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& line : lines) {
        const QString value =
            line.mid(line.indexOf(u':') + 1).replace(QStringLiteral("%1"), folder);
        if (line.startsWith(QStringLiteral("url:"))) urls << QUrl(value);
        if (line.startsWith(QStringLiteral("text:"))) data->setText(value);
    }
    // Skipped when there are none, so that a row with text alone carries no URL list.
    if (!urls.isEmpty()) data->setUrls(urls);
    return data;
}

// The widget that the toolkit hands a drag at `at` of the window: the control there, or its
// nearest parent that takes drops.
QWidget* DropTargetAt(QWidget& window, QPoint at) {
    QWidget* target = window.childAt(at);
    // childAt gives null where no child lies under the point; the window itself is then the
    // receiver.
    if (target == nullptr) target = &window;
    while (!target->acceptDrops() && !target->isWindow()) target = target->parentWidget();
    // The climb also ends at the window when that takes no drops, so the result is not null.
    return target;
}

// Both stay false unless the event was accepted, and `entered` also needs the copy action to be
// chosen.
struct DragAnswer {
    bool entered = false;
    bool dropped = false;
};

// Drags `data` onto `control` of `form` and drops it there, as the toolkit delivers a drag.
DragAnswer DragAndDrop(TForm1& form, QWidget& control, const QMimeData& data) {
    const QPoint at = control.mapTo(&form, control.rect().center());
    QWidget* target = DropTargetAt(form, at);
    // A drag event carries its position in the coordinates of the widget that receives it, which
    // may be a parent of `control`, so the point goes through the window's coordinates.
    const QPoint local = target->mapFrom(&form, at);
    DragAnswer answer;
    // Offers both copy and move, so that the receiver has to pick copy itself.
    QDragEnterEvent enter(local, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    answer.entered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
    // Sent even when the enter event was refused, so that the refusal of the drop is tested on its
    // own.
    QDropEvent drop(QPointF(local), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    answer.dropped = drop.isAccepted();
    // Gives a load that the drop has queued its turn in the event loop.
    QApplication::processEvents();
    return answer;
}

// The state that a load leaves, compared with the same picture loaded by `reference`.
void CompareLoads(const TForm1& form, const TForm1& reference) {
    // A failed check returns from this function only, before the bitmap is dereferenced; the
    // calling test goes on with its next line.
    QVERIFY(form.State().SourceBitmap.has_value());
    const Bitmap& picture = *form.State().SourceBitmap;
    const Bitmap& expected = *reference.State().SourceBitmap;
    QCOMPARE(picture.Width(), expected.Width());
    QCOMPARE(picture.Height(), expected.Height());
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x)
            QCOMPARE(picture.Pixel(x, y), expected.Pixel(x, y));
    QCOMPARE(form.State().MaskBitmap->Width(), expected.Width());
    // Pixel (1, 1) of the square is dark blue in the picture, so white here shows that the mask
    // starts blank and is no copy of the picture.
    QCOMPARE(form.State().MaskBitmap->Pixel(1, 1), clWhite);
    QCOMPARE(form.State().DisplayScale, reference.State().DisplayScale);
    QCOMPARE(form.State().AwaitingAxisPoint, true);
    // The callers press at (30, 40) beforehand, so (0, 0) proves that the load put the axis back.
    QCOMPARE(QPoint(form.State().AxisX, form.State().AxisY), QPoint(0, 0));
    QCOMPARE(form.Image1->grab().toImage(), reference.Image1->grab().toImage());
}

}  // namespace

// Shares one folder of test pictures between the tests, while each test shows its own windows. The
// pictures must exist before the first row runs, which initTestCase sees to.
class PictureDropTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Takes the boxes of the window under test, and referenceBoxes_ those of the window loaded
    // through the dialog. One test leaves a box in each and later ones expect none, so showing a
    // form has to begin with an empty list.
    BoxRecorder recorder_;
    BoxRecorder referenceBoxes_;

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // Gives null when the window does not appear, because QVERIFY cannot be used in a function
    // that returns a value. The window is made active so that focus and shortcuts work.
    std::unique_ptr<TForm1> Shown(BoxRecorder& boxes) {
        auto form = ShowFormRecordingBoxes(boxes);
        if (!QTest::qWaitForWindowExposed(form.get())) return nullptr;
        QApplication::setActiveWindow(form.get());
        return form;
    }

    // A window that loaded `file` through the real dialog, after a press on its picture.
    std::unique_ptr<TForm1> LoadedThroughDialog(const char* file) {
        auto form = Shown(referenceBoxes_);
        if (form) LoadThroughDialog(*form, Path(file));
        return form;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        WriteLoadPictures(dir_.path());
    }

    void OneLocalFileIsTaken_data() {
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<QString>("file");
        // Stands for a refusal. The comparison below turns an absent result into an empty string,
        // so such a row passes only when no path comes back.
        const QString none;
        const QString square = QStringLiteral("%1/square.bmp");
        QTest::newRow("one file URL") << QStringList{"url:file://%1/square.bmp"} << square;
        QTest::newRow("two file URLs")
            << QStringList{"url:file://%1/square.bmp", "url:file://%1/wide.bmp"} << none;
        QTest::newRow("a remote URL") << QStringList{"url:https://example.org/square.bmp"} << none;
        QTest::newRow("a local and a remote URL")
            << QStringList{"url:file://%1/square.bmp", "url:https://example.org/a.bmp"} << none;
        QTest::newRow("a folder") << QStringList{"url:file://%1"} << none;
        QTest::newRow("a missing file") << QStringList{"url:file://%1/missing.bmp"} << none;
        // The newline at the end must be dropped; in the row with two paths the newline separates
        // them and the text is refused.
        QTest::newRow("a path as text") << QStringList{"text:%1/square.bmp\n"} << square;
        QTest::newRow("a file URL as text") << QStringList{"text:file://%1/square.bmp"} << square;
        QTest::newRow("two paths as text")
            << QStringList{"text:%1/square.bmp\n%1/wide.bmp"} << none;
        QTest::newRow("a relative name as text") << QStringList{"text:square.bmp"} << none;
        // A URL list is decisive when there is one: the text beside it would pass alone but is not
        // used as a way out.
        QTest::newRow("a remote URL beside a path as text")
            << QStringList{"url:https://example.org/a.bmp", "text:%1/square.bmp"} << none;
    }
    void OneLocalFileIsTaken() {
        QFETCH(QStringList, data);
        QFETCH(QString, file);
        const std::optional<QString> taken = OneLocalFile(*Mime(data, dir_.path()));
        QCOMPARE(taken.value_or(QString()),
                 QString(file).replace(QStringLiteral("%1"), dir_.path()));
    }

    void ADroppedFileLoadsAsTheDialogDoes_data() {
        QTest::addColumn<QString>("control");
        // Controls of different kinds, because a drop must load the picture wherever in the window
        // it lands, also over a field that takes text.
        for (const char* control : {"Button2", "Edit1", "Image1", "TrackBar1", "RadioButton3"})
            QTest::newRow(control) << QString::fromLatin1(control);
    }
    void ADroppedFileLoadsAsTheDialogDoes() {
        QFETCH(QString, control);
        const auto reference = LoadedThroughDialog("square.bmp");
        QVERIFY(reference);
        const auto form = Shown(recorder_);
        QVERIFY(form);
        // Moves the axis away from its starting point, so that CompareLoads can see the load reset
        // it.
        QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        auto* target = form->findChild<QWidget*>(control);
        QVERIFY(target != nullptr);
        const auto data = Mime({"url:file://%1/square.bmp"}, dir_.path());

        const QPoint at = target->mapTo(form.get(), target->rect().center());
        QWidget* receiver = DropTargetAt(*form, at);
        // Sent by hand instead of through DragAndDrop, since the highlight has to be looked at
        // between the enter event and the drop.
        QDragEnterEvent enter(receiver->mapFrom(form.get(), at), Qt::CopyAction | Qt::MoveAction,
                              data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        auto* dropTarget = form->findChild<PictureDropTarget*>();
        QVERIFY(dropTarget != nullptr && dropTarget->Highlighted());
        const QImage framed = form->Image1->grab().toImage();
        // The point (1, 100) lies on the left side of the frame, which is painted while the drag
        // is over the window.
        QCOMPARE(framed.pixelColor(1, 100), form->Image1->palette().color(QPalette::Highlight));
        QCOMPARE(ShownPixel(*form, 1, 100), clWhite);  // painted over the bitmap, not into it

        QDropEvent drop(QPointF(receiver->mapFrom(form.get(), at)), Qt::CopyAction | Qt::MoveAction,
                        data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY(!dropTarget->Highlighted());
        // The load waits for the event loop, after the drag source has its answer.
        QVERIFY(!form->State().SourceBitmap.has_value());
        // Runs the event loop until the load has happened; the line above holds only because
        // nothing has run it since the drop.
        QTRY_VERIFY(form->State().SourceBitmap.has_value());

        QVERIFY(recorder_.boxes.empty());
        CompareLoads(*form, *reference);
        // The dropped path also becomes the dialog's file name, as if it had been chosen there.
        QCOMPARE(form->OpenDialog1->FileName(), reference->OpenDialog1->FileName());
        // Still the starting text, which matters most for the row that drops on this field: it
        // must not insert the path.
        QCOMPARE(form->Edit1->text(), QStringLiteral("1"));
    }

    void ADroppedNonPictureShowsTheDialogsErrorBox() {
        const auto reference = LoadedThroughDialog("garbage.bmp");
        QVERIFY(reference);
        const auto form = Shown(recorder_);
        QVERIFY(form);
        const auto data = Mime({"url:file://%1/garbage.bmp"}, dir_.path());
        // The drop is accepted because the data names one existing file; its contents are read
        // later, by the load, and that is where the error box comes from.
        QVERIFY(DragAndDrop(*form, *form->Button1, *data).dropped);
        QTRY_COMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(referenceBoxes_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].caption, referenceBoxes_.boxes[0].caption);
        QCOMPARE(recorder_.boxes[0].text, referenceBoxes_.boxes[0].text);
        // The file name is taken over in the same way by both routes, even though the load failed.
        QCOMPARE(form->OpenDialog1->FileName(), reference->OpenDialog1->FileName());
        QVERIFY(!form->State().SourceBitmap.has_value());
    }

    // Also over an edit field, which would otherwise insert the text it was given.
    void OtherDragsAreRefused_data() {
        QTest::addColumn<QStringList>("data");
        QTest::newRow("two files")
            << QStringList{"url:file://%1/square.bmp", "url:file://%1/wide.bmp"};
        QTest::newRow("a remote URL") << QStringList{"url:https://example.org/square.bmp"};
        QTest::newRow("text") << QStringList{"text:42"};
        QTest::newRow("a folder") << QStringList{"url:file://%1"};
    }
    void OtherDragsAreRefused() {
        QFETCH(QStringList, data);
        const auto form = Shown(recorder_);
        QVERIFY(form);
        const auto mime = Mime(data, dir_.path());
        // The casts give the list a single element type, which braces holding different pointer
        // types would not have.
        for (QWidget* control :
             {static_cast<QWidget*>(form->Edit1), static_cast<QWidget*>(form->Button2),
              static_cast<QWidget*>(form->Image1)}) {
            const DragAnswer answer = DragAndDrop(*form, *control, *mime);
            QVERIFY2(!answer.entered && !answer.dropped, qPrintable(control->objectName()));
        }
        // Time for a load to run if one had been queued by mistake; without the wait the checks
        // below would pass too early.
        QTest::qWait(20);
        QVERIFY(!form->findChild<PictureDropTarget*>()->Highlighted());
        QVERIFY(!form->State().SourceBitmap.has_value());
        QCOMPARE(form->Edit1->text(), QStringLiteral("1"));
        QVERIFY(form->OpenDialog1->FileName().isEmpty());
        QVERIFY(recorder_.boxes.empty());
    }

    void APastedPictureLoadsAsTheSamePictureFromAFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("namesTheFile");
        QTest::newRow("the toolkit's image") << "image" << false;
        QTest::newRow("PNG bytes") << "image/png" << false;
        QTest::newRow("BMP bytes") << "image/bmp" << false;
        QTest::newRow("a copied file") << "file" << true;
    }
    void APastedPictureLoadsAsTheSamePictureFromAFile() {
        QFETCH(QString, kind);
        QFETCH(bool, namesTheFile);
        const auto reference = LoadedThroughDialog("square.bmp");
        QVERIFY(reference);
        const auto form = Shown(recorder_);
        QVERIFY(form);
        // Loads another picture first, so that the paste has something to replace and the dialog
        // already holds a file name.
        form->OpenPicture(Path("wide.bmp"));
        QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        // The press has used up the wait for a point. CompareLoads expects the window to be
        // waiting again, so the paste must have reset this as well.
        QVERIFY(!form->State().AwaitingAxisPoint);

        QMimeData data;
        if (kind == QStringLiteral("image")) data.setImageData(SquareImage());
        if (kind == QStringLiteral("image/png")) data.setData(kind, Png(SquareImage()));
        if (kind == QStringLiteral("image/bmp")) {
            QFile file(Path("square.bmp"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            data.setData(kind, file.readAll());
        }
        if (kind == QStringLiteral("file")) data.setUrls({QUrl::fromLocalFile(Path("square.bmp"))});
        form->PastePicture(data);

        QVERIFY(recorder_.boxes.empty());
        CompareLoads(*form, *reference);
        // Image data has no name, so the dialog keeps "wide.bmp" from the earlier load; a copied
        // file brings its own.
        QCOMPARE(form->OpenDialog1->FileName(), Path(namesTheFile ? "square.bmp" : "wide.bmp"));
    }

    void APastedCutOutReadsOverWhite() {
        const auto form = Shown(recorder_);
        QVERIFY(form);
        // This format stores the colours without multiplying them by alpha, so the blue of 100
        // reaches the window as 100 with alpha 128.
        QImage cutOut(2, 1, QImage::Format_ARGB32);
        cutOut.setPixelColor(0, 0, QColor(0, 0, 0, 0));
        cutOut.setPixelColor(1, 0, QColor(0, 0, 100, 128));
        QMimeData data;
        data.setImageData(cutOut);
        form->PastePicture(data);
        QVERIFY(recorder_.boxes.empty());
        // Fully transparent black has to read as white; dropping the alpha would leave it black.
        QCOMPARE(form->State().SourceBitmap->Pixel(0, 0), clWhite);
        // By plain arithmetic a channel of 0 at alpha 128 over white comes to 127, and one of 100
        // to about 177.2. OverWhite decides the rounding, so the expected colour is computed with
        // it.
        QCOMPARE(form->State().SourceBitmap->Pixel(1, 0),
                 MakeColour(OverWhite(0, 128), OverWhite(0, 128), OverWhite(100, 128)));
    }

    void APasteWithoutAPictureDoesNothing_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QString() << QByteArray();
        QTest::newRow("text") << "text/plain" << QByteArray("a picture");
        QTest::newRow("a remote URL") << "text/uri-list" << QByteArray("https://example.org/a.png");
        // Bytes that are no PNG at all count as no picture and are passed over silently, unlike
        // the cut-off PNG in the next test.
        QTest::newRow("an image type with other bytes") << "image/png" << QByteArray("no PNG");
    }
    void APasteWithoutAPictureDoesNothing() {
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        const auto form = Shown(recorder_);
        QVERIFY(form);
        form->OpenPicture(Path("square.bmp"));
        QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
        const QImage shown = form->Image1->grab().toImage();
        QMimeData data;
        // An empty type leaves the data without any format, as with an empty clipboard.
        if (!type.isEmpty()) data.setData(type, bytes);
        form->PastePicture(data);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(form->State().SourceBitmap->Width(), 4);
        // The axis from the press at (30, 40) is still there; a load would have put it back to 0.
        QCOMPARE(form->State().AxisX, 30);
        QCOMPARE(form->Image1->grab().toImage(), shown);
    }

    void ADamagedPastedImageShowsItsErrorAndKeepsThePicture() {
        const auto form = Shown(recorder_);
        QVERIFY(form);
        form->OpenPicture(Path("square.bmp"));
        QMimeData data;
        // The PNG signature takes 8 bytes and the header chunk 25, so 40 bytes keep those 33 and
        // break off inside the next chunk. The data is recognised as a PNG but cannot be decoded,
        // which calls for a box and not for silence.
        data.setData(QStringLiteral("image/png"), Png(SquareImage()).left(40));
        form->PastePicture(data);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QVERIFY(!recorder_.boxes[0].text.isEmpty());
        QCOMPARE(form->State().SourceBitmap->Width(), 4);
        QCOMPARE(form->State().SourceBitmap->Pixel(1, 1), kDarkBlue);
    }

    void CtrlVPastesUnlessAnEditFieldHasTheFocus() {
        // The clipboard takes ownership in setMimeData, so the object is created with new and not
        // deleted here.
        auto* data = new QMimeData;
        data->setImageData(SquareImage());
        // Image and text lie on the clipboard together, so the focus alone decides which of them
        // Ctrl+V takes.
        data->setText(QStringLiteral("7"));
        QGuiApplication::clipboard()->setMimeData(data);

        const auto field = Shown(recorder_);
        QVERIFY(field);
        field->Edit1->setFocus();
        // Puts the cursor behind the starting text "1", so that the pasted "7" makes "17".
        field->Edit1->setCursorPosition(1);
        QTest::keyClick(field->Edit1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field->Edit1->text(), QStringLiteral("17"));
        // The field used the key for its text, and the window must not load the picture as well.
        QVERIFY(!field->State().SourceBitmap.has_value());

        const auto button = Shown(recorder_);
        QVERIFY(button);
        button->Button2->setFocus();
        // A button has no use for Ctrl+V, so here the key has to reach the window's own paste.
        QTest::keyClick(button->Button2, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(recorder_.boxes.empty());
        QVERIFY(button->State().SourceBitmap.has_value());
        QCOMPARE(button->State().SourceBitmap->Pixel(2, 2), kDarkBlue);
    }
};

QTEST_MAIN(PictureDropTest)
#include "picture_drop_test.moc"
