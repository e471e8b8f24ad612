// The window point of wirolit-measure against the window itself: the same picture loaded,
// detected, pressed and computed in the real window gives the very text that the command line
// reports, for every axis kind, under the decimal mark of the regional settings of the run
// (WIROLIT_EXPECTED_DECIMAL_MARK names it).
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/picture_view.h"
#include "numbers/decimal_mark.h"
#include "sample_pictures.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// One run of the window and of the command line. The numbers are kept as text, because how they
// are typed is part of what is tested.
struct Case {
    const char* file;
    int threshold;
    const char* kind;
    const char* angle;  // typed with a point; empty for the kinds without one
    // The press in the coordinates of Image1, given unchanged to --window-point. These are not
    // picture pixels: tall.bmp has 248 rows, yet one case presses at y = 301.
    int x;
    int y;
    const char* mass;
    const char* length;
};

// The text as the window's field holds it: the point typed is the locale's mark.
QString Typed(const char* text, const std::string& mark) {
    // Under the comma "30.5" becomes "30,5"; under the point nothing changes, and "1e-3" passes as
    // it is under both.
    return QString::fromUtf8(text).replace(QLatin1Char('.'), QString::fromStdString(mark));
}

const Case kCases[] = {
    {"disc.bmp", 382, "perpendicular", "", 260, 194, "1", "0.3"},
    {"disc.jpg", 382, "vertical", "", 100, 50, "2.5", "1"},
    {"plate_with_hole.bmp", 300, "horizontal", "", 17, 380, "0.75", "0.25"},
    {"bracket.jpg", 382, "oblique", "30.5", 150, 200, "1", "0.4"},
    {"wide.bmp", 260, "perpendicular", "", 301, 217, "3", "0.34"},
    {"wide.bmp", 260, "oblique", "-62.25", 200, 100, "1.5", "2"},
    {"tall.bmp", 200, "vertical", "", 77, 301, "1", "1e-3"},
    {"tall.bmp", 200, "oblique", "45", 120, 250, "4", "0.05"},
};

}  // namespace

