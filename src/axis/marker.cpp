/*
 * Works out the strokes that mark an axis and paints nothing itself. The oblique ends go through
 * extended arithmetic and Round before they become a stroke, and a zero slope returns a Drawing
 * without strokes.
 */
#include "axis/marker.h"

#include "platform/extended.h"

namespace wirolit {

namespace {

constexpr std::int64_t kCrossArm = 10;

}  // namespace

Drawing AxisMarker(TAxisKind kind, std::int32_t x, std::int32_t y, double slope,
                   std::int32_t viewWidth, std::int32_t viewHeight) {
    Drawing drawing;
    drawing.pen = Pen{clLime, 2};
    // Widened to 64 bits, so that adding or subtracting the arm length cannot overflow near the
    // 32-bit limits.
    const std::int64_t px = x;
    const std::int64_t py = y;
    switch (kind) {
        case akPerpendicular:
            drawing.strokes = {{{px - kCrossArm, py}, {px + kCrossArm, py}},
                               {{px, py - kCrossArm}, {px, py + kCrossArm}}};
            break;
        case akVertical:
            drawing.strokes = {{{px, 0}, {px, viewHeight}}};
            break;
        case akHorizontal:
            drawing.strokes = {{{0, py}, {viewWidth, py}}};
            break;
        case akOblique: {
            // Both line ends are rounded before anything is drawn: a line end that cannot be
            // rounded leaves no stroke at all, as a move alone draws nothing.
            const Extended k = slope;
            if (slope > 0) {
                const std::int64_t x0 = Round(Divide(Subtract(Multiply(px, k), py), k));
                const std::int64_t yW = Round(Add(Multiply(std::int64_t{viewWidth} - px, k), py));
                drawing.strokes = {{{x0, 0}, {viewWidth, yW}}};
            } else if (slope < 0) {
                // The line meets the top edge at x0 and the left edge at y0: with slope -1 through
                // (30, 20), x0 = (-30 - 20) / -1 = 50 and y0 = 30 + 20 = 50.
                const std::int64_t x0 = Round(Divide(Subtract(Multiply(px, k), py), k));
                const std::int64_t y0 = Round(Add(Multiply(-k, px), py));
                drawing.strokes = {{{x0, 0}, {0, y0}}};
            }
            break;
        }
    }
    return drawing;
}

}  // namespace wirolit
