#include "app/progress_bar_sink.h"

#include <QProgressBar>
#include <algorithm>

namespace wirolit {

void ProgressBarSink::SetPosition(std::int64_t position) {
    // A position past the range shows as the nearest end (above 100 a full bar).
    const auto shown =
        static_cast<int>(std::clamp<std::int64_t>(position, bar_.minimum(), bar_.maximum()));
    if (shown == bar_.value()) return;
    // The bar repaints itself at once when the change shows; a second repaint would only paint
    // the same again.
    bar_.setValue(shown);
}

}  // namespace wirolit
