// The application object that Qt Gui's fonts need, one for the whole test program, on the
// offscreen platform that the tests run under.
#pragma once

#include <QGuiApplication>

namespace wirolit::testing {

inline void NeedGuiApplication() {
    static int argc = 1;
    static char name[] = "wirolit_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
}

}  // namespace wirolit::testing
