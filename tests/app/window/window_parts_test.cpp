// The window's own parts: the picture view, the cutting of far strokes, the progress bar
// adapter, the modal error box and the start-up's font thread.
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "app/error_box.h"
#include "app/font_warm_up.h"
#include "app/picture_view.h"
#include "app/progress_bar.h"
#include "app/progress_bar_sink.h"
#include "app/stroke_clipping.h"
#include "platform/bitmap.h"

using namespace wirolit;

namespace {

// 2^62 fits in 64 bits, but the span from -kHuge to kHuge is 2^63, one more than the largest
// std::int64_t, so plain integer subtraction of the two ends would overflow.
constexpr std::int64_t kHuge = std::int64_t{1} << 62;

Drawing Lime(std::vector<Stroke> strokes) {
    return Drawing{Pen{clLime, 2}, std::move(strokes)};
}

// Counts the paint events of the object it is installed on. It passes the base class's answer on,
// so the event still reaches the widget and the widget paints as usual.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// The window's progress bar at 0 on screen that counts its repaints once Shown() says it is
// painted.
struct CountedBar {
    CountedBar() {
        bar.setRange(0, 100);
        bar.setValue(0);
        bar.setTextVisible(false);
        bar.show();
    }
    // Must be called, and must return true, before `counter.paints` means anything. The pending
    // events are run before the filter goes in, so the paints of the first showing are not
    // counted.
    bool Shown() {
        if (!QTest::qWaitForWindowExposed(&bar)) return false;
        QApplication::processEvents();
        bar.installEventFilter(&counter);
        return true;
    }
    // Members are destroyed in reverse order, so the counter goes before the bar; Qt takes a
    // destroyed filter object off the watched object by itself.
    ProgressBar bar;
    PaintCounter counter;
};

}  // namespace

// Qt Test runs the private slots as tests, in the order of their declaration. Each test builds its
// own widgets, so they share no state and can be run singly.
class WindowPartsTest : public QObject {
    Q_OBJECT

  private slots:
    void DrawingWithoutPictureStartsFromWhiteOfTheViewSize() {
        PictureView view;
        view.setGeometry(53, 21, 517, 388);
        // Checked before Draw, because it is Draw that makes the white picture when there is none.
        QVERIFY(!view.HasPicture());
        view.Draw(Lime({{{90, 50}, {110, 50}}, {{100, 40}, {100, 60}}}));
        const Bitmap* picture = view.Picture();
        QVERIFY(picture != nullptr);
        QCOMPARE(picture->Width(), 517);
        QCOMPARE(picture->Height(), 388);
        // The cross is centred on (100, 50) with arms of 10: (95, 50) is on the level stroke and
        // (100, 45) on the upright one, while (100, 70) is ten rows past the lower end at row 60.
        QCOMPARE(picture->Pixel(95, 50), clLime);
        QCOMPARE(picture->Pixel(100, 45), clLime);
        QCOMPARE(picture->Pixel(200, 200), clWhite);
        QCOMPARE(picture->Pixel(100, 70), clWhite);
        QCOMPARE(view.geometry(), QRect(53, 21, 517, 388));
    }

    void TheViewTakesThePictureSizeUnlessItIsEmpty() {
        PictureView view;
        view.setGeometry(53, 21, 517, 388);
        // The bitmap is replaced through the reference; the view takes the new size at
        // PictureChanged, with its top left corner staying at (53, 21).
        view.PictureBitmap() = Bitmap::White(30, 20, PixelFormat::Rgb32);
        view.PictureChanged();
        QCOMPARE(view.geometry(), QRect(53, 21, 30, 20));
        // One side of 0 is enough to count as empty: the view keeps its 30 x 20 and takes neither
        // the width 0 nor the height 388.
        view.PictureBitmap() = Bitmap(0, 388, PixelFormat::Rgb32);
        view.PictureChanged();
        QCOMPARE(view.geometry(), QRect(53, 21, 30, 20));
        // Drawing on an empty picture draws nothing and keeps it empty.
        view.Draw(Lime({{{0, 0}, {10, 10}}}));
        QCOMPARE(view.Picture()->Width(), 0);
    }

