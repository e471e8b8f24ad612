// The progress bar as the rows of a moment are added.
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "platform/progress.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

// The position of the bar after the n-th row of e.
void ShowRow(ProgressSink& bar, std::int64_t n, std::int32_t e) {
    bar.SetPosition(Round(Multiply(Divide(n, e), 100)));
}

}  // namespace
}  // namespace wirolit::moment_internal
