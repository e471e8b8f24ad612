// The bodies of a detected mask that the options ask for: every body pixel as one body, each
// labelled body, or the largest, after holes are filled and small or edge bodies dropped.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "detection/labelling.h"
#include "detection/segmentation.h"
#include "measure/request.h"

namespace wirolit {

struct NumberedBody {
    std::int32_t number = 0;  // 0: the one body of every body pixel
    LabelledBody body;
    // The first pixels (stored) of the labelled bodies it is made of; none when it is every black
    // pixel of the mask.
    std::vector<std::array<std::int32_t, 2>> parts;
};

// The bodies of the stored mask in the order of their numbers, numbered in the order `turn` makes
// upright. Holes are filled in the mask itself when asked. Throws Exception when the limit of
// bodies is passed or the filters leave none.
std::vector<NumberedBody> StoredBodies(const MeasureRequest& request, DetectedBody& body,
                                       Orientation turn);

}  // namespace wirolit
