// The floor of the start-up comparison: a bare Qt Widgets window of the main window's size,
// shown until it is closed.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(792, 573);
    window.show();
    return application.exec();
}
