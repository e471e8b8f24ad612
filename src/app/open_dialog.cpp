#include "app/open_dialog.h"

namespace wirolit {

OpenDialog::OpenDialog(QWidget* parent) : QFileDialog(parent) {
    setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a missing file is passed on, so that the reader reports it.
    setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog behaves the same on every desktop, and tests can drive it.
    setOption(QFileDialog::DontUseNativeDialog);
    setOption(QFileDialog::HideNameFilterDetails);
    setNameFilters({QStringLiteral(".bmp (*.bmp)"), QStringLiteral(".jpg (*.jpg)")});
}

bool OpenDialog::Execute() {
    if (!fileName_.isEmpty()) selectFile(fileName_);
    if (exec() != QDialog::Accepted) return false;
    const QStringList chosen = selectedFiles();
    if (chosen.isEmpty()) return false;
    fileName_ = chosen.first();
    return true;
}

}  // namespace wirolit
