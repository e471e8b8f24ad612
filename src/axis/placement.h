// Placing the oblique axis: its slope and intercept in display coordinates.
#pragma once

#include <cstdint>

#include "platform/extended.h"

namespace wirolit {

// tan(angle x pi/180) at extended precision, stored as a double. EInvalidOp when the angle in
// radians has no tangent.
double ObliqueSlope(Extended angleDegrees);
// axisY - axisX x slope, stored as a double.
double ObliqueIntercept(std::int32_t axisX, std::int32_t axisY, double slope);

}  // namespace wirolit