    void TheViewShowsItsBitmapUnscaledAtItsTopLeft() {
        PictureView view;
        Bitmap& bitmap = view.PictureBitmap();
        bitmap = Bitmap(3, 2, PixelFormat::Rgb32);  // spare bytes 0, as a scaler may leave them
        bitmap.SetPixel(0, 0, MakeColour(255, 0, 0));
        bitmap.SetPixel(2, 1, MakeColour(0, 0, 255));
        view.PictureChanged();
        // Grabbing renders the widget into a pixmap, so the view need not be on screen.
        const QImage shown = view.grab().toImage();
        QCOMPARE(shown.size(), QSize(3, 2));
        QCOMPARE(shown.pixelColor(0, 0), QColor(255, 0, 0));
        QCOMPARE(shown.pixelColor(2, 1), QColor(0, 0, 255));
        // This pixel was not set after the bitmap was made. It must come out as opaque black; with
        // its spare byte taken as alpha 0 it would be see-through instead.
        QCOMPARE(shown.pixelColor(1, 0), QColor(0, 0, 0));
    }

    void APressOfAnyButtonReportsButtonModifiersAndPosition() {
        PictureView view;
        view.resize(100, 100);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        std::vector<std::tuple<Qt::MouseButton, Qt::KeyboardModifiers, int, int>> presses;
        // The test events are delivered to the widget directly, so the handler has run by the time
        // mousePress returns and no waiting is needed.
        view.SetMouseDownHandler([&](Qt::MouseButton b, Qt::KeyboardModifiers m, std::int32_t x,
                                     std::int32_t y) { presses.emplace_back(b, m, x, y); });
        QTest::mousePress(&view, Qt::RightButton, Qt::ShiftModifier, QPoint(5, 7));
        // Row 99 is the last of the 100 rows, so this press covers the bottom left corner of the
        // view.
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(0, 99));
        QCOMPARE(presses.size(), std::size_t{2});
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // argument.
        QVERIFY((presses[0] ==
                 std::tuple{Qt::RightButton, Qt::KeyboardModifiers(Qt::ShiftModifier), 5, 7}));
        QVERIFY((presses[1] == std::tuple{Qt::LeftButton, Qt::KeyboardModifiers(), 0, 99}));
    }

    void StrokesWithHugeEndsDrawTheirVisiblePart() {
        PictureView view;
        view.PictureBitmap() = Bitmap::White(100, 100, PixelFormat::Rgb32);
        view.PictureChanged();
        // The diagonal through the whole picture, and a vertical line at column 70.
        view.Draw(Lime({{{-kHuge, -kHuge}, {kHuge, kHuge}}, {{70, -kHuge}, {70, kHuge}}}));
        const Bitmap& picture = *view.Picture();
        // Points near both ends and in the middle show that the cut stroke still runs through the
        // whole picture and has not shifted. The white points further down lie at least 20 columns
        // from either line.
        for (const int i : {1, 30, 50, 98}) QCOMPARE(picture.Pixel(i, i), clLime);
        QCOMPARE(picture.Pixel(70, 5), clLime);
        QCOMPARE(picture.Pixel(70, 95), clLime);
        QCOMPARE(picture.Pixel(50, 10), clWhite);
        QCOMPARE(picture.Pixel(10, 50), clWhite);
    }

    void ClippingKeepsTheTrueCourseOfAFarSegment() {
        // The line y = 20 + x / 1000 with ends 2^50 x 1000 columns away on either side: its
        // crossings of the edges x = -10 and x = 110 lie at rows 19.99 and 20.11.
        const std::int64_t reach = std::int64_t{1} << 50;
        // A double near 1000 * 2^50 has steps of 128, so the distance from the left end to the
        // edge, 1000 * 2^50 - 10, would round to 1000 * 2^50. Losing those 10 columns would give
        // row 20 instead of 19.99.
        const auto part = ClipSegment({-1000 * reach, 20 - reach}, {1000 * reach, 20 + reach},
                                      ClipRectangle{-10, -10, 110, 110});
        QVERIFY(part.has_value());
        QCOMPARE(part->x0, -10.0);
        // Doubles near 20 lie about 3.6e-15 apart, so the tolerance allows some rounding but not
        // the loss of the 0.01 row.
        QVERIFY(std::abs(part->y0 - 19.99) < 1e-12);
        QCOMPARE(part->x1, 110.0);
        QVERIFY(std::abs(part->y1 - 20.11) < 1e-12);
    }

    // Qt Test finds this table by its name, the test's name with _data added, and runs the test
    // once for each row. The names of the columns must match those in QFETCH.
    void ClippingCasesTable_data() {
        QTest::addColumn<qint64>("x0");
        QTest::addColumn<qint64>("y0");
        QTest::addColumn<qint64>("x1");
        QTest::addColumn<qint64>("y1");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QLineF>("expected");
        QTest::newRow("wholly inside")
            << qint64{1} << qint64{2} << qint64{30} << qint64{40} << true << QLineF(1, 2, 30, 40);
        // The rows run from 200 to 201, below the bottom edge at 100 over the whole length, so
        // nothing is left.
        QTest::newRow("passes beside") << qint64{-kHuge} << qint64{200} << qint64{kHuge}
                                       << qint64{200 + 1} << false << QLineF();
        // The cut part keeps the direction of the segment: it starts at the right edge, x = 100,
        // and ends at x = 0.
        QTest::newRow("runs backwards, from the far right")
            << qint64{kHuge} << qint64{50} << qint64{-kHuge} << qint64{50} << true
            << QLineF(100, 50, 0, 50);
        QTest::newRow("enters through the top, ends inside")
            << qint64{40} << qint64{-kHuge} << qint64{40} << qint64{60} << true
            << QLineF(40, 0, 40, 60);
        // The ends lie on y = 2x, which enters exactly at the corner (0, 0) and leaves through the
        // bottom edge, where y = 100 gives x = 50.
        QTest::newRow("steep from the corner region")
            << qint64{-kHuge / 2} << qint64{-kHuge} << qint64{kHuge / 2} << qint64{kHuge} << true
            << QLineF(0, 0, 50, 100);
    }
    void ClippingCasesTable() {
        QFETCH(qint64, x0);
        QFETCH(qint64, y0);
        QFETCH(qint64, x1);
        QFETCH(qint64, y1);
        QFETCH(bool, visible);
        QFETCH(QLineF, expected);
        const auto part = ClipSegment({x0, y0}, {x1, y1}, ClipRectangle{0, 0, 100, 100});
        QCOMPARE(part.has_value(), visible);
        // A row that expects nothing visible has no part to compare.
        if (!part) return;
        QCOMPARE(QLineF(part->x0, part->y0, part->x1, part->y1), expected);
    }

    void TheBarFormatsItsTextOnlyWhenItShowsIt() {
        ProgressBar bar;
        bar.setRange(0, 100);
        bar.setValue(42);
        QCOMPARE(bar.text(), QStringLiteral("42%"));
        bar.setTextVisible(false);
        // With the text hidden, text() gives an empty string; showing it again brings back the
        // text of the unchanged value.
        QVERIFY(bar.text().isEmpty());
        bar.setTextVisible(true);
        QCOMPARE(bar.text(), QStringLiteral("42%"));
    }

    void TheProgressAdapterClampsAndRepaintsOnlyOnChange() {
        CountedBar shown;
        QVERIFY(shown.Shown());
        QProgressBar& bar = shown.bar;
        PaintCounter& counter = shown.counter;
        // Every change is a frame after the last repaint.
        ProgressBarSink sink(bar, std::chrono::nanoseconds(0));

        sink.SetPosition(30);
        QCOMPARE(bar.value(), 30);
        const int paintsAfterChange = counter.paints;
        QVERIFY(paintsAfterChange > 0);  // at once, without the event loop
        sink.SetPosition(30);
        QCOMPARE(counter.paints, paintsAfterChange);
        // 200 is clamped to 100. The later 150 clamps to 100 as well, so it counts as no change
        // and must not repaint.
        sink.SetPosition(200);
        QCOMPARE(bar.value(), 100);
        const int paintsWhenFull = counter.paints;
        QVERIFY(paintsWhenFull > paintsAfterChange);
        sink.SetPosition(150);
        QCOMPARE(counter.paints, paintsWhenFull);
        // The position may also go back: -4 is clamped to the lower end of the range.
        sink.SetPosition(-4);
        QCOMPARE(bar.value(), 0);
    }

    void TheProgressAdapterLeavesChangesWithinAFrameToTheEventLoop() {
        CountedBar shown;
        QVERIFY(shown.Shown());
        QProgressBar& bar = shown.bar;
        PaintCounter& counter = shown.counter;
        // A frame longer than the test: no change repaints at once.
        ProgressBarSink sink(bar, std::chrono::hours(1));

        const int paintsBefore = counter.paints;
        for (int position = 10; position <= 100; position += 10) sink.SetPosition(position);
        // The value follows each call at once; only the repaint is put off. Both checks must come
        // before the event loop runs again.
        QCOMPARE(bar.value(), 100);
        QCOMPARE(counter.paints, paintsBefore);
        QTRY_VERIFY(counter.paints > paintsBefore);  // the event loop paints the last value
    }

    void TheModalBoxHasTheErrorIconOneOkButtonAndTheTitle() {
        QWidget owner;
        owner.show();
        QMessageBox* seen = nullptr;
        // The starting values differ from the expected ones, so a property that was not read from
        // the box cannot pass by chance.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QString caption;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool modal = false;
        // Queued before the box opens, because ShowErrorBox returns only after the box is closed.
        // The timer fires in the box's own event loop, copies what the test needs and clicks OK to
        // end that loop.
        QTimer::singleShot(0, [&] {
            seen = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (seen == nullptr) return;
            icon = seen->icon();
            buttons = seen->standardButtons();
            caption = seen->windowTitle();
            text = seen->text();
            format = seen->textFormat();
            modal = seen->isModal();
            seen->button(QMessageBox::Ok)->click();
        });
        ShowErrorBox("Floating point overflow", ModalErrorBox(&owner));
        // From here on `seen` is only compared with null; the box it pointed to may be gone.
        QVERIFY(seen != nullptr);
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(caption, QStringLiteral("Window_parts_test"));
        // The message went in without a full stop and is shown with one.
        QCOMPARE(text, QStringLiteral("Floating point overflow."));
        // A quoted field text such as "<b>5</b>" shows as typed.
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(modal);
    }

    // The start-up's font thread ends whether the application became ready or not (a start that
    // ends early never tells it), and ending it twice is harmless: none of these waits forever.
    void TheFontWarmUpEndsWithAndWithoutTheApplication() {
        { FontWarmUp neverReady; }
        // This one is ended three times in all, as the destructor follows the two calls of Finish.
        FontWarmUp warmUp;
        warmUp.ApplicationReady();
        warmUp.ApplicationReady();
        warmUp.Finish();
        warmUp.Finish();
        // The font families can still be listed on the main thread after the font thread has
        // ended.
        QVERIFY(!QFontDatabase::families().isEmpty());
    }
};

// Makes the QApplication that the widgets need and runs the tests. The .moc file is included below
// because the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WindowPartsTest)
#include "window_parts_test.moc"
