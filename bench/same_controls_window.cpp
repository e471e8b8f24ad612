// The second floor of the start-up comparison: a plain Qt Widgets form with the main window's
// controls, texts, fonts, places and sizes, and nothing else: no handlers, no state, no icon, no
// translation, nothing loaded. What the window takes beyond it is its own start-up work.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

namespace {

// The families are tried in order, and the style hint leads to another sans serif if none is
// installed. The size is in pixels, like the fixed layout, so it does not change with the screen's
// DPI.
QFont LayoutFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

// Returns the control with its own type, so that creation, placing and later calls chain. The
// position counts from the parent's top left corner, and the parent owns the control and deletes
// it.
template <typename Control>
Control* Place(Control* control, int left, int top, int width, int height) {
    control->setGeometry(left, top, width, height);
    return control;
}

QPushButton* Button(QWidget* parent, const char* text, int left, int top, int width, int height) {
    auto* button =
        Place(new QPushButton(QString::fromUtf8(text), parent), left, top, width, height);
    button->setAutoDefault(false);
    return button;
}

QGroupBox* Group(QWidget* parent, const char* title, int left, int top, int width, int height) {
    return Place(new QGroupBox(QString::fromUtf8(title), parent), left, top, width, height);
}

void Label(QWidget* parent, const char* text, int left, int top, int width, int height,
           int pixelHeight = 13) {
    auto* label = Place(new QLabel(QString::fromUtf8(text), parent), left, top, width, height);
    label->setFont(LayoutFont(pixelHeight));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Only grows the label: with a size hint of 100 x 15, one asked for as 92 x 16 becomes 100 x
    // 16. The font is set before, because the hint is computed from it.
    label->resize(label->sizeHint().expandedTo(QSize(width, height)));
}

QLineEdit* Edit(QWidget* parent, const char* text, int left, int top, int width, int height) {
    return Place(new QLineEdit(QString::fromUtf8(text), parent), left, top, width, height);
}

QRadioButton* Radio(QWidget* parent, const char* text, int left, int top, int width, int height) {
    return Place(new QRadioButton(QString::fromUtf8(text), parent), left, top, width, height);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // CustomizeWindowHint switches the default decorations off, so the wanted ones are listed.
    // There is no maximise button, in keeping with the fixed size.
    QWidget form(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                              Qt::WindowCloseButtonHint);
    form.setWindowTitle(QStringLiteral("Wirolit v0.1"));
    form.setFixedSize(792, 573);
    form.move(0, 0);
    form.setFont(LayoutFont(13));
    // palette() hands out the form's palette to copy, so the change takes effect only once it is
    // set back.
    QPalette face = form.palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    form.setPalette(face);
    form.setAutoFillBackground(true);

    QPushButton* first = Button(&form, "Wczytaj obraz", 8, 496, 97, 41);
    Button(&form, "Wykrywaj obiekt", 592, 496, 193, 33);
    Button(&form, "Oblicz moment bezwladności", 592, 536, 193, 33);

    QGroupBox* picture = Group(&form, "Obraz", 8, 8, 633, 425);
    // An empty widget holds the picture's place; on the form its corner is at 8 + 53 = 61 across
    // and 8 + 21 = 29 down.
    Place(new QWidget(picture), 53, 21, 517, 388);

    QGroupBox* progress = Group(&form, "Postęp", 8, 440, 777, 49);
    auto* bar = Place(new QProgressBar(progress), 8, 24, 761, 17);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);

    QGroupBox* data = Group(&form, "Dane", 112, 496, 473, 73);
    Label(data, "Masa bryły [kg]", 24, 16, 92, 16);
    Label(data, "Wzorcowa odległość [m]", 136, 16, 148, 16);
    Label(data, "Czułość wykrywania obiektu", 296, 16, 166, 16);
    Edit(data, "1", 16, 40, 105, 24);
    Edit(data, "1", 156, 40, 105, 24);
    auto* slider = Place(new QSlider(Qt::Horizontal, data), 288, 40, 185, 25);
    // The range comes before the value, since QSlider's default maximum of 99 would cut 260 down.
    // 765 is 3 * 255, the largest sum of three 8-bit channels.
    slider->setRange(0, 765);
    slider->setPageStep(2);
    slider->setValue(260);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);

    QGroupBox* result = Group(&form, "Wynik", 648, 240, 137, 193);
    // The calls do not follow reading order. By their tops, the texts stand at 32, 56 and 80, the
    // result field at 116 and the unit at 160.
    Label(result, "Moment", 32, 32, 60, 20, 16);
    Edit(result, "", 8, 116, 121, 32)->setFont(LayoutFont(19));
    Label(result, "[kg*m^2]", 40, 160, 63, 20, 16);
    Label(result, "bryły wynosi:", 24, 80, 95, 20, 16);
    Label(result, " bezwładności ", 16, 56, 109, 20, 16);

    QGroupBox* axis = Group(&form, "Rodzaj osi", 648, 8, 137, 225);
    // Radio buttons with the same parent exclude one another, so the four need no button group.
    Radio(axis, "Prostopadła", 8, 24, 97, 17)->setChecked(true);
    Radio(axis, "Pionowa", 8, 48, 89, 17);
    Radio(axis, "Pozioma", 8, 72, 81, 17);
    // Created before the last radio button though it stands below it. Qt's tab chain follows the
    // order of creation, so moving this line changes the keyboard order.
    Button(axis, "Wybierz", 8, 184, 121, 25);
    Radio(axis, "Skośna", 8, 96, 113, 17);
    Label(axis, "Kąt nachylenia [deg]", 8, 120, 122, 16);
    Edit(axis, "45", 32, 144, 81, 24);
    Button(&form, "Odśwież", 8, 544, 97, 25);

    // Set before show, so that the form has its focus control chosen when it first becomes active.
    first->setFocus();
    form.show();
    return application.exec();
}
