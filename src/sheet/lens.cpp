#include "sheet/lens.h"

#include <cmath>
#include <initializer_list>

namespace wirolit {

PlanePoint RadialLens::Distort(PlanePoint p) const {
    if (Straight()) return p;
    const double dx = (p.x - cx) / scale;
    const double dy = (p.y - cy) / scale;
    const double r2 = dx * dx + dy * dy;
    const double factor = 1 + r2 * (k1 + k2 * r2);
    return {cx + (p.x - cx) * factor, cy + (p.y - cy) * factor};
}

PlanePoint RadialLens::Undistort(PlanePoint seen) const {
    if (Straight()) return seen;
    const double dx = (seen.x - cx) / scale;
    const double dy = (seen.y - cy) / scale;
    const double rd = std::sqrt(dx * dx + dy * dy);
    if (rd == 0) return seen;
    // Solves u (1 + k1 u^2 + k2 u^4) = rd for the pin-hole radius u, from the division model's
    // guess, which is within a few per cent of it over any lens of this kind in use.
    const double rd2 = rd * rd;
    double u = rd / (1 + rd2 * (k1 + k2 * rd2));
    for (int step = 0; step < 8; ++step) {
        const double u2 = u * u;
        const double value = u * (1 + u2 * (k1 + k2 * u2)) - rd;
        const double slope = 1 + u2 * (3 * k1 + 5 * k2 * u2);
        const double next = u - value / slope;
        const bool settled = std::abs(next - u) <= 1e-15 * u;
        u = next;
        if (settled) break;
    }
    const double ratio = u / rd;
    return {cx + (seen.x - cx) * ratio, cy + (seen.y - cy) * ratio};
}

double RadialLens::Reach() const {
    // d/du of u (1 + k1 u^2 + k2 u^4) = 1 + 3 k1 u^2 + 5 k2 u^4, a quadratic in t = u^2: its
    // first positive root, if any, is where Distort turns back.
    const double a = 5 * k2, b = 3 * k1, c = 1;
    double t = INFINITY;
    if (a == 0) {
        if (b < 0) t = -c / b;
    } else {
        const double disc = b * b - 4 * a * c;
        if (disc >= 0) {
            const double s = std::sqrt(disc);
            for (const double root : {(-b - s) / (2 * a), (-b + s) / (2 * a)})
                if (root > 0 && root < t) t = root;
        }
    }
    return std::sqrt(t) * scale;
}

double RadialLens::SeenReach() const {
    const double reach = Reach();
    if (std::isinf(reach)) return reach;
    const double t = (reach / scale) * (reach / scale);
    return reach * (1 + t * (k1 + k2 * t));
}

RadialLens RadialLens::Rescaled(double otherScale) const {
    const double ratio2 = (otherScale / scale) * (otherScale / scale);
    return {cx, cy, otherScale, k1 * ratio2, k2 * ratio2 * ratio2};
}

RadialLens CentredLens(int width, int height, double scale, double k1, double k2) {
    return {(width - 1) / 2.0, (height - 1) / 2.0, scale, k1, k2};
}

}  // namespace wirolit
