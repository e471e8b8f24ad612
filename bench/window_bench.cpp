// Speed of the window's own handlers against the core operations they call, on the offscreen
// platform.
//
//   wirolit_window_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] [--repetitions=N]
//   wirolit_window_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] --memory
//
// The picture (6000 x 4000 by default, the one wirolit_bench makes) is loaded into the window
// through "Wczytaj obraz" and its file dialog. Then Button2Click is timed against DetectObject
// on the same picture, and Button3Click against ComputeMoment about the perpendicular axis that
// a press on the picture placed, each call of the handler followed by one of its core operation.
// Each line printed is
//   window <handler> <handler median ms> <core> <core median ms> <ratio> <core lowest ms>
//          <core highest ms>
// where the ratio is the median of the ratios of the pairs of calls.
// With --memory the program instead makes one whole measurement through the window (load,
// detect, place, compute) and prints "memory <peak resident bytes> <picture pixels>".
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_view.h"
#include "bench_flags.h"
#include "bench_pictures.h"
#include "detection/segmentation.h"
#include "inertia/moment.h"

namespace wirolit::bench {
namespace {

struct Medians {
    double handler;
    double core;
    double ratio;  // the median of the ratios of calls made one after the other
    double coreLowest;
    double coreHighest;
};

// The median wall times, in milliseconds, of `repetitions` calls of a handler and of its core
// operation, after one call of each to warm up. The calls alternate, so that a drift of the
// machine's speed during the run falls on both alike, and each starts from the same state: the
// window repainted in full, its events handled and a pause as between two clicks. Work done
// just before a call slows it on a shared machine, and the handler's own repaint would
// otherwise fall only before the handler's calls.
Medians AlternatingMedians(QWidget& window, int repetitions, const std::function<void()>& handler,
                           const std::function<void()>& core) {
    auto settle = [&] {
        QCoreApplication::processEvents();
        window.repaint();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        QCoreApplication::processEvents();
    };
    auto time = [&](const std::function<void()>& call) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    time(handler);
    time(core);
    std::vector<double> handlerTimes, coreTimes, ratios;
    for (int i = 0; i < repetitions; ++i) {
        handlerTimes.push_back(time(handler));
        coreTimes.push_back(time(core));
        ratios.push_back(handlerTimes.back() / coreTimes.back());
    }
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const auto [lowest, highest] = std::minmax_element(coreTimes.begin(), coreTimes.end());
    const double coreLowest = *lowest, coreHighest = *highest;
    return {median(handlerTimes), median(coreTimes), median(ratios), coreLowest, coreHighest};
}

// Answers the window's file dialog with `path` once it is open, the way a user would: the name
// typed into its field, then Open.
void AnswerDialog(QFileDialog* dialog, const QString& path, int triesLeft = 1000) {
    if (!dialog->isVisible()) {
        if (triesLeft > 0) {
            QTimer::singleShot(10, dialog, [=] { AnswerDialog(dialog, path, triesLeft - 1); });
        }
        return;
    }
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (name == nullptr || buttons == nullptr ||
        buttons->button(QDialogButtonBox::Open) == nullptr) {
        dialog->reject();
        return;
    }
    name->setText(path);
    buttons->button(QDialogButtonBox::Open)->click();
}

int Run(int argc, char** argv) {
    int width = 6000, height = 4000, repetitions = 7;
    if (auto size = TakeFlag(argc, argv, "--size=")) {
        if (std::sscanf(size->c_str(), "%dx%d", &width, &height) != 2 || width < 8 || height < 8) {
            std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
            return 2;
        }
    }
    if (auto count = TakeFlag(argc, argv, "--repetitions=")) {
        repetitions = std::max(1, std::atoi(count->c_str()));
    }
    const bool memoryOnly = TakeFlag(argc, argv, "--memory").has_value();
    const std::string folder =
        TakeFlag(argc, argv, "--pictures=").value_or("/tmp/wirolit-bench-pictures");
    const PictureFiles files = MakePictures(folder, width, height);

    QApplication application(argc, argv);
    TForm1 form(".");
    form.show();
    std::vector<QString> boxes;
    form.SetErrorBoxPresenter([&](const QString&, const QString& text) { boxes.push_back(text); });

    QTimer::singleShot(0, form.OpenDialog1, [&] {
        AnswerDialog(form.OpenDialog1->Dialog(), QString::fromStdString(files.colourJpeg));
    });
    form.Button1->click();
    const AnalysisState& state = form.State();
    if (!state.SourceBitmap || state.SourceBitmap->Width() != width || !boxes.empty()) {
        std::fprintf(stderr, "the picture was not loaded through the window\n");
        return 1;
    }

    form.TrackBar1->setValue(kThreshold);
    form.RadioButton1->setChecked(true);
    form.Button4->click();
    form.Edit1->setText("1");
    form.Edit2->setText("1");
    form.Button2->click();
    // The axis through the middle of the shown picture.
    form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, form.Image1->width() / 2,
                         form.Image1->height() / 2);
    if (state.ObjectPixelCount == 0 || state.AwaitingAxisPoint) {
        std::fprintf(stderr, "no body detected or no axis placed\n");
        return 1;
    }

    if (memoryOnly) {
        form.Button3Click();
        if (!boxes.empty() || state.Moment <= 0) {
            std::fprintf(stderr, "the moment was not computed\n");
            return 1;
        }
        std::printf("memory %.0f %lld\n", PeakResidentBytes(),
                    static_cast<long long>(width) * height);
        return 0;
    }

    NoProgress bar;
    Bitmap mask = BlankMask(state.SourceBitmap->Width(), state.SourceBitmap->Height());
    std::int32_t count = 0, first = 0, last = 0;
    const Medians detect = AlternatingMedians(
        form, repetitions, [&] { form.Button2Click(); },
        [&] { DetectObject(*state.SourceBitmap, mask, kThreshold, count, first, last, bar); });

    const AxisPlacement axis{state.AxisKind, state.AxisX, state.AxisY, state.AxisSlope,
                             state.AxisIntercept};
    const Medians moment = AlternatingMedians(
        form, repetitions, [&] { form.Button3Click(); },
        [&] {
            volatile double value =
                ComputeMoment(&*state.MaskBitmap, state.ObjectPixelCount, state.FirstObjectRow,
                              state.LastObjectRow, state.Mass, state.ReferenceLength, axis,
                              state.DisplayScale, bar);
            (void)value;
        });
    if (!boxes.empty()) {
        std::fprintf(stderr, "a handler failed: %s\n", boxes.front().toStdString().c_str());
        return 1;
    }

    std::printf("window Button2Click %.3f DetectObject %.3f %.3f %.3f %.3f\n", detect.handler,
                detect.core, detect.ratio, detect.coreLowest, detect.coreHighest);
    std::printf("window Button3Click %.3f ComputeMoment %.3f %.3f %.3f %.3f\n", moment.handler,
                moment.core, moment.ratio, moment.coreLowest, moment.coreHighest);
    return 0;
}

}  // namespace
}  // namespace wirolit::bench

int main(int argc, char** argv) {
    // The window runs on the offscreen platform unless told otherwise.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return wirolit::bench::Run(argc, argv);
}
