// The moment of inertia of the detected body about the placed axis.
#pragma once

#include <cstdint>

#include "axis/axis_kind.h"
#include "platform/bitmap.h"
#include "platform/progress.h"

namespace wirolit {

struct AxisPlacement {
    TAxisKind kind = akPerpendicular;
    std::int32_t x = 0;  // display coordinates
    std::int32_t y = 0;
    double slope = 0;
    double intercept = 0;
};

// Sum over the black pixels of rows first..last, columns 1..W-1 of the mask of
// (Mass / count) x (d x ReferenceLength / |first - last|)^2, d the distance from the axis in
// pixels. `mask` may be absent (no picture loaded): it then has no object pixels.
double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar);

// The same with the rows of the perpendicular and oblique kinds worked out ahead on up to
// `helperThreads` threads besides the caller's (0: by the caller alone, in the same way; below 0:
// row by row, without working ahead). The result, the bar's positions and any error are the same
// for every number. The overload above chooses by the size of the mask and the machine.
double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar,
                     int helperThreads);

}  // namespace wirolit
