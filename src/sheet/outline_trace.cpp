#include "sheet/outline_trace.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wirolit {

namespace {

// The profile across the stroke is sampled every half pixel.
constexpr double kProfileStepPx = 0.5;
// The corners' strokes, and the markers' quiet zones beyond them, are kept clear of by this.
constexpr double kCornerClearanceM = 0.004;
// The darkest sample must be this share darker than the paper at the profile's ends.
constexpr double kLeastContrast = 0.15;

double Bilinear(const GrayPicture& gray, double x, double y) {
    const auto x0 = static_cast<std::int32_t>(std::floor(x));
    const auto y0 = static_cast<std::int32_t>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    const std::uint8_t* top = gray.Row(y0);
    const std::uint8_t* bottom = gray.Row(y0 + 1);
    return (1 - fy) * ((1 - fx) * top[x0] + fx * top[x0 + 1]) +
           fy * ((1 - fx) * bottom[x0] + fx * bottom[x0 + 1]);
}

// The offset along `normal` from `p` where the profile's darkness centres, or NaN.
double StrokeCentre(const GrayPicture& gray, PlanePoint p, PlanePoint normal, double reach) {
    const int half = static_cast<int>(std::ceil(reach / kProfileStepPx));
    // The profile's ends, its farthest samples: every sample between lies inside with them.
    const double end = half * kProfileStepPx;
    const double ex = p.x + normal.x * end, ey = p.y + normal.y * end;
    const double sx = p.x - normal.x * end, sy = p.y - normal.y * end;
    const auto inside = [&](double x, double y) {
        return x >= 0 && y >= 0 && x < gray.width - 1 && y < gray.height - 1;
    };
    if (!inside(ex, ey) || !inside(sx, sy)) return NAN;
    std::array<double, 256> values{};
    const int count = 2 * half + 1;
    if (count > static_cast<int>(values.size())) return NAN;
    for (int i = 0; i < count; ++i) {
        const double t = (i - half) * kProfileStepPx;
        values[static_cast<std::size_t>(i)] =
            Bilinear(gray, p.x + normal.x * t, p.y + normal.y * t);
    }
    // The paper's level: the lighter of the profile's two ends.
    const double paper = std::max(values[0], values[static_cast<std::size_t>(count - 1)]);
    const double darkest = *std::min_element(values.begin(), values.begin() + count);
    const double depth = paper - darkest;
    if (!(depth > kLeastContrast * paper)) return NAN;
    // Darkness beyond a fifth of the depth, so that the paper's noise on either side adds
    // nothing.
    double weight = 0, moment = 0;
    for (int i = 0; i < count; ++i) {
        const double d = paper - values[static_cast<std::size_t>(i)] - 0.2 * depth;
        if (d <= 0) continue;
        weight += d;
        moment += d * (i - half) * kProfileStepPx;
    }
    return moment / weight;
}

}  // namespace

std::vector<OutlinePoint> TraceOutline(const GrayPicture& gray, const SheetFit& fit,
                                       const SheetLayout& layout, double searchPx, int stridePx) {
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    const double reach = searchPx + layout.outlineWidthMm / 1000 / fit.pixelSizeMinM;
    std::vector<OutlinePoint> points;
    for (std::size_t k = 0; k < 4; ++k) {
        const PlanePoint a = area[k];
        const PlanePoint b = area[(k + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const PlanePoint along{(b.x - a.x) / length, (b.y - a.y) / length};
        const PlanePoint across{-along.y, along.x};
        const PlanePoint from = fit.ToPicture(a);
        const PlanePoint to = fit.ToPicture(b);
        // A pixel apart, or fewer where a fit far off the picture sees the side longer than
        // the picture's whole border.
        const double seen = std::hypot(to.x - from.x, to.y - from.y);
        const double most = 2.0 * (gray.width + gray.height);
        const int steps = std::isfinite(seen) ? static_cast<int>(std::min(seen, most)) : 0;
        for (int s = 0; s <= steps; s += stridePx) {
            const double t = length * s / std::max(steps, 1);
            if (t < kCornerClearanceM || t > length - kCornerClearanceM) continue;
            const PlanePoint onSheet{a.x + along.x * t, a.y + along.y * t};
            const PlanePoint p = fit.ToPicture(onSheet);
            const PlanePoint q =
                fit.ToPicture({onSheet.x + across.x * 0.001, onSheet.y + across.y * 0.001});
            const double n = std::hypot(q.x - p.x, q.y - p.y);
            if (!(n > 0)) continue;
            const PlanePoint normal{(q.x - p.x) / n, (q.y - p.y) / n};
            const double offset = StrokeCentre(gray, p, normal, reach);
            if (std::isnan(offset)) continue;
            points.push_back(
                {static_cast<OutlineSide>(k), {p.x + normal.x * offset, p.y + normal.y * offset}});
        }
    }
    return points;
}

}  // namespace wirolit
