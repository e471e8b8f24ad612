// Many measurements through the window, one after the other, watching what they leave behind.
//
//   wirolit_soak --cycles=N PICTURE...
//
// Cycle i opens picture i mod P as the window's file dialog would (pictures that fail to load
// are part of the run), detects, places the axis of kind (i / P) mod 4 in the middle of the
// shown picture, and computes. Every result (the counts, the rows, the moment's bits, the error
// texts) is kept by picture and axis kind; a repeat that differs is a fault. After the first
// cycles (two rounds over the pictures, so that every path has run once) the resident memory,
// the open file descriptors and the threads are noted, and again at the end. Prints
//   soak <cycles> <rss after warm-up> <rss at end> <growth bytes> <fds after warm-up>
//        <fds at end> <threads after warm-up> <threads at end> <results> <differing repeats>
// and exits 1 when a repeat differs, any descriptor or thread is left over, or the memory grew
// by more than 8 MiB.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThreadPool>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/picture_view.h"
#include "bench_flags.h"
#include "bench_pictures.h"

namespace wirolit::bench {
namespace {

constexpr double kGrowthLimit = 8.0 * 1024 * 1024;

double ResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %lf kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib * 1024;
}

long Entries(const char* folder) {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

// The fewest entries `folder` shows over a second: a thread that a decoder library has just
// joined, or is still ending, can stay listed for a moment.
long SettledEntries(const char* folder) {
    long fewest = Entries(folder);
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fewest = std::min(fewest, Entries(folder));
    }
    return fewest;
}

// Lets the window finish what it queued, and drains Qt's global pool of worker threads (which
// paints large pictures), whose idle threads would otherwise linger for half a minute.
void Settle() {
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

struct Outcome {
    std::int32_t count = 0, first = 0, last = 0;
    std::uint64_t moment = 0;
    std::vector<std::string> errors;
    bool operator==(const Outcome&) const = default;
};

// An outcome in words, for the report of one that differs.
std::string Described(const Outcome& o) {
    std::string text = std::to_string(o.count) + " px, rows " + std::to_string(o.first) + " to " +
                       std::to_string(o.last) + ", moment bits " + std::to_string(o.moment);
    for (const std::string& error : o.errors) text += ", error \"" + error + "\"";
    return text;
}

int Run(int argc, char** argv) {
    int cycles = 500;
    if (auto n = TakeFlag(argc, argv, "--cycles=")) cycles = std::max(1, std::atoi(n->c_str()));
    std::vector<QString> pictures;
    for (int i = 1; i < argc; ++i) pictures.push_back(QString::fromLocal8Bit(argv[i]));
    if (pictures.empty()) {
        std::fprintf(stderr, "usage: wirolit_soak --cycles=N PICTURE...\n");
        return 2;
    }
    int toolkitArgc = 1;
    QApplication application(toolkitArgc, argv);
    TForm1 form(".");
    form.show();
    std::vector<std::string> boxes;
    form.SetErrorBoxPresenter(
        [&](const QString&, const QString& text) { boxes.push_back(text.toStdString()); });
    form.TrackBar1->setValue(kThreshold);
    QRadioButton* kinds[] = {form.RadioButton1, form.RadioButton2, form.RadioButton3,
                             form.RadioButton4};
    form.Edit4->setText("30");

    const std::size_t count = pictures.size();
    const int warmUp = static_cast<int>(std::min<std::size_t>(2 * count * 4, cycles / 2));
    std::map<std::pair<std::size_t, int>, Outcome> seen;
    int differing = 0;
    double rssStart = 0;
    long fdsStart = 0, threadsStart = 0;
    for (int i = 0; i < cycles; ++i) {
        if (i == warmUp) {
            Settle();
            rssStart = ResidentBytes();
            fdsStart = SettledEntries("/proc/self/fd");
            threadsStart = SettledEntries("/proc/self/task");
        }
        const std::size_t picture = static_cast<std::size_t>(i) % count;
        const int kind = static_cast<int>((static_cast<std::size_t>(i) / count) % 4);
        boxes.clear();
        form.OpenPicture(pictures[picture]);
        form.Button2->click();
        kinds[kind]->setChecked(true);
        form.Button4->click();
        form.RunHandler([&] {
            form.Image1MouseDown(Qt::LeftButton, Qt::NoModifier, form.Image1->width() / 2,
                                 form.Image1->height() / 2);
        });
        form.Button3->click();
        QCoreApplication::processEvents();
        const AnalysisState& state = form.State();
        const Outcome outcome{state.ObjectPixelCount, state.FirstObjectRow, state.LastObjectRow,
                              std::bit_cast<std::uint64_t>(state.Moment), boxes};
        const auto [it, fresh] = seen.try_emplace({picture, kind}, outcome);
        if (!fresh && !(it->second == outcome)) {
            ++differing;
            std::fprintf(stderr, "cycle %d: %s, kind %d gave another result: %s, first %s\n", i,
                         pictures[picture].toLocal8Bit().constData(), kind,
                         Described(outcome).c_str(), Described(it->second).c_str());
        }
    }
    Settle();
    const double rssEnd = ResidentBytes();
    const long fdsEnd = SettledEntries("/proc/self/fd");
    const long threadsEnd = SettledEntries("/proc/self/task");
    std::printf("soak %d %.0f %.0f %.0f %ld %ld %ld %ld %zu %d\n", cycles, rssStart, rssEnd,
                rssEnd - rssStart, fdsStart, fdsEnd, threadsStart, threadsEnd, seen.size(),
                differing);
    const bool held = differing == 0 && fdsEnd <= fdsStart && threadsEnd <= threadsStart &&
                      rssEnd - rssStart <= kGrowthLimit;
    return held ? 0 : 1;
}

}  // namespace
}  // namespace wirolit::bench

int main(int argc, char** argv) {
    // The window runs on the offscreen platform unless told otherwise.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return wirolit::bench::Run(argc, argv);
}
