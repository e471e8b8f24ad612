#include "sheet/plane_sums.h"

#include <array>

#include "platform/black_runs.h"

namespace wirolit {

namespace {

struct Point80 {
    Extended x = 0;
    Extended y = 0;
};

Point80 Map80(const Homography& h, Extended x, Extended y) {
    const auto& m = h.m;
    const Extended w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// Adds `share` times the integrals over the polygon `q` (in order, either winding: the sign of
// the area follows it). They are formed about the first vertex, where the cross products stay as
// small as the polygon, and then moved to the origin.
void AddQuadrilateral(AreaMoments& sums, const std::array<Point80, 4>& q, Extended share = 1) {
    const Extended ox = q[0].x;
    const Extended oy = q[0].y;
    Extended a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const Point80& p = q[i];
        const Point80& n = q[(i + 1) % 4];
        const Extended xi = p.x - ox, yi = p.y - oy, xj = n.x - ox, yj = n.y - oy;
        const Extended c = xi * yj - xj * yi;
        a += c;
        sx += (xi + xj) * c;
        sy += (yi + yj) * c;
        sxx += (xi * xi + xi * xj + xj * xj) * c;
        syy += (yi * yi + yi * yj + yj * yj) * c;
        sxy += (xi * yj + 2 * xi * yi + 2 * xj * yj + xj * yi) * c;
    }
    a = a / 2 * share;
    sx = sx / 6 * share;
    sy = sy / 6 * share;
    sxx = sxx / 12 * share;
    syy = syy / 12 * share;
    sxy = sxy / 24 * share;
    sums.area += a;
    sums.sumX += sx + ox * a;
    sums.sumY += sy + oy * a;
    sums.sumXX += sxx + 2 * ox * sx + ox * ox * a;
    sums.sumYY += syy + 2 * oy * sy + oy * oy * a;
    sums.sumXY += sxy + ox * sy + oy * sx + ox * oy * a;
}

}  // namespace

void AddRunOnSheet(AreaMoments& sums, const Homography& pictureToSheet, std::int32_t row,
                   std::int64_t begin, std::int64_t end) {
    const Extended top = row - 0.5L;
    const Extended bottom = row + 0.5L;
    const Extended left = begin - 0.5L;
    const Extended right = end - 0.5L;
    AddQuadrilateral(sums,
                     {Map80(pictureToSheet, left, top), Map80(pictureToSheet, right, top),
                      Map80(pictureToSheet, right, bottom), Map80(pictureToSheet, left, bottom)});
    sums.pixels += end - begin;
}

void AddSharesOnSheet(AreaMoments& sums, const Homography& pictureToSheet, std::int32_t row,
                      std::int64_t begin, std::span<const std::uint16_t> shares) {
    const Extended top = row - 0.5L;
    const Extended bottom = row + 0.5L;
    const auto corners = [&](std::size_t i) {
        const Extended x = static_cast<Extended>(begin + static_cast<std::int64_t>(i)) - 0.5L;
        return std::array<Point80, 2>{Map80(pictureToSheet, x, top),
                                      Map80(pictureToSheet, x, bottom)};
    };
    // Neighbours of one share are one quadrilateral, its corners mapped once.
    std::array<Point80, 2> left = corners(0);
    for (std::size_t i = 0; i < shares.size();) {
        std::size_t j = i + 1;
        while (j < shares.size() && shares[j] == shares[i]) ++j;
        const std::array<Point80, 2> right = corners(j);
        if (shares[i] != 0) {
            AddQuadrilateral(sums, {left[0], right[0], right[1], left[1]},
                             static_cast<Extended>(shares[i]) / kShareOne);
        }
        left = right;
        i = j;
    }
}

void OrientPositive(AreaMoments& sums) {
    // A mirroring map winds every quadrilateral the other way.
    if (sums.area < 0) {
        sums.area = -sums.area;
        sums.sumX = -sums.sumX;
        sums.sumY = -sums.sumY;
        sums.sumXX = -sums.sumXX;
        sums.sumYY = -sums.sumYY;
        sums.sumXY = -sums.sumXY;
    }
}

AreaMoments SumMaskOnSheet(const Bitmap& mask, const Homography& pictureToSheet) {
    AreaMoments sums;
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        ForEachBlackRun(mask, row, [&](std::int64_t begin, std::int64_t end) {
            AddRunOnSheet(sums, pictureToSheet, row, begin, end);
        });
    }
    OrientPositive(sums);
    return sums;
}

MassProperties MeasureOnSheet(const Bitmap& mask, const SheetFit& fit, double mass) {
    MassProperties p = ComputeMassProperties(SumMaskOnSheet(mask, fit.pictureToSheet), mass);
    const PlanePoint seen = fit.sheetToPicture.Map({p.centroidM[0], p.centroidM[1]});
    p.centroidPx = {seen.x, seen.y};
    return p;
}

}  // namespace wirolit
