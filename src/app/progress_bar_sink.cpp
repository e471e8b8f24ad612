#include "app/progress_bar_sink.h"

#include <QProgressBar>
#include <algorithm>

namespace wirolit {

void ProgressBarSink::SetPosition(std::int64_t position) {
    // A position past the range shows as the nearest end (above 100 a full bar).
    const auto shown =
        static_cast<int>(std::clamp<std::int64_t>(position, bar_.minimum(), bar_.maximum()));
    if (shown == bar_.value()) return;
    const auto now = std::chrono::steady_clock::now();
    // A change a frame after the last one starts afresh: the event loop has painted since.
    if (!waiting_ || now - lastChange_ >= frame_) waitingSince_ = now;
    lastChange_ = now;
    if (now - waitingSince_ >= frame_) {
        // The bar repaints itself at once when the change shows.
        bar_.setValue(shown);
        waiting_ = false;
        return;
    }
    waiting_ = true;
    // Turning the updates back on schedules the repaint for the event loop.
    bar_.setUpdatesEnabled(false);
    bar_.setValue(shown);
    bar_.setUpdatesEnabled(true);
}

}  // namespace wirolit
