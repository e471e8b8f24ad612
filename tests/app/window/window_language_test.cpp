// The window's language follows the locale of messages: English texts under an English locale,
// the Polish ones under every other. Each run has its locale set from outside and names the
// language it expects in WIROLIT_EXPECTED_LANGUAGE; the English texts must fit the same layout.
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTranslator>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/window_language.h"

using namespace wirolit;

namespace {

// Both texts are UTF-8 literals and must be decoded as such, since the Polish ones have letters
// outside ASCII.
struct Texts {
    const char* polish;
    const char* english;
};

// Every text of the window, by the control that shows it; "Form1" is the caption.
const std::map<QString, Texts>& WindowTexts() {
    // Built at the first call and kept for the whole run, so the returned reference stays valid.
    // The keys are object names, which the tests pass to findChild(). The spaces around the texts
    // of Label8 belong to the expected text and are compared too.
    static const std::map<QString, Texts> texts = {
        {"Form1", {"Wirolit v0.1", "Wirolit v0.1"}},
        {"Button1", {"Wczytaj obraz", "Load picture"}},
        {"Button2", {"Wykrywaj obiekt", "Detect object"}},
        {"Button3", {"Oblicz moment bezwladności", "Compute moment of inertia"}},
        {"Button4", {"Wybierz", "Choose"}},
        {"Button5", {"Odśwież", "Refresh"}},
        {"GroupBox1", {"Obraz", "Picture"}},
        {"GroupBox2", {"Postęp", "Progress"}},
        {"GroupBox3", {"Dane", "Data"}},
        {"GroupBox4", {"Wynik", "Result"}},
        {"GroupBox5", {"Rodzaj osi", "Axis kind"}},
        {"Label1", {"Masa bryły [kg]", "Body mass [kg]"}},
        {"Label2", {"Wzorcowa odległość [m]", "Reference length [m]"}},
        {"Label3", {"Czułość wykrywania obiektu", "Detection sensitivity"}},
        {"Label4", {"Moment", "Moment"}},
        {"Label5", {"[kg*m^2]", "[kg*m^2]"}},
        {"Label6", {"bryły wynosi:", "of the body is:"}},
        {"Label7", {"Kąt nachylenia [deg]", "Inclination [deg]"}},
        {"Label8", {" bezwładności ", " of inertia "}},
        {"RadioButton1", {"Prostopadła", "Polar"}},
        {"RadioButton2", {"Pionowa", "Vertical"}},
        {"RadioButton3", {"Pozioma", "Horizontal"}},
        {"RadioButton4", {"Skośna", "Oblique"}},
    };
    return texts;
}

// Buttons, group boxes and labels each keep their text under another property. Whatever is left
// gives its window title, which serves the form. The pointer must not be null, so the caller
// checks it first.
QString TextOf(const QWidget* w) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return w->windowTitle();
}

// Only the exact word "english" counts. With the variable unset or spelt otherwise, the tests
// expect the Polish texts.
bool ExpectEnglish() {
    return qEnvironmentVariable("WIROLIT_EXPECTED_LANGUAGE") == QStringLiteral("english");
}

// Whether a control shows its whole text: a button or radio button within the room its style
// gives the text, a group box's title within the box.
bool TextFits(const QWidget* w) {
    // Measured in the control's own font, since the controls do not all share one size.
    const QFontMetrics metrics(w->font());
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        // initFrom() copies the general state of the widget, such as its rectangle and font
        // metrics, but not the title. The text has to be set by hand, or the style would work out
        // the room for an empty title.
        QStyleOptionGroupBox option;
        option.initFrom(g);
        option.text = g->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect title =
            g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
        // Both conditions are needed: the room must end within the box, and the title must fit in
        // the room. QRect::right() is the last column inside, so in a box 137 wide a title room
        // from 8 with a width of 129 ends at 136 and passes.
        return title.right() < g->width() && metrics.horizontalAdvance(g->title()) <= title.width();
    }
    // What is not a group box must be a button here, as the cast is not checked. The caller leaves
    // out the form and handles the labels itself.
    auto* button = qobject_cast<const QAbstractButton*>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The style reserves different room for the two kinds: a radio button loses the width of its
    // indicator, a push button that of its frame.
    const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
    const QRect room = w->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonContents : QStyle::SE_PushButtonContents, &option, w);
    return metrics.horizontalAdvance(button->text()) <= room.width();
}

}  // namespace

class WindowLanguageTest : public QObject {
    Q_OBJECT

    QTranslator translator_;
    // Declared after the translator and so destroyed before it. One form serves all the tests,
    // which only read from it.
    std::unique_ptr<TForm1> form_;

