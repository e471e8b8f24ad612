// The file-open dialog of the window, which remembers the file chosen last.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QString>
#include <QStringList>

namespace wirolit {

// A light object that the window owns from the start; the file dialog itself, costly to build,
// is built the first time it is needed, so that the window comes up without waiting for it.
class OpenDialog : public QObject {
  public:
    // The dialog comes up over `parent`.
    explicit OpenDialog(QWidget* parent);

    // Shows the dialog modally, with the filter and the file of the last choice (the filter of
    // every picture format and no name before any): what an opening that was cancelled changed is
    // forgotten. True when the user chose a file, which FileName then holds; a cancel leaves
    // FileName and the filter as they were.
    bool Execute();
    const QString& FileName() const { return fileName_; }
    // Takes `fileName` as the file last chosen, a whole path.
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

    // The file dialog, built on the first call.
    QFileDialog* Dialog();

  private:
    QWidget* parent_;
    QFileDialog* dialog_ = nullptr;
    // The filters as the texts of the window's language named them when the window was made.
    QStringList nameFilters_;
    QString fileName_;
    QString nameFilter_;
};

}  // namespace wirolit
