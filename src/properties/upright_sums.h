// The exact sums of a mask's pixels carried between the stored picture and
// the upright one that its file's orientation describes.
#pragma once

#include <cstdint>

#include "platform/orientation.h"
#include "properties/mass_properties.h"

namespace wirolit {

// The sums of the same pixels as `stored` (taken in stored coordinates) in upright coordinates.
// Each upright coordinate is a stored one, or the last index of its axis less one, so every sum
// is a linear combination of the stored sums with integer weights: exact, like the sums.
MaskSums UprightSums(const MaskSums& stored, const PixelTurn& turn);

}  // namespace wirolit
