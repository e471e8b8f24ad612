/*
 * Builds the fixed-size window and carries an analysis from picture to moment of inertia. A load
 * stores the picture and a blank mask of its size; detection fills the mask and the object's rows;
 * a press on the view sets the axis point; the calculation reads all of these. The handlers share
 * these results through state_, where the axis is kept in display pixels and DisplayScale ties
 * them to image pixels. Clicks, presses and loads run through RunHandler, so an exception ends in
 * an error box instead of escaping into Qt's event loop.
 */
#include "app/main_window.h"

#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <limits>

#include "app/accessible_names.h"
#include "app/keyboard_placement.h"
#include "app/open_dialog.h"
#include "app/picture_drop.h"
#include "app/picture_view.h"
#include "app/progress_bar.h"
#include "axis/marker.h"
#include "axis/placement.h"
#include "detection/overlay.h"
#include "detection/segmentation.h"
#include "imaging/display_fitting.h"
#include "imaging/picture_loading.h"
#include "inertia/moment.h"
#include "numbers/decimal_mark.h"
#include "numbers/number_text.h"
#include "platform/error_text.h"
#include "platform/extended.h"

namespace wirolit {

namespace {

// The controls are placed at fixed pixels inside this area: their right edge reaches 785 of 792
// and their lowest edge 569 of 573, so a larger control or a new row needs a larger window.
constexpr int kClientWidth = 792;
constexpr int kClientHeight = 573;

// The layout's font; where it is missing, the nearest sans serif of the same build.
QFont LayoutFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    // A size in pixels, not points, keeps the text from growing with the screen's resolution
    // inside the fixed rectangles.
    font.setPixelSize(pixelHeight);
    return font;
}

// Returns the control with its own type, so that it can be made, placed and stored in one
// expression. The position is relative to the parent: the view at 53, 21 in a group box at 8, 8
// lies at 61, 29 in the window.
template <typename Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, int left, int top,
                        int width, int height) {
    auto* button = Place(new QPushButton(text, parent), name, left, top, width, height);
    // With no default button, Return in an edit field does not start a load or a calculation.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const QString& title, int left, int top,
                        int width, int height) {
    return Place(new QGroupBox(title, parent), name, left, top, width, height);
}

// Labels size themselves to their text, never smaller than the layout gives them.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width, int height, int pixelHeight = 13) {
    auto* label = Place(new QLabel(text, parent), name, left, top, width, height);
    // Set before the size is asked for, because the size hint depends on the font.
    label->setFont(LayoutFont(pixelHeight));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Takes the larger of each dimension: a hint of 110 by 15 in a place of 92 by 16 gives 110 by
    // 16. A longer translation thus widens the label instead of being cut.
    label->resize(label->sizeHint().expandedTo(QSize(width, height)));
    return label;
}

// The fields take text of any length; the toolkit's own default would cut it at 32767.
QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int left, int top,
                    int width, int height) {
    auto* edit =
        Place(new QLineEdit(QString::fromUtf8(text), parent), name, left, top, width, height);
    edit->setMaxLength(std::numeric_limits<int>::max());
    return edit;
}

// A focused button is pressed with Return or Enter as well as with the space bar, as the
// desktop's push buttons are; none of them becomes the window's default button for it.
class ReturnPressesFocusedButton : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The cast is unchecked, so this filter may be installed on buttons only. The
                // click emits the usual signal and so reaches the same handler as the mouse does.
                static_cast<QAbstractButton*>(watched)->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

QRadioButton* MakeRadioButton(QWidget* parent, const char* name, const QString& text, int left,
                              int top, int width, int height) {
    return Place(new QRadioButton(text, parent), name, left, top, width, height);
}

}  // namespace

