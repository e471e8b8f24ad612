/*
 * Derives the form y = slope * x + intercept, narrowing to double only as each result is stored.
 */
#include "axis/placement.h"

namespace wirolit {

double ObliqueSlope(Extended angleDegrees) {
    return StoreDouble(Tangent(Multiply(angleDegrees, kDegreesToRadians)));
}

double ObliqueIntercept(std::int32_t axisX, std::int32_t axisY, double slope) {
    return StoreDouble(Subtract(axisY, Multiply(axisX, slope)));
}

}  // namespace wirolit
