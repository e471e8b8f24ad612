// The window's progress bar: a QProgressBar that shows no text.
#pragma once

#include <QProgressBar>

namespace wirolit {

// The pixel loops change the value up to a hundred times a run, and each change asks the style
// whether it shows, with the bar's text formatted into the question. A bar whose text is hidden
// formats none, so its changes cost a fraction.
class ProgressBar : public QProgressBar {
  public:
    using QProgressBar::QProgressBar;
    QString text() const override;
};

}  // namespace wirolit
