// A drag source for the end-to-end tests: a small window at the screen's (900, 100) that starts
// a drag of its arguments when pressed and prints how the drop cursor last answered ("copy" or
// "ignore"). The drag returns as soon as the drop is sent, but the target asks for the data only
// then: the program serves it for two more seconds before it exits. Each argument is a URL of
// the drag, or with "text:" before it the drag's text.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

class DragSource : public QWidget {
  public:
    explicit DragSource(QStringList items) : items_(std::move(items)) {
        setWindowTitle(QStringLiteral("Drag source"));
        setGeometry(900, 100, 200, 200);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& item : items_) {
            if (item.startsWith(QStringLiteral("text:")))
                data->setText(item.mid(5));
            else
                urls << QUrl(item);
        }
        if (!urls.isEmpty()) data->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::puts(action == Qt::CopyAction ? "copy" : "ignore");
        std::fflush(stdout);
        QTimer::singleShot(2000, qApp, &QApplication::quit);
    }

  private:
    QStringList items_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    DragSource source(QApplication::arguments().mid(1));
    source.show();
    return application.exec();
}
