// The progress bar of the window as the place where the pixel loops report.
#pragma once

#include <cstdint>

#include "platform/progress.h"

class QProgressBar;

namespace wirolit {

// The loops do not hand control back to the event loop, so the bar repaints itself at once;
// it is touched only when the shown value changes, which keeps a loop of many rows cheap.
class ProgressBarSink : public ProgressSink {
  public:
    explicit ProgressBarSink(QProgressBar& bar) : bar_(bar) {}
    void SetPosition(std::int64_t position) override;

  private:
    QProgressBar& bar_;
};

}  // namespace wirolit
