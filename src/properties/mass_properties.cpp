#include "properties/mass_properties.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/black_runs.h"
#include "platform/cores.h"
#include "platform/extended.h"
#include "platform/helper_bands.h"
#include "platform/interruption.h"

namespace wirolit {

namespace {

// Rows narrower than this keep their own sums in 64 bits (see kNarrowRunEnd). A noisy mask has
// many short runs, and 64-bit arithmetic per run is several times quicker than 128-bit.
constexpr std::int64_t kNarrowRow = kNarrowRunEnd;

// Masks of at least two bands of this many pixels are summed on helper threads.
constexpr std::int64_t kPixelsPerBand = std::int64_t{1} << 22;
constexpr std::int64_t kMaxBands = 4;

// The sums over the runs of one narrow row, added to the whole mask's once the row is done.
struct RowSums {
    std::int64_t count = 0;
    std::int64_t sumC = 0;
    std::int64_t sumCC = 0;

    void AddRun(std::int64_t begin, std::int64_t end) {
        const RunColumns columns = NarrowRunColumns(begin, end);
        count += columns.count;
        sumC += columns.sumC;
        sumCC += columns.sumCC;
    }
    void AddTo(MaskSums& sums, std::int64_t row) const {
        sums.count += count;
        sums.sumX += sumC;
        sums.sumY += Int128{count} * row;
        sums.sumXX += sumCC;
        sums.sumYY += Int128{count} * row * row;
        sums.sumXY += Int128{sumC} * row;
    }
};

// The angle in degrees, brought into (-90, 90] by whole half turns.
Extended HalfTurnAngle(Extended degrees) {
    while (degrees <= -90) degrees += 180;
    while (degrees > 90) degrees -= 180;
    return degrees;
}

// The principal axes through the centroid from the moments about its horizontal and vertical
// lines and the product of inertia. The moment about the line at angle a through the centroid is
//   mean + (XX - YY) / 2 cos 2a - XY sin 2a = mean + R cos(2a - phi),
// largest at a = phi / 2 and smallest a quarter turn away, phi = atan2(sinTerm, cosTerm). When
// `isotropic` every line is principal and the axes are given at 0 and 90 degrees.
std::array<PrincipalAxis, 2> PrincipalAxes(Extended aboutHorizontal, Extended aboutVertical,
                                           Extended product, bool isotropic, Extended sinTerm,
                                           Extended cosTerm) {
    const Extended mean = Divide(Add(aboutHorizontal, aboutVertical), 2);
    const Extended halfDifference = Divide(Subtract(aboutHorizontal, aboutVertical), 2);
    const Extended radius =
        SquareRoot(Add(Multiply(halfDifference, halfDifference), Multiply(product, product)));
    // A product of zero with the larger moment about the vertical: the angle is 90 exactly,
    // which the arithmetic of pi / 2 gives only where long double is the x87's format.
    Extended largestAt = 90;
    if (!isotropic && !(sinTerm == 0 && cosTerm < 0)) {
        const Extended phi = std::atan2(sinTerm, cosTerm);
        largestAt = HalfTurnAngle(Divide(phi, 2 * kDegreesToRadians));
    }
    const Extended smallestAt = HalfTurnAngle(largestAt + 90);
    return {PrincipalAxis{StoreDouble(smallestAt), StoreDouble(Subtract(mean, radius))},
            PrincipalAxis{StoreDouble(largestAt), StoreDouble(Add(mean, radius))}};
}

Extended ToExtended(Int128 value) {
    return static_cast<Extended>(value);
}

}  // namespace

MaskSums SumMask(const Bitmap& mask) {
    const auto sumRows = [&mask](std::int32_t begin, std::int32_t end, MaskSums& sums) {
        for (std::int32_t row = begin; row < end; ++row) {
            if (mask.Width() < kNarrowRow) {
                RowSums rowSums;
                ForEachBlackRun(mask, row,
                                [&](std::int64_t b, std::int64_t e) { rowSums.AddRun(b, e); });
                rowSums.AddTo(sums, row);
            } else {
                ForEachBlackRun(mask, row,
                                [&](std::int64_t b, std::int64_t e) { AddRun(sums, row, b, e); });
            }
        }
    };
    // A large mask is summed in bands of rows at once; the sums are exact integers, so the
    // bands add up to the same totals in any order.
    const std::int64_t pixels = std::int64_t{mask.Width()} * mask.Height();
    const std::int64_t cores = UsableCores();
    const auto bands = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(pixels / kPixelsPerBand, 1, std::min(kMaxBands, cores)));
    std::vector<MaskSums> bandSums(static_cast<std::size_t>(bands));
    DoRowsInBands(0, mask.Height(), bands,
                  [&](std::int32_t band, std::int32_t begin, std::int32_t end) {
                      sumRows(begin, end, bandSums[static_cast<std::size_t>(band)]);
                  });
    CheckInterruption();
    MaskSums sums;
    for (const MaskSums& b : bandSums) sums += b;
    return sums;
}