// The order of the body matters: the tab order and the accessible names read control pointers that
// CreateControls sets. FormCreate goes through RunHandler, so an error in it is shown in a box and
// does not leave the constructor.
TForm1::TForm1(std::string decimalMark, ColourOutput jpegColours, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      decimalMark_(std::move(decimalMark)),
      jpegColours_(jpegColours),
      presentErrorBox_(ModalErrorBox(this)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Wirolit v0.1"));
    setFixedSize(kClientWidth, kClientHeight);
    move(0, 0);
    setFont(LayoutFont(13));
    QPalette face = palette();
    // The window takes the colour of its buttons as background, and child controls without a
    // palette of their own inherit it.
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    CreateControls();
    SetTabOrder();
    NameControls(*this);
    RunHandler([this] { FormCreate(); });
}

// Each control is made with a parent that deletes it, so the pointers kept in the form are not
// owners. The handlers are connected at the end, when the controls they read all exist.
void TForm1::CreateControls() {
    OpenDialog1 = new OpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    Button1 = MakeButton(this, "Button1", tr("Wczytaj obraz"), 8, 496, 97, 41);
    Button2 = MakeButton(this, "Button2", tr("Wykrywaj obiekt"), 592, 496, 193, 33);
    Button3 = MakeButton(this, "Button3", tr("Oblicz moment bezwladności"), 592, 536, 193, 33);

    GroupBox1 = MakeGroupBox(this, "GroupBox1", tr("Obraz"), 8, 8, 633, 425);
    Image1 = Place(new PictureView(GroupBox1), "Image1", 53, 21, 517, 388);

    GroupBox2 = MakeGroupBox(this, "GroupBox2", tr("Postęp"), 8, 440, 777, 49);
    ProgressBar1 = Place(new ProgressBar(GroupBox2), "ProgressBar1", 8, 24, 761, 17);
    ProgressBar1->setOrientation(Qt::Horizontal);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    // Holds a reference to the bar and so can be made only now; detection and the calculation both
    // report through it.
    progress_.emplace(*ProgressBar1);

    GroupBox3 = MakeGroupBox(this, "GroupBox3", tr("Dane"), 112, 496, 473, 73);
    Label1 = MakeLabel(GroupBox3, "Label1", tr("Masa bryły [kg]"), 24, 16, 92, 16);
    Label2 = MakeLabel(GroupBox3, "Label2", tr("Wzorcowa odległość [m]"), 136, 16, 148, 16);
    Label3 = MakeLabel(GroupBox3, "Label3", tr("Czułość wykrywania obiektu"), 296, 16, 166, 16);
    Edit1 = MakeEdit(GroupBox3, "Edit1", "1", 16, 40, 105, 24);
    Edit2 = MakeEdit(GroupBox3, "Edit2", "1", 156, 40, 105, 24);
    TrackBar1 = Place(new QSlider(Qt::Horizontal, GroupBox3), "TrackBar1", 288, 40, 185, 25);
    // The range comes before the value: a new slider ends at 99 and would cut 260 down to that.
    // The top is 3 * 255, the largest sum of the three colour channels, at which every pixel
    // counts as object.
    TrackBar1->setRange(0, 765);
    TrackBar1->setSingleStep(1);
    TrackBar1->setPageStep(2);
    TrackBar1->setValue(260);
    TrackBar1->setTickPosition(QSlider::TicksBelow);
    TrackBar1->setTickInterval(1);

    GroupBox4 = MakeGroupBox(this, "GroupBox4", tr("Wynik"), 648, 240, 137, 193);
    Label4 = MakeLabel(GroupBox4, "Label4", tr("Moment"), 32, 32, 60, 20, 16);
    Edit3 = MakeEdit(GroupBox4, "Edit3", "", 8, 116, 121, 32);
    // Replaces the form's 13 pixel font, so that the result stands out.
    Edit3->setFont(LayoutFont(19));
    Label5 = MakeLabel(GroupBox4, "Label5", tr("[kg*m^2]"), 40, 160, 63, 20, 16);

    GroupBox5 = MakeGroupBox(this, "GroupBox5", tr("Rodzaj osi"), 648, 8, 137, 225);
    RadioButton1 = MakeRadioButton(GroupBox5, "RadioButton1", tr("Prostopadła"), 8, 24, 97, 17);
    RadioButton2 = MakeRadioButton(GroupBox5, "RadioButton2", tr("Pionowa"), 8, 48, 89, 17);
    RadioButton3 = MakeRadioButton(GroupBox5, "RadioButton3", tr("Pozioma"), 8, 72, 81, 17);
    Button4 = MakeButton(GroupBox5, "Button4", tr("Wybierz"), 8, 184, 121, 25);
    Label6 = MakeLabel(GroupBox4, "Label6", tr("bryły wynosi:"), 24, 80, 95, 20, 16);
    RadioButton4 = MakeRadioButton(GroupBox5, "RadioButton4", tr("Skośna"), 8, 96, 113, 17);
    Label7 = MakeLabel(GroupBox5, "Label7", tr("Kąt nachylenia [deg]"), 8, 120, 122, 16);
    Edit4 = MakeEdit(GroupBox5, "Edit4", "45", 32, 144, 81, 24);
    Label8 = MakeLabel(GroupBox4, "Label8", tr(" bezwładności "), 16, 56, 109, 20, 16);
    Button5 = MakeButton(this, "Button5", tr("Odśwież"), 8, 544, 97, 25);
    // One filter object serves all five buttons and is deleted with the form.
    auto* returnPresses = new ReturnPressesFocusedButton(this);
    for (QPushButton* button : {Button1, Button2, Button3, Button4, Button5})
        button->installEventFilter(returnPresses);

    // Checked before the signals are connected, so this change triggers nothing; the tab stop is
    // therefore set by the direct call after the loop.
    RadioButton1->setChecked(true);
    // A switch from one button to another emits the signal twice, once for each. The slot works
    // out all four policies afresh each time, so the order of the two does not matter.
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        connect(radio, &QRadioButton::toggled, this, [this] { KeepCheckedRadioButtonTabStop(); });
    KeepCheckedRadioButtonTabStop();

    // Takes a member function and runs it under RunHandler, which keeps its exceptions from
    // passing through Qt's signal delivery. A new button should be connected this way too.
    const auto wire = [this](QPushButton* button, void (TForm1::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
    };
    wire(Button1, &TForm1::Button1Click);
    wire(Button2, &TForm1::Button2Click);
    wire(Button3, &TForm1::Button3Click);
    wire(Button4, &TForm1::Button4Click);
    wire(Button5, &TForm1::Button5Click);
    // Capturing by reference is enough for the inner function, since RunHandler calls it before
    // returning. The keyboard placement calls this same handler.
    Image1->SetMouseDownHandler(
        [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, std::int32_t x,
               std::int32_t y) { RunHandler([&] { Image1MouseDown(button, shift, x, y); }); });
    placement_ = new KeyboardPlacement(*Image1);
    new PictureDropTarget(*this, *Image1, [this](const QString& file) { OpenPicture(file); });
    // An edit field with the focus pastes its own text.
    connect(new QShortcut(QKeySequence::Paste, this), &QShortcut::activated, this, [this] {
        // The clipboard may have no data to give, and then nothing is pasted.
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData()) PastePicture(*data);
    });
}

// The order in which the parents' tab positions visit the controls; the group boxes, the
// progress bar and the labels are no stops. The picture view comes after "Wybierz", whose axis
// it places, and is a stop only while it takes the focus; the toolkit chains only controls that
// take it, so the view is chained as one and then given its own policy back.
void TForm1::SetTabOrder() {
    const Qt::FocusPolicy viewPolicy = Image1->focusPolicy();
    Image1->setFocusPolicy(Qt::StrongFocus);
    QWidget* const chain[] = {Button1,   Button2, Button3,      Edit1,        Edit2,
                              TrackBar1, Edit3,   RadioButton1, RadioButton2, RadioButton3,
                              Button4,   Image1,  RadioButton4, Edit4,        Button5};
    // Each call puts the second control right after the first, so the pairs have to run from the
    // front of the chain to its end; 15 controls take 14 calls.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
    Image1->setFocusPolicy(viewPolicy);
    Button1->setFocus();
}

// The radio group is one stop: the checked button. The others still take the focus by click
// or by the arrow keys.
void TForm1::KeepCheckedRadioButtonTabStop() {
    for (QRadioButton* radio : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

void TForm1::changeEvent(QEvent* event) {
    // The new mark applies to later conversions; text already in the fields is not rewritten.
    if (event->type() == QEvent::LocaleChange) decimalMark_ = ReadDecimalMark();
    QWidget::changeEvent(event);
}

// What the handler stored before an exception stays stored, so the handlers do the steps that may
// fail before those that depend on them.
void TForm1::RunHandler(const std::function<void()>& handler) {
    std::string message;
    try {
        handler();
        return;
    } catch (...) {
        // Read inside the catch block, the one place where the current exception can be asked for.
        // The box opens after the block, when the exception is no longer being handled.
        message = CurrentErrorMessage();
    }
    ShowErrorBox(message, presentErrorBox_);
}

// The axis point is awaited from the start, so a press on the view can place a perpendicular axis
// without a choice of axis first.
void TForm1::FormCreate() {
    state_.AxisSlope = 0;
    state_.AxisIntercept = 0;
    state_.AwaitingAxisPoint = true;
    state_.AxisKind = akPerpendicular;
}

void TForm1::Button1Click() {
    // A cancelled dialog, or one that never had a file, offers nothing to read.
    if (!OpenDialog1->Execute() || OpenDialog1->FileName().isEmpty()) return;
    LoadChosenPicture();
}

// Called from outside the wired buttons, by the command line, a drop or a paste, and therefore
// runs the load under RunHandler itself. The name goes through the dialog object, from which
// LoadChosenPicture reads it: with /w as the working folder, "b/../a.png" is stored as "/w/a.png".
void TForm1::OpenPicture(const QString& fileName) {
    // The dialog hands over whole clean paths.
    OpenDialog1->SetFileName(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()));
    RunHandler([this] { LoadChosenPicture(); });
}

void TForm1::PastePicture(const QMimeData& data) {
    // A single local file is preferred to image data on the same clipboard, and is then loaded as
    // if chosen in the dialog.
    if (const std::optional<QString> file = OneLocalFile(data)) {
        OpenPicture(*file);
        return;
    }
    RunHandler([&] {
        // Data that yields no picture leaves the present analysis as it was.
        if (std::optional<Bitmap> picture = ImageOf(data, jpegColours_))
            TakePicture(std::move(*picture));
    });
}

// The load of the file that the dialog holds.
void TForm1::LoadChosenPicture() {
    const std::string fileName = QFile::encodeName(OpenDialog1->FileName()).toStdString();
    // The file is read in full before TakePicture touches the state, so a load that throws leaves
    // the previous picture, mask and axis in place.
    TakePicture(LoadPicture(fileName, jpegColours_));
}

// What a load does once the picture is read, from a file or from the clipboard.
void TForm1::TakePicture(Bitmap picture) {
    // The argument is moved from here on, so the size for the mask is read from the stored
    // picture.
    state_.SourceBitmap = std::move(picture);
    state_.AxisSlope = 0.0;
    state_.AxisIntercept = 0.0;
    // A new picture needs a new axis point, but the kind of axis and its angle carry over from the
    // last choice.
    state_.AwaitingAxisPoint = true;
    state_.AxisX = 0;
    state_.AxisY = 0;
    // Detection writes into this mask pixel for pixel, so it must have the size of the source
    // picture.
    state_.MaskBitmap = BlankMask(state_.SourceBitmap->Width(), state_.SourceBitmap->Height());
    ShowScaled(*state_.SourceBitmap);
}

void TForm1::Button2Click() {
    if (!state_.SourceBitmap || !state_.MaskBitmap) {
        // Nothing to segment yet: only the counts start afresh.
        state_.ObjectPixelCount = 0;
        state_.FirstObjectRow = 0;
        state_.LastObjectRow = 0;
        return;
    }
    // The order is fixed: detection finds the rows, showing the mask sets the display scale, and
    // the row lines need both. At a scale of 0.5, image row 200 belongs at display row 100.
    DetectObject();
    ShowScaled(*state_.MaskBitmap);
    Image1->Draw(DetectionRowLines(state_.FirstObjectRow, state_.LastObjectRow, state_.DisplayScale,
                                   Image1->width()));
    // The mask has replaced the picture that carried the marker, so the marker is drawn again.
    DrawAxisMarker();
}

void TForm1::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, std::int32_t x,
                             std::int32_t y) {
    // One press is taken for each request. The flag is set at the start, by a load and by
    // Button5Click, and further presses are ignored until then.
    if (!state_.AwaitingAxisPoint) return;
    state_.AxisX = x;
    state_.AxisY = y;
    if (state_.AxisKind == akOblique) {
        // The slope comes first because the intercept is worked out from it. At 45 degrees the
        // slope is 1, so an axis through column 100 and row 150 crosses column 0 at row 50.
        state_.AxisSlope = ObliqueSlope(state_.AxisAngle);
        state_.AxisIntercept = ObliqueIntercept(state_.AxisX, state_.AxisY, state_.AxisSlope);
    }
    DrawAxisMarker();
    // Cleared last, so if drawing the marker throws, the next press is still accepted.
    state_.AwaitingAxisPoint = false;
}

void TForm1::Button4Click() {
    if (RadioButton1->isChecked()) state_.AxisKind = akPerpendicular;
    if (RadioButton2->isChecked()) state_.AxisKind = akVertical;
    if (RadioButton3->isChecked()) state_.AxisKind = akHorizontal;
    if (RadioButton4->isChecked()) {
        state_.AxisKind = akOblique;
        // The angle is read only for an oblique axis, so the text in its field does not matter for
        // the other three. An exception from the conversion skips the placement below.
        state_.AxisAngle = TextToNumber(Edit4->text().toStdString(), decimalMark_);
    }
    // Begun after the kind is stored, because the press that ends the placement reads the kind to
    // choose its marker.
    placement_->Begin();
}

void TForm1::Button3Click() {
    // Both numbers go into the state before the calculation, which takes them from there. If
    // either conversion throws, the earlier moment is kept.
    state_.Mass = StoreDouble(TextToNumber(Edit1->text().toStdString(), decimalMark_));
    state_.ReferenceLength = StoreDouble(TextToNumber(Edit2->text().toStdString(), decimalMark_));
    // Cleared first, so a calculation that throws leaves 0 here and not the result of earlier
    // data.
    state_.Moment = 0;
    state_.Moment = ComputeMoment();
    Edit3->setText(QString::fromStdString(NumberToText(state_.Moment, decimalMark_)));
}

// Takes off the axis but leaves the mask and the object's rows alone, so after a new axis point
// the moment can be calculated without another detection.
void TForm1::Button5Click() {
    state_.AxisSlope = 0;
    state_.AxisIntercept = 0;
    state_.AwaitingAxisPoint = true;
    state_.AxisX = 0;
    state_.AxisY = 0;
    // Before the first picture there is nothing to show again.
    if (!state_.SourceBitmap) return;
    ShowScaled(*state_.SourceBitmap);
}

bool TForm1::ShowScaled(const Bitmap& picture) {
    // The qualified name picks the free function; the plain one would call this member again. It
    // also sets the display scale, which the row lines and the calculation use later.
    const bool shown = wirolit::ShowScaled(picture, Image1->PictureBitmap(), state_.DisplayScale);
    Image1->PictureChanged();
    return shown;
}

// Relies on its caller having checked that both bitmaps exist, as Button2Click does. The mask, the
// count and the two rows are replaced together and describe the same detection.
void TForm1::DetectObject() {
    wirolit::DetectObject(*state_.SourceBitmap, *state_.MaskBitmap, TrackBar1->value(),
                          state_.ObjectPixelCount, state_.FirstObjectRow, state_.LastObjectRow,
                          *progress_);
}

void TForm1::DrawAxisMarker() {
    // The point and the view's size are both in display pixels, so no scale is needed here.
    Image1->Draw(AxisMarker(state_.AxisKind, state_.AxisX, state_.AxisY, state_.AxisSlope,
                            Image1->width(), Image1->height()));
}

double TForm1::ComputeMoment() {
    const AxisPlacement axis{state_.AxisKind, state_.AxisX, state_.AxisY, state_.AxisSlope,
                             state_.AxisIntercept};
    // Before the first picture there is no mask, and a null pointer says so. The axis is in
    // display pixels and the mask in image pixels, which is why the scale goes along.
    return wirolit::ComputeMoment(state_.MaskBitmap ? &*state_.MaskBitmap : nullptr,
                                  state_.ObjectPixelCount, state_.FirstObjectRow,
                                  state_.LastObjectRow, state_.Mass, state_.ReferenceLength, axis,
                                  state_.DisplayScale, *progress_);
}

}  // namespace wirolit
