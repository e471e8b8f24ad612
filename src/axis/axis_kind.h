#pragma once

#include <cstdint>

namespace wirolit {

enum TAxisKind : std::uint8_t {
    akPerpendicular = 0,  // perpendicular to the picture, through the placed point
    akVertical = 1,       // the picture's vertical line through the point
    akHorizontal = 2,     // the horizontal line through the point
    akOblique = 3,        // the line through the point at the chosen angle
};

}  // namespace wirolit