// Qt Test calls initTestCase first, which fills dir_ and mark_, then the _data slot for the rows,
// then the test once for each row. WindowResult and CommandLineRecord both rely on that setup.
class WindowPointTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::string mark_;

    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

    // The result field after the user's steps in the window.
    QString WindowResult(const Case& c) {
        // Declared before the form so that it outlives it, as the form is given a presenter taken
        // from it.
        BoxRecorder recorder;
        TForm1 form(mark_);
        form.SetErrorBoxPresenter(recorder.Presenter());
        form.show();
        if (!QTest::qWaitForWindowExposed(&form)) return QStringLiteral("window not shown");
        LoadThroughDialog(form, Path(c.file));
        // The order follows a user's session: the threshold before Button2, the axis kind and
        // angle before Button4, then the press on the picture, and mass and length before Button3,
        // after which Edit3 is read.
        form.TrackBar1->setValue(c.threshold);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        const std::string kind = c.kind;
        // RadioButton1 takes whatever is not one of the three names, which in kCases is only
        // "perpendicular".
        QRadioButton* radio = kind == "vertical"     ? form.RadioButton2
                              : kind == "horizontal" ? form.RadioButton3
                              : kind == "oblique"    ? form.RadioButton4
                                                     : form.RadioButton1;
        radio->setChecked(true);
        if (*c.angle != '\0') form.Edit4->setText(Typed(c.angle, mark_));
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QTest::mouseClick(form.Image1, Qt::LeftButton, {}, QPoint(c.x, c.y));
        form.Edit1->setText(Typed(c.mass, mark_));
        form.Edit2->setText(Typed(c.length, mark_));
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        // A message box becomes the returned text, so the failed comparison shows what the window
        // complained about.
        if (!recorder.boxes.empty()) return QStringLiteral("box: ") + recorder.boxes[0].text;
        return form.Edit3->text();
    }

    // Runs the program once and returns its JSON record. A program that does not start or finish
    // gives a null value, and unreadable output a discarded one; neither is an object, so the
    // caller's check fails.
    nlohmann::json CommandLineRecord(const Case& c, bool typedWithMark) {
        QStringList args = {QStringLiteral("--format=json"),
                            QStringLiteral("--window-point=%1,%2").arg(c.x).arg(c.y),
                            QStringLiteral("-t"),
                            QString::number(c.threshold),
                            QStringLiteral("--axis"),
                            QString::fromUtf8(c.kind)};
        const auto number = [&](const char* text) {
            return typedWithMark ? Typed(text, mark_) : QString::fromUtf8(text);
        };
        args << QStringLiteral("--mass") << number(c.mass) << QStringLiteral("--length")
             << number(c.length);
        // Left out for the kinds without an angle, just as WindowResult then leaves Edit4 alone.
        if (*c.angle != '\0') args << QStringLiteral("--angle") << number(c.angle);
        args << Path(c.file);
        QProcess process;
        process.start(QStringLiteral(WIROLIT_MEASURE), args);
        if (!process.waitForFinished(60000)) return {};
        const QByteArray out = process.readAllStandardOutput();
        // The last argument turns exceptions off, so broken output comes back as a value that can
        // be tested.
        return nlohmann::json::parse(out.constData(), out.constData() + out.size(), nullptr, false);
    }

  private slots:
    void initTestCase() {
        mark_ = qgetenv("WIROLIT_EXPECTED_DECIMAL_MARK").toStdString();
        QVERIFY(mark_ == "," || mark_ == ".");
        // Stops a run whose regional settings do not give the expected mark, before any text is
        // compared under the wrong one.
        QCOMPARE(ReadDecimalMark(), mark_);
        QVERIFY(dir_.isValid());
        for (const samples::SamplePicture& sample : samples::SamplePictures())
            QVERIFY(samples::WriteSampleFiles(dir_.path().toStdString(), sample));
        // Shown at other scales than 1: the press is rounded back to the picture.
        WriteBmp24(Path("wide.bmp"), 800, 600, [](std::int32_t x, std::int32_t y) {
            // An ellipse centred on (420, 280) with half axes 300 and 170, so it spans columns 120
            // to 720. Its channel sum is 60 against 720 around it, on either side of the threshold
            // 260.
            const double dx = (x - 420) / 300.0;
            const double dy = (y - 280) / 170.0;
            return dx * dx + dy * dy <= 1 ? MakeColour(20, 20, 20) : MakeColour(240, 240, 240);
        });
        WriteBmp24(Path("tall.bmp"), 155, 248, [](std::int32_t x, std::int32_t y) {
            // The lower edge slopes, because x / 4 moves it from row 204 at column 21 to row 228
            // at column 119.
            return x > 20 && x < 120 && y > 30 && y < 200 + x / 4 ? clBlack : clWhite;
        });
    }

    void TheCommandLineGivesTheWindowsResultText_data() {
        QTest::addColumn<int>("index");
        // Only the index goes through Qt's table; file and kind together name each row uniquely.
        for (std::size_t i = 0; i < std::size(kCases); ++i)
            QTest::addRow("%s %s", kCases[i].file, kCases[i].kind) << static_cast<int>(i);
    }

    void TheCommandLineGivesTheWindowsResultText() {
        QFETCH(int, index);
        const Case& c = kCases[index];
        const QString window = WindowResult(c);
        // The window runs once and both spellings must match its text character by character.
        // Under the point the two spellings are the same.
        for (const bool typedWithMark : {false, true}) {
            const nlohmann::json record = CommandLineRecord(c, typedWithMark);
            // is_object() is asked first because value() throws on anything else.
            QVERIFY2(record.is_object() && record.value("ok", false), record.dump().c_str());
            QCOMPARE(QString::fromStdString(record["window"]["text"].get<std::string>()), window);
        }
    }
};

// Makes the QApplication that the form's widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(WindowPointTest)
#include "window_point_test.moc"
