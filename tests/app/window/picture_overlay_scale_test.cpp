// The cross-hair and the drop frame at the scale of the run (QT_SCALE_FACTOR): painted in whole
// device pixels of their own colours over the picture, so that no pixel of the view blends two
// colours and the picture stays as sharp as without them.
#include <QApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cmath>

#include "app/keyboard_placement.h"
#include "app/main_window.h"
#include "app/picture_view.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

constexpr ColourValue kRed = MakeColour(200, 40, 40);
constexpr ColourValue kGreen = MakeColour(40, 160, 40);

QRgb Rgb(ColourValue c) {
    return qRgb(static_cast<int>(RedOf(c)), static_cast<int>(GreenOf(c)),
                static_cast<int>(BlueOf(c)));
}

// Every colour in `shot` that is not one of `allowed`, as text.
QString StrayColours(const QImage& shot, const QSet<QRgb>& allowed) {
    QSet<QRgb> stray;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QRgb c = shot.pixel(x, y) | 0xFF000000u; !allowed.contains(c)) stray << c;
    QStringList names;
    for (const QRgb c : stray) names << QColor(c).name();
    return names.join(u' ');
}

}  // namespace

class PictureOverlayScaleTest : public QObject {
    Q_OBJECT

  private slots:
    void TheCrossHairAndTheDropFrameStaySharp() {
        const double scale =
            qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString picture = dir.filePath(QStringLiteral("checks.bmp"));
        WriteBmp24(picture, 4, 4,
                   [](std::int32_t x, std::int32_t y) { return (x + y) % 2 == 0 ? kRed : kGreen; });
        BoxRecorder boxes;
        auto form = ShowFormRecordingBoxes(boxes);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QApplication::setActiveWindow(form.get());
        form->OpenPicture(picture);
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QVERIFY(form->Placement().Active());

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(picture)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(form->Image1, &enter);
        QVERIFY(enter.isAccepted());

        const QImage shot = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.devicePixelRatio(), scale);
        QCOMPARE(shot.size(), QSize(static_cast<int>(std::ceil(388 * scale)),
                                    static_cast<int>(std::ceil(388 * scale))));
        const QRgb highlight = form->Image1->palette().color(QPalette::Highlight).rgb();
        const QString stray = StrayColours(
            shot, {Rgb(kRed), Rgb(kGreen), qRgb(0, 0, 0), qRgb(255, 255, 255), highlight});
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("blended colours: ") + stray));

        // The marked pixel (194, 194) itself shows the picture; its arms are black.
        const auto device = [scale](int logical) {
            return static_cast<int>(std::floor((logical + 0.5) * scale));
        };
        QCOMPARE(shot.pixel(device(194), device(194)), Rgb(kRed));
        QCOMPARE(shot.pixel(device(194 + 5), device(194)), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(device(194), device(194 - 5)), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(device(1), device(100)), highlight);
        QVERIFY(boxes.boxes.empty());
    }
};

QTEST_MAIN(PictureOverlayScaleTest)
#include "picture_overlay_scale_test.moc"
