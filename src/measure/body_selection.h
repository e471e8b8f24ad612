// The bodies of a detected mask that the options ask for: every body pixel as one body, each
// labelled body, or the largest, after holes are filled and small or edge bodies dropped.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// Fills the holes of the mask itself when the options ask, so that the annotated picture and the
// window's moment show them as body. Done once, before the bodies are taken.
void FillHolesIfAsked(const MeasureRequest& request, DetectedBody& body);

// The bodies of the mask (as FillHolesIfAsked left it) that the options ask for, numbered in the
// order `turn` makes upright, handed to `receive` in the order of their numbers: each labelled
// body as the labelling hands it out (see ForEachBody), or the one body or the largest once the
// last row is read, so that no body is kept. Without `withParts` the one body of several
// labelled bodies leaves its parts empty, and the parts must not be walked. Throws Exception
// when the limit of bodies is passed (for --bodies each possibly after some bodies were handed
// out) or the filters leave none.
void ForEachSelectedBody(const MeasureRequest& request, const DetectedBody& body, Orientation turn,
                         bool withParts, const std::function<void(const NumberedBody&)>& receive);

// The bodies of the stored mask in the order of their numbers, with their parts, numbered in the
// order `turn` makes upright. Holes are filled in the mask itself when asked. Throws Exception
// when the limit of bodies is passed or the filters leave none.
std::vector<NumberedBody> StoredBodies(const MeasureRequest& request, DetectedBody& body,
                                       Orientation turn);

}  // namespace wirolit