MassProperties ComputeMassProperties(const MaskSums& sums, double pixelSize, double mass,
                                     std::int64_t pixelUnit) {
    if (sums.count <= 0) throw std::invalid_argument("a body of no pixels has no mass properties");
    const Int128 n = sums.count;
    // n^2 times the central second moments, in pixels: exact integers.
    const Int128 centralXX = n * sums.sumXX - sums.sumX * sums.sumX;
    const Int128 centralYY = n * sums.sumYY - sums.sumY * sums.sumY;
    const Int128 centralXY = n * sums.sumXY - sums.sumX * sums.sumY;

    const Extended count = ToExtended(n);
    const Extended size = pixelSize;
    const Extended area =
        Multiply(Multiply(Divide(count, static_cast<Extended>(pixelUnit)), size), size);
    // Mass times pixel area, per pixel^2 of central moment: m l^2 / n^2.
    const Extended unit = Divide(Multiply(Multiply(Extended{mass}, size), size), count * count);
    const Extended ownMoment = Divide(Multiply(Multiply(Extended{mass}, size), size), 12);

    const Extended aboutHorizontal = Add(Multiply(unit, ToExtended(centralYY)), ownMoment);
    const Extended aboutVertical = Add(Multiply(unit, ToExtended(centralXX)), ownMoment);
    const Extended product = Multiply(unit, ToExtended(centralXY));

    MassProperties p;
    p.pixels = sums.count / pixelUnit;
    p.pixelSizeM = pixelSize;
    p.areaM2 = StoreDouble(area);
    p.massKg = mass;
    const Extended cx = Divide(ToExtended(sums.sumX), count);
    const Extended cy = Divide(ToExtended(sums.sumY), count);
    p.centroidPx = {StoreDouble(cx), StoreDouble(cy)};
    p.centroidM = {StoreDouble(Multiply(cx, size)), StoreDouble(Multiply(cy, size))};
    p.inertiaXX = StoreDouble(aboutHorizontal);
    p.inertiaYY = StoreDouble(aboutVertical);
    p.inertiaXY = StoreDouble(product);
    p.inertiaPolar = StoreDouble(Add(aboutHorizontal, aboutVertical));

    // The angle comes from the exact integers, so a body whose moments are equal is recognised
    // exactly.
    p.principal = PrincipalAxes(
        aboutHorizontal, aboutVertical, product, centralXY == 0 && centralXX == centralYY,
        -2 * ToExtended(centralXY), ToExtended(centralYY) - ToExtended(centralXX));
    return p;
}

