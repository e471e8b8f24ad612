/*
 * Formats the bar's text only while that text is visible.
 */
#include "app/progress_bar.h"

namespace wirolit {

QString ProgressBar::text() const {
    return isTextVisible() ? QProgressBar::text() : QString();
}

}  // namespace wirolit
