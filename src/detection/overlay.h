// The red lines that mark the body's first and last rows on the shown mask.
#pragma once

#include <cstdint>

#include "platform/strokes.h"

namespace wirolit {

Drawing DetectionRowLines(std::int32_t firstObjectRow, std::int32_t lastObjectRow,
                          double displayScale, std::int32_t viewWidth);

}  // namespace wirolit
