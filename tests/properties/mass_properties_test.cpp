/*
 * Checks the path from a black and white mask to the mass properties of a flat body. SumMask adds
 * up exact integer moments of the black pixels, ComputeMassProperties scales them by pixel size
 * and mass into area, centroid, inertia and principal axes, and MomentAbout and PlateTensor derive
 * further values from that result. Small shapes are compared with textbook formulas, irregular
 * ones with a direct sum over the pixels. Each black pixel counts as a uniform square, not as a
 * point, and y grows downwards, so a positive angle descends to the right.
 */
#include "properties/mass_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace wirolit;

namespace {

using Pixels = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Starts from white and blackens the listed pixels, in the given format. A position outside the
// picture is dropped without notice, because SetPixel ignores it.
Bitmap MaskOf(const Pixels& black, std::int32_t width, std::int32_t height,
              PixelFormat format = PixelFormat::Mask1) {
    Bitmap mask = Bitmap::White(width, height, format);
    for (const auto& [x, y] : black) mask.SetPixel(x, y, 0);
    return mask;
}

// The canvas is 40 x 30, so callers must keep to columns 0..39 and rows 0..29 or pixels go missing
// from the sums.
MassProperties Properties(const Pixels& black, double pixelSize, double mass) {
    return ComputeMassProperties(SumMask(MaskOf(black, 40, 30)), pixelSize, mass);
}

void ExpectNear(double actual, double expected) {
    // The tolerance is relative for values above 1 and a flat 1e-13 below that, so an expected
    // value near zero does not demand an impossible match.
    EXPECT_NEAR(actual, expected, 1e-13 * std::max(1.0, std::abs(expected)));
}

}  // namespace

TEST(MassProperties, SinglePixelIsASquareOfItsOwn) {
    const MassProperties p = Properties({{3, 2}}, 0.5, 2.0);
    EXPECT_EQ(p.pixels, 1);
    EXPECT_EQ(p.areaM2, 0.25);
    EXPECT_EQ(p.centroidPx, (std::array<double, 2>{3, 2}));
    // Pixel centres lie on whole coordinates, so column 3 at 0.5 m per pixel is at 1.5 m, with no
    // half pixel added.
    EXPECT_EQ(p.centroidM, (std::array<double, 2>{1.5, 1.0}));
    // A square of side a has m a^2 / 12 about a line through its centre in the plane, here with
    // a^2 = 0.25, and twice that about the perpendicular.
    ExpectNear(p.inertiaXX, 2.0 * 0.25 / 12);
    ExpectNear(p.inertiaYY, 2.0 * 0.25 / 12);
    EXPECT_EQ(p.inertiaXY, 0.0);
    ExpectNear(p.inertiaPolar, 2.0 * 0.25 / 6);
    // Every line through the centre is principal: given at 0 and 90 degrees.
    EXPECT_EQ(p.principal[0].angleDeg, 0.0);
    EXPECT_EQ(p.principal[1].angleDeg, 90.0);
    ExpectNear(p.principal[0].momentKgm2, p.inertiaXX);
    ExpectNear(p.principal[1].momentKgm2, p.inertiaXX);
}

TEST(MassProperties, BarOfTwoPixelsIsATwoByOneRectangle) {
    const MassProperties p = Properties({{1, 1}, {2, 1}}, 1.0, 1.0);
    EXPECT_EQ(p.centroidPx, (std::array<double, 2>{1.5, 1}));
    ExpectNear(p.inertiaXX, 1.0 / 12);  // m h^2 / 12 with h = 1
    ExpectNear(p.inertiaYY, 1.0 / 3);   // m w^2 / 12 with w = 2
    ExpectNear(p.inertiaPolar, 5.0 / 12);
    EXPECT_EQ(p.principal[0].angleDeg, 0.0);
    EXPECT_EQ(p.principal[1].angleDeg, 90.0);
    ExpectNear(p.principal[0].momentKgm2, 1.0 / 12);
    ExpectNear(p.principal[1].momentKgm2, 1.0 / 3);
}

TEST(MassProperties, LShapeHasItsProductOfInertiaAndDiagonalPrincipalAxes) {
    // (0,0) above (0,1), (1,1) to its right: the mass lies along the line descending to the right.
    const MassProperties p = Properties({{0, 0}, {0, 1}, {1, 1}}, 1.0, 3.0);
    // With 1 kg per pixel the squared row distances sum to 4/9 + 1/9 + 1/9 = 2/3, and the squares'
    // own 3/12 brings inertiaXX to 11/12. The products sum to 2/9 - 1/9 + 2/9 = 1/3, to which a
    // square adds nothing of its own. The principal moments are then 11/12 - 1/3 = 7/12 and 11/12
    // + 1/3 = 5/4, the smaller one first.
    ExpectNear(p.centroidPx[0], 1.0 / 3);
    ExpectNear(p.centroidPx[1], 2.0 / 3);
    ExpectNear(p.inertiaXX, 11.0 / 12);
    ExpectNear(p.inertiaYY, 11.0 / 12);
    ExpectNear(p.inertiaXY, 1.0 / 3);
    EXPECT_EQ(p.principal[0].angleDeg, 45.0);
    EXPECT_EQ(p.principal[1].angleDeg, -45.0);
    ExpectNear(p.principal[0].momentKgm2, 7.0 / 12);
    ExpectNear(p.principal[1].momentKgm2, 5.0 / 4);
}

