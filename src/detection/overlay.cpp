#include "detection/overlay.h"

#include "platform/extended.h"

namespace wirolit {

namespace {

std::int64_t DisplayRow(std::int32_t row, double displayScale) {
    return Round(Multiply(row, displayScale));
}

}  // namespace

Drawing DetectionRowLines(std::int32_t firstObjectRow, std::int32_t lastObjectRow,
                          double displayScale, std::int32_t viewWidth) {
    const std::int64_t y1 = DisplayRow(firstObjectRow, displayScale);
    const std::int64_t y2 = DisplayRow(lastObjectRow, displayScale);
    // Each line ends one column past the last one shown, so it spans the whole view whether or
    // not the painter draws a line's end point.
    return Drawing{Pen{clRed, 2},
                   {Stroke{{0, y1}, {viewWidth, y1}}, Stroke{{0, y2}, {viewWidth, y2}}}};
}

}  // namespace wirolit
