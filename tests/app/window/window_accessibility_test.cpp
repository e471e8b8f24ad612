// What a screen reader is told of the window: each control's role and accessible name in the
// language of the locale, the error box as an alert, and a Tab walk that reaches every control
// that takes the focus. Each run has its locale set from outside and names the language it
// expects in WIROLIT_EXPECTED_LANGUAGE.
#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <iterator>
#include <memory>

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/picture_view.h"
#include "app/window_language.h"

using namespace wirolit;

namespace {

struct Presented {
    const char* control;
    QAccessible::Role role;
    const char* polish;
    const char* english;
};

// The controls a user works with: the fields, the slider, the progress bar and the picture named
// by what they hold and not by their group box, the buttons and radio buttons by their text.
const Presented kPresented[] = {
    {"Button1", QAccessible::Button, "Wczytaj obraz", "Load picture"},
    {"Image1", QAccessible::Graphic, "Obraz bryły", "Picture of the body"},
    {"ProgressBar1", QAccessible::ProgressBar, "Postęp wykrywania i obliczania",
     "Progress of the detection and the computation"},
    {"Edit1", QAccessible::EditableText, "Masa bryły w kilogramach", "Body mass in kilograms"},
    {"Edit2", QAccessible::EditableText, "Wzorcowa odległość w metrach",
     "Reference length in metres"},
    {"TrackBar1", QAccessible::Slider, "Czułość wykrywania obiektu", "Detection sensitivity"},
    {"Button2", QAccessible::Button, "Wykrywaj obiekt", "Detect object"},
    {"Button3", QAccessible::Button, "Oblicz moment bezwladności", "Compute moment of inertia"},
    {"Edit3", QAccessible::EditableText,
     "Moment bezwładności bryły w kilogramach razy metr kwadrat",
     "Moment of inertia of the body in kilogram square metres"},
    {"RadioButton1", QAccessible::RadioButton, "Prostopadła", "Polar"},
    {"RadioButton2", QAccessible::RadioButton, "Pionowa", "Vertical"},
    {"RadioButton3", QAccessible::RadioButton, "Pozioma", "Horizontal"},
    {"RadioButton4", QAccessible::RadioButton, "Skośna", "Oblique"},
    {"Edit4", QAccessible::EditableText, "Kąt nachylenia osi skośnej w stopniach",
     "Inclination of the oblique axis in degrees"},
    {"Button4", QAccessible::Button, "Wybierz", "Choose"},
    {"Button5", QAccessible::Button, "Odśwież", "Refresh"},
};

bool ExpectEnglish() {
    return qEnvironmentVariable("WIROLIT_EXPECTED_LANGUAGE") == QStringLiteral("english");
}

bool HasPolishLetter(const QString& text) {
    for (const QChar c : QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"))
        if (text.contains(c)) return true;
    return false;
}

}  // namespace

class WindowAccessibilityTest : public QObject {
    Q_OBJECT

    QTranslator translator_;
    std::unique_ptr<TForm1> form_;

    // The names of the controls that Tab (or Backtab) visits from "Wczytaj obraz" until it
    // comes back to it, at most `limit` of them.
    QStringList TabWalk(Qt::Key key, int limit = 40) {
        form_->Button1->setFocus();
        QStringList visited;
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* focused = QApplication::focusWidget();
            if (focused == nullptr || focused == form_->Button1) break;
            visited << focused->objectName();
        }
        return visited;
    }

  private slots:
    void initTestCase() {
        QCOMPARE(InstallWindowTexts(translator_, ProcessEnvironment,
                                    {QStringLiteral(WIROLIT_TRANSLATIONS_DIR)}),
                 ExpectEnglish());
        form_ = std::make_unique<TForm1>(",");
        form_->show();
        form_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }
    void cleanupTestCase() { form_.reset(); }