TEST(MassProperties, DiagonalBandHasItsLeastMomentAlongTheBand) {
    // A band two pixels wide, mirror-symmetric about the line x = y, rising to the right when
    // drawn the other way round.
    Pixels falling;
    Pixels rising;
    for (std::int32_t i = 1; i < 20; ++i) {
        for (const auto& [x, y] : Pixels{{i, i}, {i + 1, i}, {i, i + 1}}) {
            falling.emplace_back(x, y);
            // Mirroring the rows keeps them within 5..24, inside the canvas. It changes the sign
            // of the product of inertia, so the axis flips from 45 to -45 degrees while the
            // moments stay the same.
            rising.emplace_back(x, 25 - y);
        }
    }
    const MassProperties down = Properties(falling, 0.01, 1.0);
    const MassProperties up = Properties(rising, 0.01, 1.0);
    EXPECT_EQ(down.principal[0].angleDeg, 45.0);
    EXPECT_EQ(up.principal[0].angleDeg, -45.0);
    EXPECT_LT(down.principal[0].momentKgm2, down.principal[1].momentKgm2);
    ExpectNear(up.principal[0].momentKgm2, down.principal[0].momentKgm2);
}

TEST(MassProperties, PrincipalMomentsAreTheExtremesOverAllAngles) {
    // A skewed, lopsided body with no symmetry.
    Pixels black;
    for (std::int32_t y = 2; y < 12; ++y)
        for (std::int32_t x = y / 2; x < y / 2 + 3 + y % 4; ++x) black.emplace_back(x, y);
    // A single pixel far from the rest pulls the centroid and the axes away from any simple angle.
    black.emplace_back(30, 3);
    const MassProperties p = Properties(black, 0.002, 0.7);
    auto about = [&](double angle) {
        // The line passes through the centroid, since the principal moments hold for that point;
        // elsewhere the parallel shift would be added.
        return MomentAbout(p, {AxisLine::Kind::Oblique, p.centroidPx, angle});
    };
    for (const PrincipalAxis& axis : p.principal) {
        // Angles are kept above -90 and up to 90, so that a line has one angle and not two.
        EXPECT_GT(axis.angleDeg, -90.0);
        EXPECT_LE(axis.angleDeg, 90.0);
        ExpectNear(about(axis.angleDeg), axis.momentKgm2);
    }
    // The sweep covers half a turn in quarter degrees, which takes in each direction of a line.
    // The small factor allows for rounding near the extremes, where the curve is flat.
    for (double angle = -90; angle <= 90; angle += 0.25) {
        EXPECT_GE(about(angle), p.principal[0].momentKgm2 * (1 - 1e-14));
        EXPECT_LE(about(angle), p.principal[1].momentKgm2 * (1 + 1e-14));
    }
    EXPECT_NEAR(std::abs(p.principal[1].angleDeg - p.principal[0].angleDeg), 90.0, 1e-9);
}

TEST(MassProperties, MomentAboutAnyAxisEqualsTheDirectSum) {
    // A fixed seed gives the same body on every run, so a failure can be repeated.
    std::mt19937 random(7);
    Pixels black;
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            if (random() % 3 == 0) black.emplace_back(x, y);
    const double size = 0.003;
    const double mass = 1.7;
    const MassProperties p = Properties(black, size, mass);
    // The mass is shared equally among the black pixels.
    const long double m = static_cast<long double>(mass) / black.size();
    // A pixel's own moment per unit of mass about a line through its centre. For a square it is
    // the same at every angle in the plane, so the oblique case uses it unchanged, and the
    // perpendicular axis counts it twice.
    const long double own = static_cast<long double>(size) * size / 12;

    struct Case {
        AxisLine::Kind kind;
        std::array<double, 2> through;
        double angle;
    };
    // The axes go through points given in pixels, some between pixel centres and one at column -5,
    // outside the mask.
    for (const Case& c : {Case{AxisLine::Kind::Perpendicular, {3.5, 27.25}, 0},
                          Case{AxisLine::Kind::Vertical, {-5, 0}, 0},
                          Case{AxisLine::Kind::Horizontal, {0, 12.5}, 0},
                          Case{AxisLine::Kind::Oblique, {10, 4}, 30},
                          Case{AxisLine::Kind::Oblique, {39, 29}, -72.5}}) {
        const long double a = c.angle * 3.14159265358979323846264L / 180;
        long double direct = 0;
        for (const auto& [x, y] : black) {
            const long double dx = (x - c.through[0]) * static_cast<long double>(size);
            const long double dy = (y - c.through[1]) * static_cast<long double>(size);
            switch (c.kind) {
                case AxisLine::Kind::Perpendicular:
                    direct += m * (dx * dx + dy * dy + 2 * own);
                    break;
                case AxisLine::Kind::Vertical:
                    direct += m * (dx * dx + own);
                    break;
                case AxisLine::Kind::Horizontal:
                    direct += m * (dy * dy + own);
                    break;
                case AxisLine::Kind::Oblique: {
                    // The line runs along (cos a, sin a), so the distance from it is the part of
                    // (dx, dy) along the normal (-sin a, cos a).
                    const long double d = -std::sin(a) * dx + std::cos(a) * dy;
                    direct += m * (d * d + own);
                    break;
                }
            }
        }
        EXPECT_NEAR(MomentAbout(p, {c.kind, c.through, c.angle}), static_cast<double>(direct),
                    1e-12 * static_cast<double>(direct));
    }
}

