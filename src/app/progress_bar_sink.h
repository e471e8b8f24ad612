// The progress bar of the window as the place where the pixel loops report.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/progress.h"

class QProgressBar;

namespace wirolit {

// The loops do not hand control back to the event loop, so the bar repaints itself while they
// run. It is touched only when the shown value changes, and a change repaints it at once only
// when changes have been waiting for a display frame: a screen shows no more than one a frame,
// and a repaint costs far more than a row of a loop. Whatever a loop shorter than a frame leaves
// is painted by the event loop as soon as the handler is done. The value follows every change.
class ProgressBarSink : public ProgressSink {
  public:
    static constexpr std::chrono::milliseconds kFrame{16};

    explicit ProgressBarSink(QProgressBar& bar, std::chrono::nanoseconds frame = kFrame)
        : bar_(bar), frame_(frame) {}
    void SetPosition(std::int64_t position) override;

  private:
    QProgressBar& bar_;
    std::chrono::nanoseconds frame_;
    bool waiting_ = false;  // a change not yet repainted here
    std::chrono::steady_clock::time_point waitingSince_{};
    std::chrono::steady_clock::time_point lastChange_{};
};

}  // namespace wirolit
