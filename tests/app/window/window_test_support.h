// Helpers of the window tests: small BMP files written in code, a recorder for the error box,
// and driving the real file dialog.
#pragma once

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/error_box.h"
#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_view.h"
#include "platform/bitmap.h"

namespace wirolit::testing {

// A body colour: R + G + B = 100, an object pixel at the window's usual thresholds.
constexpr ColourValue kDarkBlue = MakeColour(0, 0, 100);

// The 4 x 4 test picture: the body the 2 x 2 square of columns 1-2 and rows 1-2.
inline ColourValue Square(std::int32_t x, std::int32_t y) {
    return (x == 1 || x == 2) && (y == 1 || y == 2) ? kDarkBlue : clWhite;
}

// A 24-bit bottom-up BMP file of width x height pixels with the colours that `pixel` gives.
inline void WriteBmp24(const QString& path, std::int32_t width, std::int32_t height,
                       const std::function<ColourValue(std::int32_t, std::int32_t)>& pixel) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    const std::uint32_t imageSize = stride * static_cast<std::uint32_t>(height);
    std::vector<std::uint8_t> file;
    const auto put16 = [&file](std::uint32_t v) {
        file.push_back(v & 0xFF);
        file.push_back((v >> 8) & 0xFF);
    };
    const auto put32 = [&put16](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    file.push_back('B');
    file.push_back('M');
    put32(54 + imageSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(width));
    put32(static_cast<std::uint32_t>(height));
    put16(1);
    put16(24);
    put32(0);
    put32(imageSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (std::int32_t row = height - 1; row >= 0; --row) {
        const std::size_t start = file.size();
        for (std::int32_t x = 0; x < width; ++x) {
            const ColourValue c = pixel(x, row);
            file.push_back(static_cast<std::uint8_t>(BlueOf(c)));
            file.push_back(static_cast<std::uint8_t>(GreenOf(c)));
            file.push_back(static_cast<std::uint8_t>(RedOf(c)));
        }
        file.resize(start + stride, 0);
    }
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size())),
        static_cast<qint64>(file.size()));
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
}

// The pictures the window's load tests open, written into `folder`: square.bmp (Square),
// wide.bmp (8 x 2, all white) and garbage.bmp (no picture at all).
inline void WriteLoadPictures(const QString& folder) {
    const auto path = [&folder](const char* name) { return folder + '/' + name; };
    WriteBmp24(path("square.bmp"), 4, 4, Square);
    WriteBmp24(path("wide.bmp"), 8, 2, [](std::int32_t, std::int32_t) { return clWhite; });
    WriteBytes(path("garbage.bmp"), QByteArray("this is no picture at all"));
}

struct ShownBox {
    QString caption;
    QString text;
};

// Stands in for the modal box and remembers every box that would have been shown.
class BoxRecorder {
  public:
    ErrorBoxPresenter Presenter() {
        return [this](const QString& caption, const QString& text) {
            boxes.push_back({caption, text});
        };
    }
    std::vector<ShownBox> boxes;
};

// A new window under the "," mark, shown, whose error boxes go to `recorder`.
inline std::unique_ptr<TForm1> ShowFormRecordingBoxes(BoxRecorder& recorder) {
    recorder.boxes.clear();
    auto form = std::make_unique<TForm1>(",");
    form->SetErrorBoxPresenter(recorder.Presenter());
    form->show();
    return form;
}

// Runs `act` on the window's file dialog once it is open (for two seconds at most).
inline void WhenDialogOpen(OpenDialog* dialog, std::function<void(QFileDialog*)> act,
                           int triesLeft = 200) {
    if (!dialog->Dialog()->isVisible()) {
        if (triesLeft > 0)
            QTimer::singleShot(10, dialog, [=] { WhenDialogOpen(dialog, act, triesLeft - 1); });
        return;
    }
    act(dialog->Dialog());
}

// The open dialog's name field.
inline QLineEdit* DialogNameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Presses the open dialog's Open button.
inline void PressDialogOpen(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(buttons != nullptr && buttons->button(QDialogButtonBox::Open) != nullptr);
    buttons->button(QDialogButtonBox::Open)->click();
}

// Answers the window's file dialog once it is open: types `path` into its name field and
// presses Open, or cancels when `path` is empty. `shownName`, when given, receives what the name
// field held as the dialog opened.
inline void AnswerDialogWhenOpen(OpenDialog* dialog, QString path, QString* shownName) {
    WhenDialogOpen(dialog, [=](QFileDialog* open) {
        QLineEdit* nameField = DialogNameField(open);
        if (shownName != nullptr) *shownName = nameField != nullptr ? nameField->text() : QString();
        if (path.isEmpty()) {
            open->reject();
            return;
        }
        QVERIFY(nameField != nullptr);
        nameField->setText(path);
        PressDialogOpen(open);
    });
}

// Presses "Wczytaj obraz" and answers the dialog it opens with `path` (empty: cancel).
inline void LoadThroughDialog(TForm1& form, const QString& path, QString* shownName = nullptr) {
    QTimer::singleShot(0, form.OpenDialog1, [dialog = form.OpenDialog1, path, shownName] {
        AnswerDialogWhenOpen(dialog, path, shownName);
    });
    QTest::mouseClick(form.Button1, Qt::LeftButton);
}

inline ColourValue ShownPixel(const TForm1& form, std::int32_t x, std::int32_t y) {
    const Bitmap* picture = form.Image1->Picture();
    if (picture == nullptr || !picture->Contains(x, y)) return 0xFF000000u;
    return picture->Pixel(x, y);
}

}  // namespace wirolit::testing
