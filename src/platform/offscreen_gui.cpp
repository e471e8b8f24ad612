/*
 * Builds the process's Qt application once, silencing its messages beforehand and restoring the C
 * locale afterwards.
 */
#include "platform/offscreen_gui.h"

#include <QGuiApplication>
#include <clocale>
#include <string>

namespace wirolit {

void EnsureOffscreenGui() {
    if (QGuiApplication::instance() != nullptr) return;
    // Static because QGuiApplication refers to argc and argv for its whole life.
    static int argc = 3;
    static char name[] = "wirolit";
    static char platformFlag[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = {name, platformFlag, platform, nullptr};
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Copied, since a later setlocale may overwrite the returned string.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // Kept to the process's end, when it gives its fonts back.
    static const QGuiApplication application(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
}

}  // namespace wirolit
