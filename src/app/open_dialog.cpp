#include "app/open_dialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QLineEdit>
#include <QStringList>

#include "imaging/picture_formats.h"

namespace wirolit {

OpenDialog::OpenDialog(QWidget* parent) : QFileDialog(parent) {
    setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is passed on, so that the reader reports it.
    setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog behaves the same on every desktop, and tests can drive it.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    // After the window's first two filters, one of every format that opens, where the dialog
    // starts.
    QStringList patterns;
    for (const PictureFormat& format : PictureFormats()) {
        patterns << QString::fromLatin1(format.patterns.data(),
                                        static_cast<qsizetype>(format.patterns.size()));
    }
    setNameFilters(
        {QCoreApplication::translate("wirolit::OpenDialog", ".bmp") + QStringLiteral(" (*.bmp)"),
         QCoreApplication::translate("wirolit::OpenDialog", ".jpg") + QStringLiteral(" (*.jpg)"),
         QCoreApplication::translate("wirolit::OpenDialog", "Obrazy") +
             QStringLiteral(" (%1)").arg(patterns.join(QLatin1Char(' ')))});
    nameFilter_ = nameFilters().last();
    selectNameFilter(nameFilter_);
}

// Return typed in the name field while its completion list is shown closes the dialog, but the
// list only closes itself when the name field loses the focus, which a hidden dialog keeps. Left
// open, the list would outlive the dialog, hold the pointer and take the next click in the window.
void OpenDialog::done(int result) {
    for (QCompleter* completer : findChildren<QCompleter*>()) completer->popup()->hide();
    QFileDialog::done(result);
}

bool OpenDialog::Execute() {
    selectNameFilter(nameFilter_);
    if (fileName_.isEmpty()) {
        // selectFile ignores an empty name, so the name field is emptied itself.
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    } else {
        selectFile(fileName_);
    }
    if (exec() != QDialog::Accepted) return false;
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    // The filters show their names only, and only a whole filter selects one again.
    const QString shown = selectedNameFilter();
    for (const QString& filter : nameFilters()) {
        if (filter == shown || filter.startsWith(shown + QStringLiteral(" (")))
            nameFilter_ = filter;
    }
    return true;
}

}  // namespace wirolit
