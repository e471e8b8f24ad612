// The file-open dialog of the window, which remembers the file chosen last.
#pragma once

#include <QFileDialog>
#include <QString>

namespace wirolit {

class OpenDialog : public QFileDialog {
  public:
    explicit OpenDialog(QWidget* parent = nullptr);

    // Shows the dialog modally, with the filter and the file of the last choice (the filter of
    // every picture format and no name before any): what an opening that was cancelled changed is
    // forgotten. True when the user chose a file, which FileName then holds; a cancel leaves
    // FileName and the filter as they were.
    bool Execute();
    const QString& FileName() const { return fileName_; }
    // Takes `fileName` as the file last chosen, a whole path.
    void SetFileName(const QString& fileName) { fileName_ = fileName; }

    // Closes the name field's completion list together with the dialog.
    void done(int result) override;

  private:
    QString fileName_;
    QString nameFilter_;
};

}  // namespace wirolit
