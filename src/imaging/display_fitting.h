// Fitting any picture to the fixed display height.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace wirolit {

inline constexpr std::int32_t DisplayHeight = 388;

// Shows `picture` in `target` (the view's bitmap, 32-bit colour-value words), stretched to
// Round(w x (388 / h)) x 388, and sets `scale` to 388 / h. A failure of the scaling is dropped
// and reported only in the result (false, target unchanged); a picture of height 0 then ends in
// EZeroDivide with `scale` unchanged.
bool ShowScaled(const Bitmap& picture, Bitmap& target, double& scale);

}  // namespace wirolit
