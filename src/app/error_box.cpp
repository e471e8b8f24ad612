/*
 * Turns an error message into a caption and a text and passes both to a presenter, such as the
 * modal Qt box made here.
 */
#include "app/error_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>

#include "platform/error_text.h"

namespace wirolit {

ErrorBoxPresenter ModalErrorBox(QWidget* parent) {
    // The guarded pointer becomes null if the parent is destroyed first; the box then opens
    // without an owner instead of using a dead widget.
    return [owner = QPointer<QWidget>(parent)](const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner.data());
        // The message quotes what the user typed or named; none of it is markup.
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        // Runs its own event loop and returns when the box is closed.
        box.exec();
    };
}

void ShowErrorBox(std::string_view message, const ErrorBoxPresenter& present) {
    const std::string programPath = QCoreApplication::applicationFilePath().toStdString();
    present(QString::fromStdString(ApplicationTitle(programPath)),
            QString::fromStdString(ErrorBoxText(message)));
}

}  // namespace wirolit
