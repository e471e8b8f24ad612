/*
 * Gives the window's controls the texts that a screen reader speaks, and tells Qt's accessibility
 * layer to present the form as a window and the picture view as a graphic. NameControls installs
 * the interface factory on its first call, then walks a table of controls and translates each text
 * as it sets it. It reads the form's control pointers, so it must run after the controls are made,
 * and the translator must be installed by then for the texts to come out in another language.
 */
#include "app/accessible_names.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "app/main_window.h"
#include "app/picture_view.h"

namespace wirolit {

namespace {

// Must equal the context written out in each QT_TRANSLATE_NOOP below: the translations are filed
// under that literal and looked up under this one, and a mismatch would leave the text in Polish.
// The macro's arguments are read from the source by the translation tools, so the constant cannot
// stand in for them.
constexpr char kContext[] = "wirolit::AccessibleNames";

// One row of the table. The texts are untranslated literals; a null name means that none is set,
// while the description is dereferenced and so may be empty but not null.
struct Naming {
    QWidget* control;
    // None where the control's own text names it: a button or a radio button is heard as it
    // reads.
    const char* name;
    // Empty where the name says it all.
    const char* description;
};

// The window and the picture view are plain widgets to the toolkit, which would present each
// as an empty pane.
QAccessibleInterface* PresentByKind(const QString&, QObject* object) {
    // The more specific interface is made here for the form itself; its child controls are
    // separate objects and are asked about separately.
    if (auto* form = qobject_cast<TForm1*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    // The cast goes by the C++ type, so it works whether or not the view's class has a meta-object
    // of its own.
    if (auto* view = dynamic_cast<PictureView*>(object))
        return new QAccessibleWidget(view, QAccessible::Graphic);
    // A null answer lets Qt go on to its other factories, so buttons, fields and the rest keep
    // their usual interfaces.
    return nullptr;
}

}  // namespace

void NameControls(TForm1& form) {
    // A factory is asked only for objects that have no interface yet, and is kept for the
    // process: it goes in once, before the first window is presented.
    static const bool factoryInstalled = [] {
        // The initialiser of a static local runs once, so a second form would name its own
        // controls without installing the factory again.
        QAccessible::installFactory(PresentByKind);
        return true;
    }();
    // Nothing else reads the flag; the cast keeps the compiler from warning of an unused variable.
    static_cast<void>(factoryInstalled);

    // The table is built on each call because its pointers belong to the given form. The macro
    // merely marks a text for translation and yields the literal unchanged; the lookup happens in
    // the loop below.
    const Naming namings[] = {
        {form.Button1, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Otwiera plik z obrazem bryły")},
        {form.Image1, QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Obraz bryły"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Po naciśnięciu Wybierz wskazany punkt obrazu ustawia oś")},
        {form.ProgressBar1,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Postęp wykrywania i obliczania"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Od 0 do 100 procent")},
        {form.Edit1, QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Masa bryły w kilogramach"), ""},
        {form.Edit2, QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Wzorcowa odległość w metrach"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Rzeczywista odległość od pierwszego do ostatniego wiersza bryły")},
        {form.TrackBar1,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Czułość wykrywania obiektu"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Próg od 0 do 765: piksel, którego suma czerwieni, zieleni i błękitu "
                           "nie przekracza progu, należy do bryły")},
        {form.Button2, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Wyznacza piksele bryły według czułości wykrywania")},
        {form.Button3, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Oblicza moment bezwładności bryły względem wybranej osi")},
        {form.Edit3,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Moment bezwładności bryły w kilogramach razy metr kwadrat"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Wynik obliczeń")},
        {form.RadioButton1, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Oś prostopadła do obrazu przez wskazany punkt")},
        {form.RadioButton2, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Pionowa oś obrazu przez wskazany punkt")},
        {form.RadioButton3, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Pozioma oś obrazu przez wskazany punkt")},
        {form.RadioButton4, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Oś obrazu przez wskazany punkt, nachylona do poziomu pod kątem "
                           "nachylenia")},
        {form.Edit4,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Kąt nachylenia osi skośnej w stopniach"),
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Od poziomu; dodatni kąt opada w prawo")},
        {form.Button4, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames",
                           "Przyjmuje zaznaczony rodzaj osi; potem wskaż punkt osi na obrazie")},
        {form.Button5, nullptr,
         QT_TRANSLATE_NOOP("wirolit::AccessibleNames", "Pokazuje obraz od nowa i zdejmuje oś")},
    };
    for (const Naming& naming : namings) {
        // Rows for buttons and radio buttons are skipped here, so that Qt goes on using their
        // visible text, which is already in the window's language.
        if (naming.name != nullptr)
            naming.control->setAccessibleName(QCoreApplication::translate(kContext, naming.name));
        // The mass field is the one row with an empty description; its name already gives the
        // unit.
        if (*naming.description != '\0')
            naming.control->setAccessibleDescription(
                QCoreApplication::translate(kContext, naming.description));
    }
}

}  // namespace wirolit
