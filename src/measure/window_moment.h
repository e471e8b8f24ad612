// The window's own number for a measurement: the moment that the window shows after a load, a
// detection and a press at the window point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "measure/measurement.h"
#include "measure/request.h"
#include "platform/bitmap.h"
#include "properties/mass_properties.h"

namespace wirolit {

// The window's fitting, placement and sum of `mask` (with the detection's pixel count and first
// and last object rows) at `window`'s point, for an axis of `kind`, with the fields as the
// options typed them; the text under `decimalMark`. A point outside the picture shown is an
// error of the picture. The sum runs on `helperThreads` helpers, or as many as the cores allow.
WindowResult WindowMoment(const WindowPoint& window, AxisLine::Kind kind, const Bitmap& mask,
                          std::int32_t count, std::int32_t first, std::int32_t last,
                          const std::string& decimalMark, std::optional<int> helperThreads);

}  // namespace wirolit
