// The green marker of the placed axis.
#pragma once

#include <cstdint>

#include "axis/axis_kind.h"
#include "platform/strokes.h"

namespace wirolit {

// The strokes of the marker of `kind` at display point (x, y), in a view of the given size.
// Throws EInvalidOp, before any stroke, when an oblique line end cannot be rounded.
Drawing AxisMarker(TAxisKind kind, std::int32_t x, std::int32_t y, double slope,
                   std::int32_t viewWidth, std::int32_t viewHeight);

}  // namespace wirolit
