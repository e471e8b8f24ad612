#include "app/open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>

#include "imaging/picture_formats.h"

namespace wirolit {

namespace {

// Qt's own file dialog that closes the name field's completion list together with itself.
class FileDialog : public QFileDialog {
  public:
    using QFileDialog::QFileDialog;

    // Return typed in the name field while its completion list is shown closes the dialog, but
    // the list only closes itself when the name field loses the focus, which a hidden dialog
    // keeps. Left open, the list would outlive the dialog, hold the pointer and take the next
    // click in the window.
    void done(int result) override {
        for (QCompleter* completer : findChildren<QCompleter*>()) completer->popup()->hide();
        QFileDialog::done(result);
    }
};

}  // namespace

OpenDialog::OpenDialog(QWidget* parent) : QObject(parent), parent_(parent) {
    // After the window's first two filters, one of every format that opens, where the dialog
    // starts.
    QStringList patterns;
    for (const PictureFormat& format : PictureFormats()) {
        patterns << QString::fromLatin1(format.patterns.data(),
                                        static_cast<qsizetype>(format.patterns.size()));
    }
    nameFilters_ = {
        QCoreApplication::translate("wirolit::OpenDialog", ".bmp") + QStringLiteral(" (*.bmp)"),
        QCoreApplication::translate("wirolit::OpenDialog", ".jpg") + QStringLiteral(" (*.jpg)"),
        QCoreApplication::translate("wirolit::OpenDialog", "Obrazy") +
            QStringLiteral(" (%1)").arg(patterns.join(QLatin1Char(' ')))};
    nameFilter_ = nameFilters_.last();
}

QFileDialog* OpenDialog::Dialog() {
    if (dialog_ != nullptr) return dialog_;
    dialog_ = new FileDialog(parent_);
    dialog_->setObjectName(objectName());
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is passed on, so that the reader reports it.
    dialog_->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog behaves the same on every desktop, and tests can drive it.
    dialog_->setOption(QFileDialog::DontUseNativeDialog);
    dialog_->setOption(QFileDialog::HideNameFilterDetails);
    dialog_->setNameFilters(nameFilters_);
    dialog_->selectNameFilter(nameFilter_);
    return dialog_;
}

bool OpenDialog::Execute() {
    QFileDialog* dialog = Dialog();
    dialog->selectNameFilter(nameFilter_);
    if (fileName_.isEmpty()) {
        // selectFile ignores an empty name, so the name field is emptied itself.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->clear();
    } else {
        dialog->selectFile(fileName_);
    }
    if (dialog->exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    // The filters show their names only, and only a whole filter selects one again.
    const QString shown = dialog->selectedNameFilter();
    for (const QString& filter : dialog->nameFilters()) {
        if (filter == shown || filter.startsWith(shown + QStringLiteral(" (")))
            nameFilter_ = filter;
    }
    return true;
}

}  // namespace wirolit
