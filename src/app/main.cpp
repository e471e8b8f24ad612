// The program: one window, shown until it is closed.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "numbers/decimal_mark.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
    // Without a display Qt would end with a trace about its platform plugins.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fputs("wirolit needs a graphical display: DISPLAY and WAYLAND_DISPLAY are not set.\n",
                   stderr);
        return EXIT_FAILURE;
    }
    const std::string decimalMark = wirolit::ReadDecimalMark();
    // The program takes no arguments, and the toolkit's own (a style, a layout direction, a
    // window geometry) are not passed on either: every start shows the same window.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    // The screen is judged once: a screen of 8 bits or fewer gets colour JPEGs in 236 colours.
    const QScreen* screen = QGuiApplication::primaryScreen();
    wirolit::TForm1 form(decimalMark, screen != nullptr
                                          ? wirolit::ColourOutputForScreen(screen->depth())
                                          : wirolit::ColourOutput::TrueColour);
    form.show();
    return application.exec();
}
