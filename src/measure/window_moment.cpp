/*
 * Computes the moment for a point given in the pixels of the fitted display picture, not of the
 * mask. The point is checked against the display size, turned into an axis placement, and passed
 * with the mask and its display scale to ComputeMoment; the result is returned both as a number
 * and as text.
 */
#include "measure/window_moment.h"

#include "axis/placement.h"
#include "imaging/display_fitting.h"
#include "inertia/moment.h"
#include "numbers/number_text.h"
#include "platform/errors.h"
#include "platform/progress.h"

namespace wirolit {

namespace {

// A window point that the picture shown does not have.
class PictureFault : public Exception {
  public:
    using Exception::Exception;
};

TAxisKind WindowKind(AxisLine::Kind kind) {
    switch (kind) {
        case AxisLine::Kind::Vertical:
            return akVertical;
        case AxisLine::Kind::Horizontal:
            return akHorizontal;
        case AxisLine::Kind::Oblique:
            return akOblique;
        case AxisLine::Kind::Perpendicular:
            // Leaves the switch for the return below it, which gives every path a value.
            break;
    }
    return akPerpendicular;
}

}  // namespace

WindowResult WindowMoment(const WindowPoint& window, AxisLine::Kind kind, const Bitmap& mask,
                          std::int32_t count, std::int32_t first, std::int32_t last,
                          const std::string& decimalMark, std::optional<int> helperThreads) {
    const std::int32_t shownWidth = DisplayWidth(mask.Width(), mask.Height());
    const auto [x, y] = window.point;
    // Valid points run from 0 to one less than the shown width and DisplayHeight.
    if (x < 0 || y < 0 || x >= shownWidth || y >= DisplayHeight) {
        throw PictureFault("the window point " + std::to_string(x) + "," + std::to_string(y) +
                           " lies outside the picture shown, " + std::to_string(shownWidth) +
                           " x " + std::to_string(DisplayHeight));
    }
    AxisPlacement axis;
    axis.kind = WindowKind(kind);
    axis.x = x;
    axis.y = y;
    // Only an oblique axis uses the angle; the slope comes first because the intercept is worked
    // out from it.
    if (axis.kind == akOblique) {
        axis.slope = ObliqueSlope(window.angle);
        axis.intercept = ObliqueIntercept(x, y, axis.slope);
    }
    NoProgress bar;
    WindowResult result;
    result.point = window.point;
    const double scale = DisplayScale(mask.Height());
    // This tests presence, not value: a given 0 is still passed on as the helper count.
    result.moment = helperThreads
                        ? ComputeMoment(&mask, count, first, last, window.mass,
                                        window.referenceLength, axis, scale, bar, *helperThreads)
                        : ComputeMoment(&mask, count, first, last, window.mass,
                                        window.referenceLength, axis, scale, bar);
    result.text = NumberToText(result.moment, decimalMark);
    return result;
}

}  // namespace wirolit
