#include "properties/upright_sums.h"

namespace wirolit {

namespace {

// The sum over the pixels of the form's values.
Int128 SumOf(const MaskSums& s, const AffineCoordinate& u) {
    return u.alongX * s.sumX + u.alongY * s.sumY + Int128{u.offset} * s.count;
}

// The sum over the pixels of the product of two forms' values.
Int128 SumOfProduct(const MaskSums& s, const AffineCoordinate& u, const AffineCoordinate& v) {
    const Int128 ux = u.alongX;
    const Int128 uy = u.alongY;
    const Int128 u0 = u.offset;
    const Int128 vx = v.alongX;
    const Int128 vy = v.alongY;
    const Int128 v0 = v.offset;
    return ux * vx * s.sumXX + (ux * vy + uy * vx) * s.sumXY + uy * vy * s.sumYY +
           (ux * v0 + u0 * vx) * s.sumX + (uy * v0 + u0 * vy) * s.sumY + u0 * v0 * s.count;
}

}  // namespace

MaskSums UprightSums(const MaskSums& stored, const PixelTurn& turn) {
    const auto [u, v] = turn.UprightForms();
    MaskSums upright;
    upright.count = stored.count;
    upright.sumX = SumOf(stored, u);
    upright.sumY = SumOf(stored, v);
    upright.sumXX = SumOfProduct(stored, u, u);
    upright.sumYY = SumOfProduct(stored, v, v);
    upright.sumXY = SumOfProduct(stored, u, v);
    return upright;
}

}  // namespace wirolit
