#include "sheet/edge_fall.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace wirolit {

namespace {

// Steps of the integrals across the band: finer than a hundredth of a pixel's width of fall.
constexpr int kSteps = 512;

// The paper's side of the fall at x, 1 - Phi(x / s).
double Beyond(double x, double s) {
    return 0.5 * std::erfc(x / (s * std::numbers::sqrt2));
}

// The integral of `f` over [from, to], by Simpson's rule.
template <typename F>
double Integral(double from, double to, const F& f) {
    const double h = (to - from) / kSteps;
    double sum = f(from) + f(to);
    for (int i = 1; i < kSteps; ++i) sum += (i % 2 ? 4 : 2) * f(from + i * h);
    return sum * h / 3;
}

// The sum of f (1 - f) across the band, for a blur of spread s.
double Width(double s, double inside, double outside) {
    return Integral(-inside, outside, [s](double x) {
        const double f = Beyond(x, s);
        return f * (1 - f);
    });
}

}  // namespace

EdgeFall FallWithin(double width, double inside, double outside) {
    EdgeFall fall;
    if (!(width > 0) || !(inside + outside > 0)) return fall;
    // The width grows with the spread toward a quarter of the band: bisect on it.
    double low = 0, high = inside + outside;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (Width(mid, inside, outside) < width ? low : high) = mid;
    }
    fall.spread = (low + high) / 2;
    // Each side's shares off the body's own, x (f - [x < 0]), twice their sum: s^2 unbounded.
    const double s = fall.spread;
    fall.variance = 2 * (Integral(0, outside, [s](double x) { return x * Beyond(x, s); }) +
                         Integral(-inside, 0, [s](double x) { return -x * Beyond(-x, s); }));
    return fall;
}

}  // namespace wirolit
