// Fitting any picture to the fixed display height.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"

namespace wirolit {

inline constexpr std::int32_t DisplayHeight = 388;

// Shows `picture` in `target` (the view's bitmap: Rgb32 words with the colour value in the low
// three bytes and 0xFF in the fourth, the byte order of an RGBX picture), stretched to
// W x 388 with W = Round(w x (388 / h)), and sets `scale` to 388 / h. A failure of the scaling
// is dropped and reported only in the result (false, target unchanged); a picture of height 0
// then ends in EZeroDivide with `scale` unchanged.
//
// Each display pixel (X, Y) copies the picture pixel under its centre, column
// floor((X + 1/2) w / W) and row floor((Y + 1/2) h / 388). A 1-bit picture that shrinks along an
// axis instead combines by AND the colours of all picture pixels [X w / W, (X + 1) w / W) (rows
// likewise) that fall onto the display pixel, so that black survives.
bool ShowScaled(const Bitmap& picture, Bitmap& target, double& scale);

// The two numbers of the fitting without the picture: the display width W = Round(w x (388 / h))
// (EInvalidOp past the 32-bit range) and the scale 388 / h that ShowScaled sets, each quotient
// formed at extended precision. Both raise EZeroDivide for h = 0.
std::int32_t DisplayWidth(std::int32_t width, std::int32_t height);
double DisplayScale(std::int32_t height);

}  // namespace wirolit
