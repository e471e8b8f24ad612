// What the core asks the window to draw: straight strokes with one pen, in display coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bitmap.h"

namespace wirolit {

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Point&) const = default;
};

// A move to `from` followed by a line to `to`.
struct Stroke {
    Point from;
    Point to;
    bool operator==(const Stroke&) const = default;
};

struct Pen {
    ColourValue colour = clBlack;
    int width = 1;
    bool operator==(const Pen&) const = default;
};

struct Drawing {
    Pen pen;
    std::vector<Stroke> strokes;
    bool operator==(const Drawing&) const = default;
};

}  // namespace wirolit