TEST(MassProperties, SumsAreTheSameWhateverTheMaskStorage) {
    std::mt19937 random(11);
    Pixels black;
    // Rows of 150 columns: words of 64 bits, a part-filled last word, runs across words.
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 150; ++x)
            if (y % 5 == 0 ? x > 60 : random() % 2 == 0) black.emplace_back(x, y);
    const MaskSums bits = SumMask(MaskOf(black, 150, 30));
    // The same pixels in a format with three bytes each must give identical sums, so the result
    // does not hang on the packed bits.
    const MaskSums pixels = SumMask(MaskOf(black, 150, 30, PixelFormat::Rgb24));
    MaskSums direct;
    for (const auto& [x, y] : black) {
        ++direct.count;
        direct.sumX += x;
        direct.sumY += y;
        direct.sumXX += x * x;
        direct.sumYY += y * y;
        direct.sumXY += x * y;
    }
    for (const MaskSums& s : {bits, pixels}) {
        EXPECT_EQ(s.count, direct.count);
        EXPECT_TRUE(s.sumX == direct.sumX && s.sumY == direct.sumY && s.sumXX == direct.sumXX &&
                    s.sumYY == direct.sumYY && s.sumXY == direct.sumXY);
    }
}

// A large mask is summed in bands of rows on several threads, and a row of a million pixels or
// more in 128 bits: both give the sums that pixel-by-pixel adding gives.
TEST(MassProperties, LargeMasksAndWideRowsSumExactly) {
    std::mt19937 random(5);
    // The first size has 8.6 million pixels in many rows, the second has rows of 1048579 columns
    // but only three of them.
    for (const auto& [width, height] : {std::pair{4100, 2100}, std::pair{(1 << 20) + 3, 3}}) {
        Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
        MaskSums direct;
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                // Runs of every length, up to the whole row at the right end.
                if (random() % 3 != 0 && !(x > width - 1000 && y == 1)) continue;
                mask.SetPixel(x, y, 0);
                ++direct.count;
                direct.sumX += x;
                direct.sumY += y;
                // The column is widened before multiplying: 1048578 squared is about 1.1e12, far
                // beyond 32 bits.
                direct.sumXX += Int128{x} * x;
                direct.sumYY += Int128{y} * y;
                direct.sumXY += Int128{x} * y;
            }
        }
        const MaskSums s = SumMask(mask);
        EXPECT_EQ(s.count, direct.count) << width;
        EXPECT_TRUE(s.sumX == direct.sumX && s.sumY == direct.sumY && s.sumXX == direct.sumXX &&
                    s.sumYY == direct.sumYY && s.sumXY == direct.sumXY)
            << width;
    }
}

TEST(MassProperties, PlateTensorAddsTheThicknessAndNegatesTheProduct) {
    // One pixel as thick as it is wide is a cube: m a^2 / 6 about every axis.
    const auto cube = PlateTensor(Properties({{5, 5}}, 0.1, 6.0), 0.1);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (i == j) {
                // In the plane the width and the thickness each give 6 x 0.01 / 12 = 0.005,
                // together 0.01. The axis along the thickness has 6 x 0.01 / 6, the same value.
                ExpectNear(cube[i][j], 0.01);
            } else {
                EXPECT_EQ(cube[i][j], 0.0);
            }
        }
    }
    const MassProperties l = Properties({{0, 0}, {0, 1}, {1, 1}}, 1.0, 3.0);
    const auto plate = PlateTensor(l, 2.0);
    // The thickness adds m t^2 / 12 = 3 x 4 / 12 = 1 to the two axes in the plane. It adds nothing
    // to the axis normal to the plate, which keeps the polar moment.
    ExpectNear(plate[0][0], 11.0 / 12 + 1.0);
    ExpectNear(plate[1][1], 11.0 / 12 + 1.0);
    ExpectNear(plate[2][2], l.inertiaPolar);
    // The properties hold the product of inertia as a plain positive sum, 1/3 here, while the
    // tensor carries it with a minus sign off the diagonal.
    ExpectNear(plate[0][1], -1.0 / 3);
    EXPECT_EQ(plate[0][1], plate[1][0]);
}

TEST(MassProperties, AnEmptyMaskHasNoProperties) {
    // The centroid is a mean over the black pixels, so with a count of zero there is none to give,
    // and the call must throw instead of returning numbers.
    EXPECT_THROW(ComputeMassProperties(SumMask(MaskOf({}, 4, 4)), 1.0, 1.0), std::invalid_argument);
}
