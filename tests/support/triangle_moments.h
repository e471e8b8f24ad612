// The area integrals of a triangle from its vertices, the plainly correct reference that the
// sheet's tests build polygons' integrals from.
#pragma once

#include "sheet/plane_sums.h"

namespace wirolit::testing {

// Adds the area, first and second moments of the triangle abc (signed by its winding) to `m`.
inline void AddTriangle(AreaMoments& m, PlanePoint a, PlanePoint b, PlanePoint c) {
    const long double area = ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0L;
    m.area += area;
    m.sumX += area * (a.x + b.x + c.x) / 3;
    m.sumY += area * (a.y + b.y + c.y) / 3;
    m.sumXX += area * (a.x * a.x + b.x * b.x + c.x * c.x + a.x * b.x + b.x * c.x + c.x * a.x) / 6;
    m.sumYY += area * (a.y * a.y + b.y * b.y + c.y * c.y + a.y * b.y + b.y * c.y + c.y * a.y) / 6;
    m.sumXY += area *
               (2 * a.x * a.y + 2 * b.x * b.y + 2 * c.x * c.y + a.x * b.y + b.x * a.y + a.x * c.y +
                c.x * a.y + b.x * c.y + c.x * b.y) /
               12;
}

}  // namespace wirolit::testing
