// The program: one window, shown until it is closed, optionally with a picture loaded at once.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTranslator>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "app/font_warm_up.h"
#include "app/main_window.h"
#include "app/window_language.h"
#include "numbers/decimal_mark.h"

namespace {

constexpr auto kApplicationId = "org.wirolit.Wirolit";
constexpr int kUsageError = 2;

constexpr auto kUsage =
    "Usage: wirolit [PICTURE]\n"
    "       wirolit --help | --version\n";

constexpr auto kHelp =
    "\n"
    "Opens the window that estimates the moment of inertia of a flat body from a picture of it.\n"
    "\n"
    "  PICTURE        a picture to load once the window is open, as if chosen in its dialog\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

struct CommandLine {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    std::optional<QString> picture;
    QString problem;
};

// The program's own options only: the toolkit's (a style, a layout direction, a window
// geometry) are not taken either, so that every start shows the same window.
CommandLine ParseCommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.isEmpty()) arguments << QStringLiteral("wirolit");

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, {});
    parser.addOption(help);
    parser.addOption(version);

    CommandLine line;
    if (!parser.parse(arguments)) {
        line.action = CommandLine::Action::Wrong;
        line.problem = parser.errorText();
        return line;
    }
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }
    const QStringList pictures = parser.positionalArguments();
    if (pictures.size() > 1) {
        line.action = CommandLine::Action::Wrong;
        line.problem = QStringLiteral("Only one picture can be opened.");
    } else if (pictures.size() == 1) {
        if (pictures.first().isEmpty()) {
            line.action = CommandLine::Action::Wrong;
            line.problem = QStringLiteral("The picture's name is empty.");
        } else {
            line.picture = pictures.first();
        }
    }
    return line;
}

// The pictures of the icon built into the program. Each file is read as the PNG it is: left to
// find the format itself, the reader would first load every picture plugin of the toolkit to ask
// it.
std::vector<QImage> BuiltInIconPictures() {
    std::vector<QImage> pictures;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(kApplicationId),
                            "png");
        reader.setAutoDetectImageFormat(false);
        pictures.push_back(reader.read());
    }
    // The style reads the pictures of its frames leaving the format to the reader, which then
    // loads every picture plugin of the toolkit to ask it first; one such read here loads them
    // while the window is made, and the style's own read in the first frame finds them loaded.
    QImageReader(QStringLiteral(":/icons/16x16/%1.png").arg(kApplicationId)).read();
    return pictures;
}

QIcon IconOf(const std::vector<QImage>& pictures) {
    QIcon icon;
    for (const QImage& picture : pictures) icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

// The icon of the desktop's theme takes the place of the built-in one where the theme has it.
// Reading the theme costs more than the window's first frame, so it is asked only after that.
void UseThemeIcon() {
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(kApplicationId));
    if (!themed.isNull() && !themed.availableSizes().isEmpty()) QApplication::setWindowIcon(themed);
}

// Where the English texts are looked for: installed, then in the build tree beside the program.
QStringList TranslationFolders() {
    const QString programFolder = QCoreApplication::applicationDirPath() + u'/';
    return {programFolder + QStringLiteral(WIROLIT_TRANSLATIONS_INSTALLED),
            programFolder + QStringLiteral(WIROLIT_TRANSLATIONS_BUILT)};
}

// Runs `action` once, after the window has first been put on the screen, so that an error box
// it shows comes up over the window.
class WhenExposed : public QObject {
  public:
    WhenExposed(QWindow* window, std::function<void()> action)
        : QObject(window), action_(std::move(action)) {
        window->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() && action_) {
            window->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::function<void()> action = std::move(action_);
                    action_ = nullptr;
                    action();
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<void()> action_;
};

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    switch (commandLine.action) {
        case CommandLine::Action::Help:
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return EXIT_SUCCESS;
        case CommandLine::Action::Version:
            std::fputs("wirolit " WIROLIT_VERSION "\n", stdout);
            return EXIT_SUCCESS;
        case CommandLine::Action::Wrong:
            std::fprintf(stderr, "wirolit: %s\n%s", commandLine.problem.toLocal8Bit().constData(),
                         kUsage);
            return kUsageError;
        case CommandLine::Action::Run:
            break;
    }

    // Without a display Qt would end with a trace about its platform plugins.
    if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
        std::fputs("wirolit needs a graphical display: DISPLAY and WAYLAND_DISPLAY are not set.\n",
                   stderr);
        return EXIT_FAILURE;
    }
    wirolit::FontWarmUp fonts;
    const std::string decimalMark = wirolit::ReadDecimalMark();
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    fonts.ApplicationReady();
    // Read while the window is made, which needs none of it before it is shown.
    std::future<std::vector<QImage>> iconPictures =
        std::async(std::launch::async, BuiltInIconPictures);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    // Without its translation an English locale gets the window as written, in Polish.
    QTranslator englishTexts;
    wirolit::InstallWindowTexts(englishTexts, wirolit::ProcessEnvironment, TranslationFolders());
    // The screen is judged once: a screen of 8 bits or fewer gets colour JPEGs in 236 colours.
    const QScreen* screen = QGuiApplication::primaryScreen();
    wirolit::TForm1 form(decimalMark, screen != nullptr
                                          ? wirolit::ColourOutputForScreen(screen->depth())
                                          : wirolit::ColourOutput::TrueColour);
    QApplication::setWindowIcon(IconOf(iconPictures.get()));
    fonts.Finish();
    form.show();
    if (commandLine.picture) {
        new WhenExposed(form.windowHandle(),
                        [&form, picture = *commandLine.picture] { form.OpenPicture(picture); });
    }
    // Installed last, so that it runs first once the window is on the screen.
    new WhenExposed(form.windowHandle(), UseThemeIcon);
    return application.exec();
}
