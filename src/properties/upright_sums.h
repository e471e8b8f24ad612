// The exact sums of a mask's pixels, and boxes of pixels, carried between the stored picture and
// the upright one that its file's orientation describes.
#pragma once

#include <cstdint>

#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "properties/mass_properties.h"

namespace wirolit {

// The sums of the same pixels as `stored` (taken in stored coordinates) in upright coordinates.
// Each upright coordinate is a stored one, or the last index of its axis less one, so every sum
// is a linear combination of the stored sums with integer weights: exact, like the sums.
MaskSums UprightSums(const MaskSums& stored, const PixelTurn& turn);

// The box that holds the same pixels in the upright picture as `stored` does in the stored one,
// and back. A box partly or wholly outside the picture maps by the same rule; an empty box stays
// empty.
PixelBox UprightBox(const PixelBox& stored, const PixelTurn& turn);
PixelBox StoredBox(const PixelBox& upright, const PixelTurn& turn);

}  // namespace wirolit
