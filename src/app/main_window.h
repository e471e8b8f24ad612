// The one window of the program: its controls, the analysis state and the handlers that work on
// them. Each handler keeps the product's order of steps and leaves the work to the core.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/analysis_state.h"
#include "app/error_box.h"
#include "app/progress_bar_sink.h"
#include "imaging/jpeg_reader.h"

class QGroupBox;
class QMimeData;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace wirolit {

class KeyboardPlacement;
class OpenDialog;
class PictureView;

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // `decimalMark` is the regional decimal mark read at start-up, before the window exists;
    // `jpegColours` how colour JPEGs are stored, judged from the screen at start-up.
    explicit TForm1(std::string decimalMark, ColourOutput jpegColours = ColourOutput::TrueColour,
                    QWidget* parent = nullptr);

    OpenDialog* OpenDialog1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QGroupBox* GroupBox1;
    PictureView* Image1;
    QGroupBox* GroupBox2;
    QProgressBar* ProgressBar1;
    QGroupBox* GroupBox3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QSlider* TrackBar1;
    QGroupBox* GroupBox4;
    QLabel* Label4;
    QLineEdit* Edit3;
    QLabel* Label5;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QRadioButton* RadioButton3;
    QPushButton* Button4;
    QLabel* Label6;
    QGroupBox* GroupBox5;
    QRadioButton* RadioButton4;
    QLabel* Label7;
    QLineEdit* Edit4;
    QLabel* Label8;
    QPushButton* Button5;

    void Button1Click();
    void Button2Click();
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, std::int32_t x,
                         std::int32_t y);
    void FormCreate();
    void Button3Click();
    void Button4Click();
    void Button5Click();

    // Loads `fileName` as if it had been chosen in the file dialog: the load's own steps, its
    // error box when the picture cannot be read, and the dialog then opens on that file.
    void OpenPicture(const QString& fileName);
    // Loads the picture that pasted `data` holds as "Wczytaj obraz" loads a file: one local file
    // as OpenPicture does, else an image, which leaves the dialog as it was; nothing else.
    void PastePicture(const QMimeData& data);

    // The boundary every handler runs in: whatever leaves `handler` is shown in the error box,
    // and the window goes on with the state the handler left.
    void RunHandler(const std::function<void()>& handler);

    const AnalysisState& State() const { return state_; }
    const KeyboardPlacement& Placement() const { return *placement_; }
    const std::string& DecimalMark() const { return decimalMark_; }
    // How the error box is put in front of the user; the modal message box unless replaced.
    void SetErrorBoxPresenter(ErrorBoxPresenter presenter) {
        presentErrorBox_ = std::move(presenter);
    }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void CreateControls();
    void SetTabOrder();
    void KeepCheckedRadioButtonTabStop();
    void LoadChosenPicture();
    void TakePicture(Bitmap picture);

    bool ShowScaled(const Bitmap& picture);
    void DetectObject();
    void DrawAxisMarker();
    double ComputeMoment();

    AnalysisState state_;
    std::string decimalMark_;
    ColourOutput jpegColours_;
    ErrorBoxPresenter presentErrorBox_;
    std::optional<ProgressBarSink> progress_;
    KeyboardPlacement* placement_ = nullptr;
};

}  // namespace wirolit
