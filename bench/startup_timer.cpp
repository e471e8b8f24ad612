// Times programs from exec to their first window on the X display, side by side.
//
//   wirolit_startup_timer ROUNDS PROGRAM FLOOR [FLOOR...]
//
// Each round starts PROGRAM and each FLOOR (each with no arguments), the first of them turning
// from round to round so that none always follows another, and times each from the fork until
// its top-level window is mapped ("shown") and until the window's corner pixel has been painted
// ("drawn": no longer the black of a server started with -br); the program is then ended. Prints
//   startup <program shown ms> <program drawn ms> <width>x<height>
// and for each floor, in the order given,
//   floor <floor shown ms> <shown ratio> <floor drawn ms> <drawn ratio> <floor drawn lowest ms>
//         <floor drawn highest ms>
// each time the median over the rounds, each ratio the median of the rounds' ratios of PROGRAM
// to that floor. Fails when a window does not appear within ten seconds or the windows differ in
// size.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Timing {
    double shown = 0;
    double drawn = 0;
    int width = 0;
    int height = 0;
};

// Runs `program` until its window is mapped and painted; nullopt when it does not get there.
std::optional<Timing> TimeStart(Display* display, const char* program) {
    const Window root = DefaultRootWindow(display);
    XSync(display, True);  // events of earlier rounds are dropped
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::optional<Timing> timing;
    const Clock::time_point deadline = start + std::chrono::seconds(10);
    Window window = 0;
    while (Clock::now() < deadline && window == 0) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root &&
                !event.xmap.override_redirect) {
                window = event.xmap.window;
            }
        }
        if (window == 0) usleep(200);
    }
    if (window != 0) {
        Timing t;
        t.shown = Milliseconds(start, Clock::now());
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        t.width = attributes.width;
        t.height = attributes.height;
        while (Clock::now() < deadline) {
            XImage* corner = XGetImage(display, window, 2, 2, 1, 1, AllPlanes, ZPixmap);
            const unsigned long pixel = corner != nullptr ? XGetPixel(corner, 0, 0) : 0;
            if (corner != nullptr) XDestroyImage(corner);
            if (pixel != 0) {
                t.drawn = Milliseconds(start, Clock::now());
                timing = t;
                break;
            }
            usleep(200);
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    return timing;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Maps of windows that vanished before they could be read are harmless.
int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROUNDS PROGRAM FLOOR [FLOOR...]\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const int programs = argc - 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    std::vector<std::vector<double>> shown(programs), drawn(programs), shownRatio(programs),
        drawnRatio(programs);
    std::vector<Timing> last(programs);
    for (int round = -1; round < rounds; ++round) {  // round -1 warms the file cache
        std::vector<Timing> t(programs);
        for (int i = 0; i < programs; ++i) {
            const int p = (i + std::max(round, 0)) % programs;
            const std::optional<Timing> timing = TimeStart(display, argv[2 + p]);
            if (!timing) {
                std::fprintf(stderr, "%s showed no window\n", argv[2 + p]);
                return 1;
            }
            t[p] = last[p] = *timing;
        }
        if (round < 0) continue;
        for (int p = 0; p < programs; ++p) {
            shown[p].push_back(t[p].shown);
            drawn[p].push_back(t[p].drawn);
            shownRatio[p].push_back(t[0].shown / t[p].shown);
            drawnRatio[p].push_back(t[0].drawn / t[p].drawn);
        }
    }
    XCloseDisplay(display);
    for (int p = 1; p < programs; ++p) {
        if (last[0].width != last[p].width || last[0].height != last[p].height) {
            std::fprintf(stderr, "the windows differ in size: %dx%d and %dx%d\n", last[0].width,
                         last[0].height, last[p].width, last[p].height);
            return 1;
        }
    }
    std::printf("startup %.2f %.2f %dx%d\n", Median(shown[0]), Median(drawn[0]), last[0].width,
                last[0].height);
    for (int p = 1; p < programs; ++p) {
        const auto [lowest, highest] = std::minmax_element(drawn[p].begin(), drawn[p].end());
        std::printf("floor %.2f %.3f %.2f %.3f %.2f %.2f\n", Median(shown[p]),
                    Median(shownRatio[p]), Median(drawn[p]), Median(drawnRatio[p]), *lowest,
                    *highest);
    }
    return 0;
}