MassProperties ComputeMassProperties(const AreaMoments& m, double mass) {
    if (!(m.area > 0)) throw std::invalid_argument("a body of no area has no mass properties");
    // Central second moments of the area: the integrals about the centroid.
    const Extended centralXX = Subtract(m.sumXX, Divide(Multiply(m.sumX, m.sumX), m.area));
    const Extended centralYY = Subtract(m.sumYY, Divide(Multiply(m.sumY, m.sumY), m.area));
    const Extended centralXY = Subtract(m.sumXY, Divide(Multiply(m.sumX, m.sumY), m.area));
    const Extended density = Divide(Extended{mass}, m.area);
    const Extended aboutHorizontal = Multiply(density, centralYY);
    const Extended aboutVertical = Multiply(density, centralXX);
    const Extended product = Multiply(density, centralXY);

    MassProperties p;
    p.pixels = m.pixels;
    p.pixelSizeM =
        m.pixels > 0 ? StoreDouble(SquareRoot(Divide(m.area, static_cast<Extended>(m.pixels)))) : 0;
    p.areaM2 = StoreDouble(m.area);
    p.massKg = mass;
    p.centroidM = {StoreDouble(Divide(m.sumX, m.area)), StoreDouble(Divide(m.sumY, m.area))};
    p.inertiaXX = StoreDouble(aboutHorizontal);
    p.inertiaYY = StoreDouble(aboutVertical);
    p.inertiaXY = StoreDouble(product);
    p.inertiaPolar = StoreDouble(Add(aboutHorizontal, aboutVertical));
    p.principal = PrincipalAxes(aboutHorizontal, aboutVertical, product,
                                centralXY == 0 && centralXX == centralYY, -2 * centralXY,
                                Subtract(centralYY, centralXX));
    return p;
}

double MomentAbout(const MassProperties& p, const AxisLine& axis) {
    const Extended size = p.pixelSizeM;
    // The axis point relative to the centroid, in metres.
    const Extended dx = Multiply(Subtract(axis.throughPx[0], p.centroidPx[0]), size);
    const Extended dy = Multiply(Subtract(axis.throughPx[1], p.centroidPx[1]), size);
    const Extended mass = p.massKg;
    switch (axis.kind) {
        case AxisLine::Kind::Perpendicular:
            return StoreDouble(
                Add(p.inertiaPolar, Multiply(mass, Add(Multiply(dx, dx), Multiply(dy, dy)))));
        case AxisLine::Kind::Vertical:
            return StoreDouble(Add(p.inertiaYY, Multiply(mass, Multiply(dx, dx))));
        case AxisLine::Kind::Horizontal:
            return StoreDouble(Add(p.inertiaXX, Multiply(mass, Multiply(dy, dy))));
        case AxisLine::Kind::Oblique:
            break;
    }
    const Extended a = Multiply(Extended{axis.angleDeg}, kDegreesToRadians);
    const Extended c = std::cos(a);
    const Extended s = std::sin(a);
    const Extended aboutCentroid =
        Subtract(Add(Multiply(Multiply(c, c), p.inertiaXX), Multiply(Multiply(s, s), p.inertiaYY)),
                 Multiply(Multiply(2 * s, c), p.inertiaXY));
    // Distance of the centroid from the line, along the line's normal (-sin a, cos a).
    const Extended distance = Add(Multiply(-s, dx), Multiply(c, dy));
    return StoreDouble(Add(aboutCentroid, Multiply(mass, Multiply(distance, distance))));
}

std::array<std::array<double, 3>, 3> PlateTensor(const MassProperties& p, double thickness) {
    const Extended t = thickness;
    const Extended throughThickness = Divide(Multiply(Multiply(Extended{p.massKg}, t), t), 12);
    const double xx = StoreDouble(Add(p.inertiaXX, throughThickness));
    const double yy = StoreDouble(Add(p.inertiaYY, throughThickness));
    const double xy = -p.inertiaXY;
    return {{{xx, xy, 0.0}, {xy, yy, 0.0}, {0.0, 0.0, p.inertiaPolar}}};
}

}  // namespace wirolit