    void EveryControlHasItsRoleAndNameInTheLanguage() {
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Wirolit v0.1"));
        for (const Presented& presented : kPresented) {
            auto* control = form_->findChild<QWidget*>(QString::fromLatin1(presented.control));
            QVERIFY2(control != nullptr, presented.control);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible != nullptr, presented.control);
            QCOMPARE(accessible->role(), presented.role);
            QCOMPARE(accessible->text(QAccessible::Name),
                     QString::fromUtf8(ExpectEnglish() ? presented.english : presented.polish));
        }
    }

    // Whatever the window shows is named, every control of the table but the mass field is
    // described, and under English settings no name or description is left in Polish.
    void NoControlIsNamelessNorLeftInPolishUnderEnglish() {
        int described = 0;
        for (QWidget* control : form_->findChildren<QWidget*>()) {
            if (!control->isVisible()) continue;
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible != nullptr, qPrintable(control->objectName()));
            const QString name = accessible->text(QAccessible::Name);
            const QString description = accessible->text(QAccessible::Description);
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(control->objectName()));
            if (!description.isEmpty()) ++described;
            if (ExpectEnglish())
                QVERIFY2(!HasPolishLetter(name) && !HasPolishLetter(description),
                         qPrintable(control->objectName() + QStringLiteral(": ") + name +
                                    QStringLiteral(" / ") + description));
        }
        QCOMPARE(described, static_cast<int>(std::size(kPresented)) - 1);
    }

    // Tab reaches every control that takes the focus from the keyboard, each once, and Backtab
    // walks the same stops the other way; the picture, while it takes the focus, comes right
    // after "Wybierz".
    void TabVisitsEveryFocusableControlOnce_data() {
        QTest::addColumn<bool>("pictureTakesFocus");
        QTest::newRow("picture not a stop") << false;
        QTest::newRow("picture takes the focus") << true;
    }
    void TabVisitsEveryFocusableControlOnce() {
        QFETCH(bool, pictureTakesFocus);
        const Qt::FocusPolicy policy = form_->Image1->focusPolicy();
        form_->Image1->setFocusPolicy(pictureTakesFocus ? Qt::StrongFocus : Qt::NoFocus);

        QSet<QString> focusable{form_->Button1->objectName()};
        for (QWidget* control : form_->findChildren<QWidget*>())
            if (control->isVisible() && control->isEnabled() &&
                (control->focusPolicy() & Qt::TabFocus) != 0)
                focusable << control->objectName();

        const QStringList forwards = TabWalk(Qt::Key_Tab);
        QStringList stops = forwards;
        stops << form_->Button1->objectName();
        QCOMPARE(QSet<QString>(stops.begin(), stops.end()), focusable);
        QCOMPARE(stops.size(), focusable.size());
        QCOMPARE(forwards.contains(QStringLiteral("Image1")), pictureTakesFocus);
        if (pictureTakesFocus)
            QCOMPARE(forwards.indexOf(QStringLiteral("Image1")),
                     forwards.indexOf(QStringLiteral("Button4")) + 1);

        QStringList backwards = TabWalk(Qt::Key_Backtab);
        std::reverse(backwards.begin(), backwards.end());
        QCOMPARE(backwards, forwards);
        form_->Image1->setFocusPolicy(policy);
    }

    // The modal error box is an alert whose message is a text of its own, as a screen reader
    // reads an alert out.
    void TheErrorBoxIsAnAlertWithItsMessage() {
        QAccessible::Role role = QAccessible::NoRole;
        QStringList texts;
        QTimer::singleShot(0, this, [&] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box != nullptr);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
            role = accessible->role();
            for (int i = 0; i < accessible->childCount(); ++i)
                if (accessible->child(i)->role() == QAccessible::StaticText)
                    texts << accessible->child(i)->text(QAccessible::Name);
            box->close();
        });
        ShowErrorBox("Nie można odczytać pliku", ModalErrorBox(form_.get()));
        QCOMPARE(role, QAccessible::AlertMessage);
        QVERIFY2(texts.contains(QStringLiteral("Nie można odczytać pliku.")),
                 qPrintable(texts.join(u'|')));
    }
};

QTEST_MAIN(WindowAccessibilityTest)
#include "window_accessibility_test.moc"
