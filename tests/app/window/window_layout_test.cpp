// The window as it opens: every control's place, text and default, the window's frame, the
// radio group and the order of the Tab key.
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_view.h"
#include "imaging/picture_formats.h"

using namespace wirolit;

namespace {

// Unlike a label or a button, the picture, the progress bar and the slider have no text to read;
// they give an empty string, which equals the "" in their rows.
QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    return {};
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form_;

    // Sends the key to whatever has the focus at that moment and notes where the focus went. The
    // control it starts from is not in the list unless the walk comes back to it. Some control
    // must have the focus, so the window has to be active.
    QStringList TabWalk(Qt::Key key, int presses) {
        QStringList visited;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            visited << QApplication::focusWidget()->objectName();
        }
        return visited;
    }

  private slots:
    // Each test and each data row gets a new form. The wait is for an active window, not just a
    // visible one, because keyboard focus is given only in an active window.
    void init() {
        form_ = std::make_unique<TForm1>(",");
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanup() { form_.reset(); }

    void TheWindowIsFixedWithCloseAndMinimiseOnly() {
        QCOMPARE(form_->windowTitle(), QStringLiteral("Wirolit v0.1"));
        // Equal minimum and maximum sizes are what keeps the window from being resized; the flags
        // below only settle which buttons its frame offers.
        QCOMPARE(form_->size(), QSize(792, 573));
        QCOMPARE(form_->minimumSize(), QSize(792, 573));
        QCOMPARE(form_->maximumSize(), QSize(792, 573));
        // frameGeometry() includes the frame, so it is the outer corner that lies at the origin of
        // the screen, not the client area.
        QCOMPARE(form_->frameGeometry().topLeft(), QPoint(0, 0));
        const Qt::WindowFlags flags = form_->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        // The form takes the colour of the buttons as its background, and paints it itself, as the
        // last check of this test confirms.
        QCOMPARE(form_->palette().color(QPalette::Window),
                 form_->palette().color(QPalette::Button));
        QVERIFY(form_->autoFillBackground());
    }

    void EveryControlHasItsPlaceAndText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // The numbers are left, top, width and height relative to the parent named in the row, not
        // to the window. Names are plain ASCII, while the texts contain Polish letters and are
        // decoded as UTF-8.
        const auto row = [](const char* name, const char* parent, int l, int t, int w, int h,
                            const char* text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << QRect(l, t, w, h) << QString::fromUtf8(text);
        };
        // No translator is installed in this test, so the Polish texts are the expected ones.
        row("Button1", "Form1", 8, 496, 97, 41, "Wczytaj obraz");
        row("Button2", "Form1", 592, 496, 193, 33, "Wykrywaj obiekt");
        row("Button3", "Form1", 592, 536, 193, 33, "Oblicz moment bezwladności");
        row("GroupBox1", "Form1", 8, 8, 633, 425, "Obraz");
        // Within the form the picture starts at 8 + 53 = 61 and 8 + 21 = 29, as GroupBox1 itself
        // lies at 8, 8.
        row("Image1", "GroupBox1", 53, 21, 517, 388, "");
        row("GroupBox2", "Form1", 8, 440, 777, 49, "Postęp");
        row("ProgressBar1", "GroupBox2", 8, 24, 761, 17, "");
        row("GroupBox3", "Form1", 112, 496, 473, 73, "Dane");
        row("Label1", "GroupBox3", 24, 16, 92, 16, "Masa bryły [kg]");
        row("Label2", "GroupBox3", 136, 16, 148, 16, "Wzorcowa odległość [m]");
        row("Label3", "GroupBox3", 296, 16, 166, 16, "Czułość wykrywania obiektu");
        row("Edit1", "GroupBox3", 16, 40, 105, 24, "1");
        row("Edit2", "GroupBox3", 156, 40, 105, 24, "1");
        row("TrackBar1", "GroupBox3", 288, 40, 185, 25, "");
        row("GroupBox4", "Form1", 648, 240, 137, 193, "Wynik");
        row("Label4", "GroupBox4", 32, 32, 60, 20, "Moment");
        row("Label5", "GroupBox4", 40, 160, 63, 20, "[kg*m^2]");
        row("Label6", "GroupBox4", 24, 80, 95, 20, "bryły wynosi:");
        row("Label8", "GroupBox4", 16, 56, 109, 20, " bezwładności ");
        row("Edit3", "GroupBox4", 8, 116, 121, 32, "");
        row("GroupBox5", "Form1", 648, 8, 137, 225, "Rodzaj osi");
        row("Label7", "GroupBox5", 8, 120, 122, 16, "Kąt nachylenia [deg]");
        row("RadioButton1", "GroupBox5", 8, 24, 97, 17, "Prostopadła");
        row("RadioButton2", "GroupBox5", 8, 48, 89, 17, "Pionowa");
        row("RadioButton3", "GroupBox5", 8, 72, 81, 17, "Pozioma");
        row("Button4", "GroupBox5", 8, 184, 121, 25, "Wybierz");
        row("RadioButton4", "GroupBox5", 8, 96, 113, 17, "Skośna");
        row("Edit4", "GroupBox5", 32, 144, 81, 24, "45");
        row("Button5", "Form1", 8, 544, 97, 25, "Odśwież");
    }
    void EveryControlHasItsPlaceAndText() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        auto* control = form_->findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        // findChild() searches at every depth, so finding the control does not show where it sits.
        // The parent is checked before the geometry, which means nothing without it.
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(TextOf(control), text);
        // Visible here means that the control and all its parents are shown, not that no other
        // control covers it.
        QVERIFY(control->isVisible());
        const QFontMetrics metrics(control->font());
        if (qobject_cast<QLabel*>(control) != nullptr) {
            // Labels size themselves to their text: the place is fixed, the text must fit.
            QCOMPARE(control->pos(), geometry.topLeft());
            // The width in the row is a lower limit for a label, since the font in use may be
            // wider. The height in the row is not compared; the label only has to be as high as a
            // line of its font.
            QVERIFY(control->width() >= geometry.width());
            QVERIFY(control->width() >= metrics.horizontalAdvance(text));
            QVERIFY(control->height() >= metrics.height());
            QVERIFY(control->parentWidget()->rect().contains(control->geometry()));
        } else {
            QCOMPARE(control->geometry(), geometry);
        }
        if (qobject_cast<QAbstractButton*>(control) != nullptr) {
            // Room kept for what is drawn beside the text: 20 pixels for the indicator of a radio
            // button, 8 for the edges of a push button. Button1 with 97 pixels so leaves 89 for
            // its text, and RadioButton3 with 81 leaves 61.
            const int indicator = qobject_cast<QRadioButton*>(control) != nullptr ? 20 : 8;
            QVERIFY2(metrics.horizontalAdvance(text) + indicator <= control->width(),
                     qPrintable(QStringLiteral("%1 is too narrow for its text").arg(name)));
            // The tight rectangle covers only the drawn letters and not the full line height,
            // which suits radio buttons only 17 pixels high.
            QVERIFY(metrics.tightBoundingRect(text).height() <= control->height());
        }
        if (qobject_cast<QLineEdit*>(control) != nullptr)
            QVERIFY(metrics.height() + 4 <= control->height());
    }

    void TheFontsAreTheLayoutsPixelHeights() {
        const auto pixels = [this](const char* name) {
            // pixelSize() gives -1 for a font set in points, so these checks also show that the
            // sizes are set in pixels and do not change with the resolution of the screen.
            return form_->findChild<QWidget*>(QString::fromLatin1(name))->font().pixelSize();
        };
        for (const char* name : {"Button1", "Edit1", "Label1", "Label3", "Label7", "RadioButton4",
                                 "GroupBox3", "Edit4"})
            QCOMPARE(pixels(name), 13);
        for (const char* name : {"Label4", "Label5", "Label6", "Label8"})
            QCOMPARE(pixels(name), 16);
        QCOMPARE(pixels("Edit3"), 19);
        // QFontInfo describes the font that is really used, which can differ from the one asked
        // for. Where the named family is not installed, any substitute passes as long as it is not
        // of fixed pitch.
        const QFontInfo used(form_->font());
        QVERIFY(used.family() == QStringLiteral("MS Sans Serif") || !used.fixedPitch());
    }

    void TheControlsStartWithTheirDefaults() {
        QCOMPARE(form_->TrackBar1->minimum(), 0);
        QCOMPARE(form_->TrackBar1->maximum(), 765);
        QCOMPARE(form_->TrackBar1->value(), 260);
        QCOMPARE(form_->TrackBar1->orientation(), Qt::Horizontal);
        QCOMPARE(form_->TrackBar1->tickInterval(), 1);
        QCOMPARE(form_->TrackBar1->tickPosition(), QSlider::TicksBelow);
        QCOMPARE(form_->TrackBar1->singleStep(), 1);
        QCOMPARE(form_->TrackBar1->pageStep(), 2);
        QCOMPARE(form_->ProgressBar1->minimum(), 0);
        QCOMPARE(form_->ProgressBar1->maximum(), 100);
        QCOMPARE(form_->ProgressBar1->value(), 0);
        QVERIFY(form_->RadioButton1->isChecked());
        QVERIFY(!form_->RadioButton2->isChecked() && !form_->RadioButton3->isChecked() &&
                !form_->RadioButton4->isChecked());
        QVERIFY(!form_->Image1->HasPicture());
        QVERIFY(form_->OpenDialog1->FileName().isEmpty());
        // The two filters of old, then one of every format that opens.
        const QStringList filters = form_->OpenDialog1->Dialog()->nameFilters();
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters[0], QStringLiteral(".bmp (*.bmp)"));
        QCOMPARE(filters[1], QStringLiteral(".jpg (*.jpg)"));
        QStringList patterns;
        // The expected filter is built from the same list of formats the program offers, so a new
        // format needs no change here. The length is passed along with the characters, so the text
        // need not end in a zero. Patterns "*.bmp" and "*.jpg" would give "Obrazy (*.bmp *.jpg)".
        for (const PictureFormat& format : PictureFormats())
            patterns << QString::fromLatin1(format.patterns.data(), format.patterns.size());
        QCOMPARE(filters[2], QStringLiteral("Obrazy (%1)").arg(patterns.join(QLatin1Char(' '))));
        // A check that does not depend on the list: if the list lost one of these formats, the
        // comparison above would still pass.
        for (const char* pattern : {"*.bmp", "*.jpg", "*.png"})
            QVERIFY(filters[2].contains(QLatin1String(pattern)));
        // Shown by their names only, the one of every format selected.
        QCOMPARE(form_->OpenDialog1->Dialog()->selectedNameFilter(), QStringLiteral("Obrazy"));
        for (QPushButton* button : form_->findChildren<QPushButton*>()) {
            // findChildren() goes through the whole tree below the form, so push buttons with
            // other names are passed over.
            if (!button->objectName().startsWith(QStringLiteral("Button"))) continue;
            QVERIFY(!button->isDefault());
            // In a dialog Qt lets the Enter key press a default or auto-default button, even while
            // the focus is in a text field.
            QVERIFY(!button->autoDefault());
        }
        for (QLabel* label : form_->findChildren<QLabel*>())
            QCOMPARE(label->focusPolicy(), Qt::NoFocus);
        QCOMPARE(form_->Image1->focusPolicy(), Qt::NoFocus);
    }

    void TheFieldsTakeTextOfAnyLength() {
        // A QLineEdit accepts 32767 characters unless told otherwise, so 40000 would come back cut
        // if a field had kept that limit.
        const QString text(40000, QLatin1Char('7'));
        for (QLineEdit* edit : {form_->Edit1, form_->Edit2, form_->Edit3, form_->Edit4}) {
            edit->setText(text);
            QCOMPARE(edit->text(), text);
        }
    }

    // Read from a form on which nothing has been clicked. The test fixes the starting values that
    // the first computation builds on: the axis kind agrees with the checked RadioButton1, and a
    // press for the axis point is already awaited.
    void TheStateStartsAsWindowCreationLeavesIt() {
        const AnalysisState& state = form_->State();
        QCOMPARE(state.AxisKind, akPerpendicular);
        QVERIFY(state.AwaitingAxisPoint);
        QVERIFY(!state.SourceBitmap && !state.MaskBitmap);
        QCOMPARE(state.ObjectPixelCount, 0);
        QCOMPARE(state.FirstObjectRow, 0);
        QCOMPARE(state.LastObjectRow, 0);
        QCOMPARE(state.AxisX, 0);
        QCOMPARE(state.AxisY, 0);
        QCOMPARE(state.AxisAngle, 0.0L);
        // QCOMPARE allows doubles a relative difference, and relative to 0 that leaves none: only
        // an exact zero passes.
        QCOMPARE(state.DisplayScale, 0.0);
        QCOMPARE(state.Mass, 0.0);
        QCOMPARE(state.ReferenceLength, 0.0);
        QCOMPARE(state.Moment, 0.0);
        QCOMPARE(state.AxisSlope, 0.0);
        QCOMPARE(state.AxisIntercept, 0.0);
    }

    void CheckingOneRadioButtonUnchecksTheOthers() {
        // Two clicks in a row, so that a button checked by the user is unchecked too, not just the
        // one checked at the start.
        QTest::mouseClick(form_->RadioButton4, Qt::LeftButton);
        QTest::mouseClick(form_->RadioButton2, Qt::LeftButton);
        QVERIFY(form_->RadioButton2->isChecked());
        QVERIFY(!form_->RadioButton1->isChecked());
        QVERIFY(!form_->RadioButton3->isChecked());
        QVERIFY(!form_->RadioButton4->isChecked());
        // Choosing by itself changes nothing in the analysis.
        QCOMPARE(form_->State().AxisKind, akPerpendicular);
    }

    void TabVisitsTheStopsInOrderBothWays_data() {
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QStringList>("stops");
        // The part of the round that is the same whichever radio button is checked. The rest
        // depends on it, because Tab stops in the group only at the checked one.
        const QStringList before{"Button2", "Button3", "Edit1", "Edit2", "TrackBar1", "Edit3"};
        QTest::newRow("Prostopadła")
            << "RadioButton1"
            << before + QStringList{"RadioButton1", "Button4", "Edit4", "Button5", "Button1"};
        // RadioButton4 comes after Button4 in the order, whereas the two other buttons tested here
        // come before it, so the stop changes its place in the list and not only its name.
        QTest::newRow("Skośna") << "RadioButton4"
                                << before + QStringList{"Button4", "RadioButton4", "Edit4",
                                                        "Button5", "Button1"};
        QTest::newRow("Pozioma") << "RadioButton3"
                                 << before + QStringList{"RadioButton3", "Button4", "Edit4",
                                                         "Button5", "Button1"};
    }
    void TabVisitsTheStopsInOrderBothWays() {
        QFETCH(QString, checked);
        QFETCH(QStringList, stops);
        form_->findChild<QRadioButton*>(checked)->setChecked(true);
        // The walk needs a known start. Button1 is the last entry of the stops, so going through
        // the whole list leads round once and back to it, which is also where the backward walk
        // has to begin.
        form_->Button1->setFocus();
        QCOMPARE(QApplication::focusWidget(), form_->Button1);
        QCOMPARE(TabWalk(Qt::Key_Tab, static_cast<int>(stops.size())), stops);

        // Reversed, the list begins with Button1, the control that already has the focus. It is
        // taken from the front and put at the end, so the expected walk runs from Button5 back to
        // Button2 and closes at Button1.
        QStringList backwards = stops;
        std::reverse(backwards.begin(), backwards.end());
        backwards.removeFirst();
        backwards << QStringLiteral("Button1");
        QCOMPARE(TabWalk(Qt::Key_Backtab, static_cast<int>(backwards.size())), backwards);
    }

    // Nothing is clicked or focused beforehand: init() has only shown the form and waited until it
    // was active.
    void TheFirstStopHasTheFocusWhenTheWindowOpens() {
        QCOMPARE(QApplication::focusWidget(), form_->Button1);
    }
};

// Supplies main() with a QApplication and runs the private slots as tests. The class is declared
// in a source file, so the code that moc generates for it is included right after.
QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