  private slots:
    void initTestCase() {
        // The translator has to be in place before the form is built, because a text is translated
        // when it is looked up, and a text already set on a control does not change by itself.
        const bool installed = InstallWindowTexts(translator_, ProcessEnvironment,
                                                  {QStringLiteral(WIROLIT_TRANSLATIONS_DIR)});
        // Under a locale that is not English the right answer is false: nothing is installed and
        // the Polish texts built into the window remain.
        QCOMPARE(installed, ExpectEnglish());
        form_ = std::make_unique<TForm1>(",");
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanupTestCase() { form_.reset(); }

    void EveryTextIsInTheLanguageOfTheLocale() {
        for (const auto& [name, texts] : WindowTexts()) {
            // findChild() searches below the form and never returns the form itself, so the
            // caption needs its own case.
            const QWidget* control =
                name == QStringLiteral("Form1") ? form_.get() : form_->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, qPrintable(name));
            const QString expected =
                QString::fromUtf8(ExpectEnglish() ? texts.english : texts.polish);
            QCOMPARE(TextOf(control), expected);
        }
        // The filters keep their patterns; only the name of the one for every picture changes.
        const QStringList filters = form_->OpenDialog1->Dialog()->nameFilters();
        // The number of filters is checked before they are read by index. The third is compared
        // only by its beginning and one pattern, so a further picture format does not disturb this
        // test.
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters[0], QStringLiteral(".bmp (*.bmp)"));
        QCOMPARE(filters[1], QStringLiteral(".jpg (*.jpg)"));
        const QString pictures =
            ExpectEnglish() ? QStringLiteral("Pictures (") : QStringLiteral("Obrazy (");
        QVERIFY2(filters[2].startsWith(pictures), qPrintable(filters[2]));
        QVERIFY(filters[2].contains(QStringLiteral("*.png")));
    }

    // A control keeps its place and size in either language, and its text is not cut: a label
    // grows to its text but stays within its group box.
    void EveryTextFitsTheLayout() {
        for (const auto& [name, texts] : WindowTexts()) {
            // The caption is drawn in the window's frame and takes no room in the layout.
            if (name == QStringLiteral("Form1")) continue;
            const QWidget* control = form_->findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, qPrintable(name));
            if (qobject_cast<const QLabel*>(control) != nullptr) {
                // geometry() is given in the parent's coordinates and the parent's rect() starts
                // at 0, 0, so the two can be compared directly. A label that has grown past any
                // edge of its box fails.
                QVERIFY2(
                    control->parentWidget()->rect().contains(control->geometry()),
                    qPrintable(name + QStringLiteral(" leaves its group box: ") + TextOf(control)));
                continue;
            }
            QVERIFY2(TextFits(control),
                     qPrintable(name + QStringLiteral(" cuts its text: ") + TextOf(control)));
        }
    }

    // An empty string stands for a variable without a value. The rows cover the order of the
    // variables, LC_ALL before LC_MESSAGES before LANG, and the forms a locale name can take: with
    // a country, an encoding, a modifier or none of them.
    void TheLanguageIsThatOfTheLocaleOfMessages_data() {
        QTest::addColumn<QString>("all");
        QTest::addColumn<QString>("messages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("english");
        QTest::newRow("LANG en_US") << ""
                                    << ""
                                    << "en_US.UTF-8" << true;
        QTest::newRow("LANG en") << ""
                                 << ""
                                 << "en" << true;
        QTest::newRow("LANG en_GB@euro") << ""
                                         << ""
                                         << "en_GB@euro" << true;
        QTest::newRow("LC_MESSAGES over LANG") << ""
                                               << "en_AU.UTF-8"
                                               << "pl_PL.UTF-8" << true;
        // Two variables ask for English, yet the Polish LC_ALL decides, so a search for any
        // English value would fail here.
        QTest::newRow("LC_ALL over both") << "pl_PL.UTF-8"
                                          << "en_US.UTF-8"
                                          << "en_US" << false;
        // C is a value like any other: it settles the language and does not pass the question on
        // to the English LANG.
        QTest::newRow("LC_ALL C") << "C"
                                  << ""
                                  << "en_US.UTF-8" << false;
        QTest::newRow("POSIX") << ""
                               << "POSIX"
                               << "en_US.UTF-8" << false;
        QTest::newRow("C.UTF-8") << ""
                                 << ""
                                 << "C.UTF-8" << false;
        QTest::newRow("Polish") << ""
                                << ""
                                << "pl_PL.UTF-8" << false;
        QTest::newRow("no translation") << ""
                                        << ""
                                        << "de_DE.UTF-8" << false;
        // The code "eo" begins with the same letter as "en", so comparing only the first letter
        // would wrongly give English.
        QTest::newRow("a language that starts like English") << ""
                                                             << ""
                                                             << "eo.UTF-8" << false;
        QTest::newRow("nothing set but LANGUAGE") << ""
                                                  << ""
                                                  << "" << false;
    }
    void TheLanguageIsThatOfTheLocaleOfMessages() {
        QFETCH(QString, all);
        QFETCH(QString, messages);
        QFETCH(QString, lang);
        QFETCH(bool, english);
        // Stands in for the process environment, so the rows do not depend on the locale the test
        // runs under. It refers to the fetched values and is used only while they exist.
        const auto environment = [&](const char* name) {
            const QByteArray variable(name);
            if (variable == "LC_ALL") return all;
            if (variable == "LC_MESSAGES") return messages;
            if (variable == "LANG") return lang;
            // Any other variable, LANGUAGE among them, answers with an English locale. If the
            // choice depended on one of them, the rows that expect Polish would fail.
            return QStringLiteral("en_US.UTF-8");
        };
        QCOMPARE(LanguageOfLocale(environment) == WindowLanguage::English, english);
    }

    // An English locale alone is not enough: with no translation to be found in the given folder,
    // the function reports false. The translator is a local one, so the texts of the form shared
    // by the other tests are left alone.
    void WithoutItsTranslationAnEnglishLocaleKeepsThePolishTexts() {
        QTranslator nowhere;
        const auto english = [](const char*) { return QStringLiteral("en_US.UTF-8"); };
        QVERIFY(!InstallWindowTexts(nowhere, english, {QStringLiteral("/nonexistent")}));
    }
};

QTEST_MAIN(WindowLanguageTest)
#include "window_language_test.moc"
