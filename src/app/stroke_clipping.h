// Cutting a stroke with 64-bit ends down to the part that lies in a small rectangle.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/strokes.h"

namespace wirolit {

struct ClippedSegment {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

struct ClipRectangle {
    std::int64_t left = 0;
    std::int64_t top = 0;
    std::int64_t right = 0;  // inclusive
    std::int64_t bottom = 0;
};

// The part of the segment from `from` to `to` inside `rect`, from the end nearer `from` to the
// end nearer `to`; none when the segment misses the rectangle. The crossings with the edges are
// worked out from the exact ends, so a segment with ends near 2^63 keeps its true course.
std::optional<ClippedSegment> ClipSegment(Point from, Point to, const ClipRectangle& rect);

}  // namespace wirolit
