// Mass properties of a detected body, taken as a flat plate of uniform areal density.
//
// Every black pixel of the mask is a uniform square of side `pixelSize` metres centred at
// (column, row); x grows to the right and y downwards. Angles follow the window's convention:
// degrees from the horizontal, positive descending to the right, so a line at angle a has the
// direction (cos a, sin a) in (x, y).
#pragma once

#include <array>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/extended.h"
#include "platform/run_sums.h"

namespace wirolit {

// The sums over every pixel of `mask` that reads black (0).
MaskSums SumMask(const Bitmap& mask);

struct PrincipalAxis {
    double angleDeg = 0;  // in (-90, 90]
    double momentKgm2 = 0;
};

struct MassProperties {
    std::int64_t pixels = 0;
    double pixelSizeM = 0;
    double areaM2 = 0;
    double massKg = 0;
    std::array<double, 2> centroidPx{};  // x, y
    std::array<double, 2> centroidM{};
    // About the lines through the centroid: xx the horizontal one, yy the vertical one, xy the
    // product of inertia (sum of m x y), polar the axis perpendicular to the plate. Each pixel
    // square's own moment (m l^2 / 12 about each in-plane axis through its centre) is included.
    double inertiaXX = 0;
    double inertiaYY = 0;
    double inertiaXY = 0;
    double inertiaPolar = 0;
    std::array<PrincipalAxis, 2> principal{};  // the smaller moment first
};

// The properties of a plate of the given mass whose pixels are `pixelSize` metres wide. Every
// value is worked out from the exact sums in extended precision and rounded once; a value past
// the double range raises EOverflow. Throws std::invalid_argument when `sums.count` is 0.
// When both principal moments are equal every line through the centroid is principal; the
// axes are then given at 0 and 90 degrees.
// The sums may weigh each pixel in 1 / pixelUnit (the shares of a body's edge): the area is then
// count / pixelUnit pixels and the centroid and moments those of the weighted pixels; `pixels` is
// count / pixelUnit rounded down, for the caller to set to the body's own pixels.
MassProperties ComputeMassProperties(const MaskSums& sums, double pixelSize, double mass,
                                     std::int64_t pixelUnit = 1);

// Area integrals of a plate over a plane in metres, x to the right and y down: its area and the
// integrals of x, y, x^2, y^2 and xy over it; `pixels` counts the picture pixels they came from.
struct AreaMoments {
    std::int64_t pixels = 0;
    Extended area = 0;
    Extended sumX = 0;
    Extended sumY = 0;
    Extended sumXX = 0;
    Extended sumYY = 0;
    Extended sumXY = 0;
};

// The properties of a plate of the given mass from its area integrals, in extended precision and
// rounded once, by the same rules as from the exact sums. The plane has no pixel grid of its own:
// `pixelSizeM` is the side of the mean pixel's square (the square root of area / pixels) and
// `centroidPx` is left at 0 for the caller, who knows where the plane lies in the picture.
// Throws std::invalid_argument when the area is not positive.
MassProperties ComputeMassProperties(const AreaMoments& moments, double mass);

// An axis as the command line names it: its kind, a point it passes through (picture pixels,
// fractions allowed) and, for the oblique kind, its angle in degrees.
struct AxisLine {
    enum class Kind { Perpendicular, Vertical, Horizontal, Oblique };
    Kind kind = Kind::Perpendicular;
    std::array<double, 2> throughPx{};
    double angleDeg = 0;
};

// The moment about `axis`, by the parallel-axis theorem from the centroid moments.
double MomentAbout(const MassProperties& properties, const AxisLine& axis);

// The full inertia tensor (kg m^2) of the plate as a solid of `thickness` metres, about its
// centre of mass, axes x (right), y (down) and z (into the picture, completing a right-handed
// frame with x and y). The off-diagonal entries are the negated products of inertia.
std::array<std::array<double, 3>, 3> PlateTensor(const MassProperties& properties,
                                                 double thickness);

}  // namespace wirolit
