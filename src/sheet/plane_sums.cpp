/*
 * Maps runs of picture pixels to polygons on the sheet and adds up their areas and their first and
 * second moments. SumMaskOnSheet takes a mask's black runs row by row; for each, PixelsOnSheet
 * builds the outline and AddOutline integrates over it. The sums keep the sign of the map's
 * winding, so a caller that adds runs or shares itself must call OrientPositive after the last one
 * and before reading them.
 */
#include "sheet/plane_sums.h"

#include "platform/black_runs.h"

namespace wirolit {

namespace {

// The divisor w is zero on the map's horizon, so the point must lie off it.
SheetVertex Map80(const Homography& h, Extended x, Extended y) {
    const auto& m = h.m;
    const Extended w = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / w, (m[3] * x + m[4] * y + m[5]) / w};
}

// The lens comes off first, as the homography holds only for straightened points.
SheetVertex ThroughLens(const SheetFit& fit, double x, double y) {
    const PlanePoint p = fit.lens.Undistort({x, y});
    return Map80(fit.pictureToSheet, p.x, p.y);
}

}  // namespace

void PixelsOnSheet(const SheetFit& fit, std::int32_t row, std::int64_t begin, std::int64_t end,
                   std::vector<SheetVertex>& outline) {
    outline.clear();
    const Extended top = row - 0.5L;
    const Extended bottom = row + 0.5L;
    const Extended left = begin - 0.5L;
    const Extended right = end - 0.5L;
    if (fit.lens.Straight()) {
        const Homography& h = fit.pictureToSheet;
        outline.assign({Map80(h, left, top), Map80(h, right, top), Map80(h, right, bottom),
                        Map80(h, left, bottom)});
        return;
    }
    // The chords' ends: the run's ends and the columns' boundaries k kLensChordPx - 0.5 between.
    const std::int64_t first = begin / kLensChordPx + 1;
    // Only boundaries strictly inside the run count, so no vertex doubles an end: [10, 40) gives k
    // = 1 and 2, at 15.5 and 31.5, while [16, 32) gives first = 2, last = 1 and none.
    const std::int64_t last = (end - 1) / kLensChordPx;
    const auto along = [&](double y, bool rightward) {
        const auto at = [&](std::int64_t k) {
            outline.push_back(ThroughLens(fit, static_cast<double>(k * kLensChordPx) - 0.5, y));
        };
        if (rightward) {
            outline.push_back(ThroughLens(fit, static_cast<double>(left), y));
            for (std::int64_t k = first; k <= last; ++k) at(k);
            outline.push_back(ThroughLens(fit, static_cast<double>(right), y));
        } else {
            outline.push_back(ThroughLens(fit, static_cast<double>(right), y));
            for (std::int64_t k = last; k >= first; --k) at(k);
            outline.push_back(ThroughLens(fit, static_cast<double>(left), y));
        }
    };
    along(static_cast<double>(top), true);
    // Going back from right to left closes the outline in the straight case's order; the same
    // direction twice would make it cross itself.
    along(static_cast<double>(bottom), false);
}

// The outline must not be empty, as its first vertex is read unchecked.
void AddOutline(AreaMoments& sums, std::span<const SheetVertex> q, Extended weight) {
    // The integrals are formed about the first vertex, where the cross products stay as small
    // as the polygon, and then moved to the origin.
    const Extended ox = q[0].x;
    const Extended oy = q[0].y;
    Extended a = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const std::size_t n = q.size();
    for (std::size_t i = 0; i < n; ++i) {
        const SheetVertex& p = q[i];
        const SheetVertex& next = q[(i + 1) % n];
        const Extended xi = p.x - ox, yi = p.y - oy, xj = next.x - ox, yj = next.y - oy;
        const Extended c = xi * yj - xj * yi;
        a += c;
        sx += (xi + xj) * c;
        sy += (yi + yj) * c;
        sxx += (xi * xi + xi * xj + xj * xj) * c;
        syy += (yi * yi + yi * yj + yj * yj) * c;
        sxy += (xi * yj + 2 * xi * yi + 2 * xj * yj + xj * yi) * c;
    }
    // Each c is twice a triangle's signed area, hence these divisors. A unit square from its
    // corner sums to a = 2, sx = 3, sxx = 4, sxy = 6, giving 1, 1/2, 1/3 and 1/4.
    a /= 2;
    sx /= 6;
    sy /= 6;
    sxx /= 12;
    syy /= 12;
    sxy /= 24;
    sums.area += weight * a;
    sums.sumX += weight * (sx + ox * a);
    sums.sumY += weight * (sy + oy * a);
    // Expands the integral of (u + ox)^2, so sx and a must already be divided.
    sums.sumXX += weight * (sxx + 2 * ox * sx + ox * ox * a);
    sums.sumYY += weight * (syy + 2 * oy * sy + oy * oy * a);
    sums.sumXY += weight * (sxy + ox * sy + oy * sx + ox * oy * a);
}

void AddRunOnSheet(AreaMoments& sums, const SheetFit& fit, std::int32_t row, std::int64_t begin,
                   std::int64_t end) {
    thread_local std::vector<SheetVertex> outline;
    PixelsOnSheet(fit, row, begin, end, outline);
    AddOutline(sums, outline);
    sums.pixels += end - begin;
}

// Leaves the pixel count alone, unlike AddRunOnSheet. From begin 10, shares 0, 256, 256, 128 add
// [11, 13) at weight 1 and [13, 14) at 1/2.
void AddSharesOnSheet(AreaMoments& sums, const SheetFit& fit, std::int32_t row, std::int64_t begin,
                      std::span<const std::uint16_t> shares) {
    thread_local std::vector<SheetVertex> outline;
    // Neighbours of one share are one run, mapped once.
    for (std::size_t i = 0; i < shares.size();) {
        std::size_t j = i + 1;
        while (j < shares.size() && shares[j] == shares[i]) ++j;
        if (shares[i] != 0) {
            PixelsOnSheet(fit, row, begin + static_cast<std::int64_t>(i),
                          begin + static_cast<std::int64_t>(j), outline);
            AddOutline(sums, outline, static_cast<Extended>(shares[i]) / kShareOne);
        }
        i = j;
    }
}

void OrientPositive(AreaMoments& sums) {
    // A mirroring map winds every quadrilateral the other way.
    if (sums.area < 0) {
        // All six integrals change sign together; the pixel count never carries one.
        sums.area = -sums.area;
        sums.sumX = -sums.sumX;
        sums.sumY = -sums.sumY;
        sums.sumXX = -sums.sumXX;
        sums.sumYY = -sums.sumYY;
        sums.sumXY = -sums.sumXY;
    }
}

AreaMoments SumMaskOnSheet(const Bitmap& mask, const SheetFit& fit) {
    AreaMoments sums;
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        ForEachBlackRun(mask, row, [&](std::int64_t begin, std::int64_t end) {
            AddRunOnSheet(sums, fit, row, begin, end);
        });
    }
    OrientPositive(sums);
    return sums;
}

MassProperties MeasureOnSheet(const Bitmap& mask, const SheetFit& fit, double mass) {
    MassProperties p = ComputeMassProperties(SumMaskOnSheet(mask, fit), mass);
    // Perspective does not keep centroids, so the sheet's centroid is mapped back, not averaged
    // from pixels.
    const PlanePoint seen = fit.ToPicture({p.centroidM[0], p.centroidM[1]});
    p.centroidPx = {seen.x, seen.y};
    return p;
}

}  // namespace wirolit
