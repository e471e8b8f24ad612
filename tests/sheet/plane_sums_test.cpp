/*
 * Checks the area integrals of a mask, or of one row of weighted pixels, after a fit has carried
 * the pixels onto the sheet. Each expected value is reached by another route: a plain pixel size,
 * two triangles, sampling inside every pixel, or every pixel's own four mapped corners. The
 * results are compared either as raw sums or after ComputeMassProperties has turned both sides
 * into areas, centroids and moments. Tolerances are near rounding where both routes are exact, and
 * looser where one of them samples or replaces a bent line by chords.
 */
#include "sheet/plane_sums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

#include "support/triangle_moments.h"

using namespace wirolit;
using wirolit::testing::AddTriangle;

namespace {

// The bound scales with the expected value, so an expected 0 demands an exact match.
void ExpectRelative(double actual, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual, expected, tolerance * std::abs(expected)) << what;
}

// The second argument is the reference, since the tolerances are scaled by its values.
void ExpectSameProperties(const MassProperties& a, const MassProperties& b, double tolerance) {
    ExpectRelative(a.areaM2, b.areaM2, tolerance, "area");
    ExpectRelative(a.centroidM[0], b.centroidM[0], tolerance, "centroid x");
    ExpectRelative(a.centroidM[1], b.centroidM[1], tolerance, "centroid y");
    ExpectRelative(a.inertiaXX, b.inertiaXX, tolerance, "xx");
    ExpectRelative(a.inertiaYY, b.inertiaYY, tolerance, "yy");
    // The mixed moment can be close to 0 for a nearly symmetric body, where a relative bound would
    // shrink to nothing, so it is measured against the polar moment instead.
    EXPECT_NEAR(a.inertiaXY, b.inertiaXY, tolerance * b.inertiaPolar) << "xy";
    ExpectRelative(a.inertiaPolar, b.inertiaPolar, tolerance, "polar");
    for (std::size_t k = 0; k < 2; ++k) {
        // Angles get an absolute bound in degrees: a tolerance of 1e-6 allows 0.01 degrees. They
        // are compared as plain numbers, so both sides must name the axis by the same angle and
        // not half a turn apart.
        EXPECT_NEAR(a.principal[k].angleDeg, b.principal[k].angleDeg, 1e4 * tolerance) << k;
        ExpectRelative(a.principal[k].momentKgm2, b.principal[k].momentKgm2, tolerance, "axis");
    }
}

// The fit of a straight lens with this map.
SheetFit Through(const Homography& pictureToSheet) {
    // Only the picture-to-sheet direction is filled in. That is enough for summing, but not for a
    // test that maps sheet points back into the picture.
    SheetFit fit;
    fit.pictureToSheet = pictureToSheet;
    return fit;
}

// The right and bottom limits are exclusive, so the block holds (right - left) x (bottom - top)
// pixels. Black marks the body, and the rest relies on a new mask holding no body pixel.
Bitmap Block(std::int32_t width, std::int32_t height, std::int32_t left, std::int32_t top,
             std::int32_t right, std::int32_t bottom) {
    Bitmap mask(width, height, PixelFormat::Mask1);
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x) mask.SetPixel(x, y, clBlack);
    return mask;
}

}  // namespace

TEST(SumMaskOnSheet, UnderAScalingGivesThePixelSquareModelsNumbers) {
    const double s = 2.5e-4;
    Homography scaling;
    scaling.m = {s, 0, 0, 0, s, 0, 0, 0, 1};
    Bitmap mask = Block(64, 48, 5, 7, 41, 30);
    mask.SetPixel(50, 40, clBlack);  // and one pixel apart
    const AreaMoments sums = SumMaskOnSheet(mask, Through(scaling));
    // Columns 5 to 40 and rows 7 to 29 make 828 pixels, and the lone one makes 829. The count
    // stays in picture pixels whatever the map does to their area.
    EXPECT_EQ(sums.pixels, 36 * 23 + 1);
    const MassProperties expected = ComputeMassProperties(SumMask(mask), s, 0.3);
    const MassProperties actual = ComputeMassProperties(sums, 0.3);
    EXPECT_EQ(actual.pixels, expected.pixels);
    // The sums are already in sheet metres and no pixel size is passed in, so the one reported has
    // to follow from the sums themselves; under a pure scaling it must come back as the scale.
    EXPECT_NEAR(actual.pixelSizeM, s, 1e-15 * s);
    ExpectSameProperties(actual, expected, 1e-12);
}

TEST(SumMaskOnSheet, ABlockOfPixelsGivesTheMomentsOfItsImageQuadrilateral) {
    Homography h;
    h.m = {3e-4, 5e-5, 0.01, -4e-5, 2.5e-4, 0.02, 2e-4, -1.5e-4, 1};
    const Bitmap mask = Block(120, 90, 11, 17, 97, 80);
    // Pixel centres lie on whole numbers, so columns 11 to 96 reach from 10.5 to 96.5 and rows 17
    // to 79 from 16.5 to 79.5. A homography keeps straight lines straight, so four mapped corners
    // describe the whole block exactly.
    const PlanePoint a = h.Map({10.5, 16.5}), b = h.Map({96.5, 16.5});
    const PlanePoint c = h.Map({96.5, 79.5}), d = h.Map({10.5, 79.5});
    AreaMoments expected;
    // Both triangles share the diagonal from a to c and run round in the same sense, so they add
    // up to the quadrilateral.
    AddTriangle(expected, a, b, c);
    AddTriangle(expected, a, c, d);
    const AreaMoments actual = SumMaskOnSheet(mask, Through(h));
    const double tolerance = 1e-12;
    ExpectRelative(double(actual.area), double(expected.area), tolerance, "area");
    ExpectRelative(double(actual.sumX), double(expected.sumX), tolerance, "x");
    ExpectRelative(double(actual.sumY), double(expected.sumY), tolerance, "y");
    ExpectRelative(double(actual.sumXX), double(expected.sumXX), tolerance, "xx");
    ExpectRelative(double(actual.sumYY), double(expected.sumYY), tolerance, "yy");
    ExpectRelative(double(actual.sumXY), double(expected.sumXY), tolerance, "xy");
}

TEST(SumMaskOnSheet, ARandomMaskAgreesWithASupersampledSumUnderARandomView) {
    std::mt19937 random(19);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (int trial = 0; trial < 3; ++trial) {
        Homography h;
        // The last row's first two entries stay within 0.003, so over this picture w is at least 1
        // - 0.003 x (39.5 + 29.5) = 0.793. Larger entries or a larger mask could let it reach 0,
        // where the map breaks down.
        h.m = {2e-4 * (1 + 0.3 * unit(random)),
               4e-5 * unit(random),
               0.05 * unit(random),
               4e-5 * unit(random),
               2e-4 * (1 + 0.3 * unit(random)),
               0.05 * unit(random),
               3e-3 * unit(random),
               3e-3 * unit(random),
               1};
        if (trial == 2) {  // a mirroring view
            // These entries multiply x, so negating them maps (x, y) to where (-x, y) went before
            // and turns every outline's sense of rotation around.
            for (std::size_t k : {0u, 3u, 6u}) h.m[k] = -h.m[k];
            h.m[8] = 1 - 0.2;  // w stays positive over the picture
        }
        Bitmap mask(40, 30, PixelFormat::Mask1);
        for (std::int32_t y = 0; y < 30; ++y)
            for (std::int32_t x = 0; x < 40; ++x)
                if (random() % 3 == 0) mask.SetPixel(x, y, clBlack);
        // Each pixel by the midpoint rule on 64 x 64 points, weighted by the area scale.
        const int n = 64;
        AreaMoments brute;
        for (std::int32_t y = 0; y < 30; ++y) {
            for (std::int32_t x = 0; x < 40; ++x) {
                if (mask.Pixel(x, y) != clBlack) continue;
                brute.pixels += 1;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        const PlanePoint p{x - 0.5 + (i + 0.5) / n, y - 0.5 + (j + 0.5) / n};
                        const PlanePoint q = h.Map(p);
                        // Each point stands for 1/4096 of its pixel. The absolute value keeps the
                        // weights positive under the mirroring view too.
                        const long double da = std::abs(h.AreaScale(p)) / (n * n);
                        brute.area += da;
                        brute.sumX += da * q.x;
                        brute.sumY += da * q.y;
                        brute.sumXX += da * q.x * q.x;
                        brute.sumYY += da * q.y * q.y;
                        brute.sumXY += da * q.x * q.y;
                    }
                }
            }
        }
        SCOPED_TRACE(trial);
        const AreaMoments sums = SumMaskOnSheet(mask, Through(h));
        EXPECT_EQ(sums.pixels, brute.pixels);
        ExpectSameProperties(ComputeMassProperties(sums, 2.0), ComputeMassProperties(brute, 2.0),
                             1e-6);
    }
}

TEST(MeasureOnSheet, GivesTheCentroidAlsoInPicturePixelsAndRefusesAnEmptyMask) {
    SheetFit fit;
    fit.sheetToPicture.m = {4000, 300, 20, -200, 4200, 15, 2, 1, 1};
    // Both directions are needed here, because the centroid found on the sheet is carried back
    // into the picture.
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    const Bitmap mask = Block(100, 100, 30, 40, 50, 70);
    const MassProperties p = MeasureOnSheet(mask, fit, 1.0);
    // The comparison below is exact, so the pixel centroid has to be this very map of the reported
    // sheet centroid, not a separate average over the pixels.
    const PlanePoint seen = fit.sheetToPicture.Map({p.centroidM[0], p.centroidM[1]});
    EXPECT_EQ(p.centroidPx[0], seen.x);
    EXPECT_EQ(p.centroidPx[1], seen.y);
    // Near the block's middle, pulled toward its side that the view makes larger on the sheet.
    EXPECT_NEAR(p.centroidPx[0], 39.5, 1);
    EXPECT_NEAR(p.centroidPx[1], 54.5, 1);
    // A mask without body pixels has no area to divide the first moments by, so it must be refused
    // rather than give a centroid.
    EXPECT_THROW(MeasureOnSheet(Bitmap(10, 10, PixelFormat::Mask1), fit, 1.0),
                 std::invalid_argument);
}

TEST(AddSharesOnSheet, WeighsEachPixelsOutlineByItsShare) {
    // Straight, and through a lens near the corner of a 4000 x 3000 photo, where ignoring the
    // lens would be off by percents: the tolerance there is the chords' (one of two pixels
    // against two of one).
    SheetFit straight;
    straight.pictureToSheet.m = {3e-4, 5e-5, 0.01, -4e-5, 2.5e-4, 0.02, 2e-4, -1.5e-4, 1};
    SheetFit bent;
    bent.pictureToSheet.m = {2e-4, 1e-5, 0.01, -2e-5, 2.1e-4, 0.02, 2e-6, 1e-6, 1};
    bent.lens = CentredLens(4000, 3000, 3200, 0.08, 0.01);
    const struct {
        const SheetFit& fit;
        std::int32_t row;
        std::int64_t begin;
        double tolerance;
    } cases[] = {{straight, 9, 20, 1e-12}, {bent, 2900, 3900, 1e-5}};
    // Neighbours of one share become one outline; none of a share of 0 is added.
    const std::vector<std::uint16_t> shares{kShareOne, kShareOne, 0, 37, 37, 200, kShareOne};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        AreaMoments actual;
        AddSharesOnSheet(actual, c.fit, c.row, c.begin, shares);
        AreaMoments expected;
        for (std::size_t i = 0; i < shares.size(); ++i) {
            // The integrals are linear in the weight, so scaling the integrals of a full one-pixel
            // run by its share is the reference for the merged outlines. The pixel count is left
            // out of the comparison.
            AreaMoments pixel;
            const std::int64_t x = c.begin + static_cast<std::int64_t>(i);
            AddRunOnSheet(pixel, c.fit, c.row, x, x + 1);
            const Extended share = static_cast<Extended>(shares[i]) / kShareOne;
            expected.area += pixel.area * share;
            expected.sumX += pixel.sumX * share;
            expected.sumY += pixel.sumY * share;
            expected.sumXX += pixel.sumXX * share;
            expected.sumYY += pixel.sumYY * share;
            expected.sumXY += pixel.sumXY * share;
        }
        ExpectRelative(double(actual.area), double(expected.area), c.tolerance, "area");
        ExpectRelative(double(actual.sumX), double(expected.sumX), c.tolerance, "x");
        ExpectRelative(double(actual.sumY), double(expected.sumY), c.tolerance, "y");
        ExpectRelative(double(actual.sumXX), double(expected.sumXX), c.tolerance, "xx");
        ExpectRelative(double(actual.sumYY), double(expected.sumYY), c.tolerance, "yy");
        ExpectRelative(double(actual.sumXY), double(expected.sumXY), c.tolerance, "xy");
    }
}

TEST(SumMaskOnSheet, ThroughAFittedLensAgreesWithEveryPixelsCornersMapped) {
    // A disc and a ring in the corner of a 4000 x 3000 photo, where the lens bends lines most,
    // against each pixel's own quadrilateral of its corners seen through the lens and the plane.
    for (const double k1 : {-0.08, 0.08}) {
        SCOPED_TRACE(k1);
        SheetFit fit;
        fit.pictureToSheet.m = {2e-4, 1e-5, 0.01, -2e-5, 2.1e-4, 0.02, 2e-6, 1e-6, 1};
        fit.lens = CentredLens(4000, 3000, 3200, k1, 0.01);
        Bitmap mask(4000, 3000, PixelFormat::Mask1);
        AreaMoments reference;
        std::vector<SheetVertex> square;
        for (std::int32_t y = 2500; y < 3000; ++y) {
            for (std::int32_t x = 3400; x < 4000; ++x) {
                // The disc covers columns 3520 to 3980 and rows 2530 to 2990, inside the scanned
                // window. The ring is cut only left of column 3700, which makes the shape lopsided
                // and gives it a distinct principal axis.
                const double r = std::hypot(x - 3750, y - 2760);
                if (r > 230 || (x < 3700 && r < 120 && r > 60)) continue;
                mask.SetPixel(x, y, clBlack);
                square.clear();
                // The corners go round the pixel in one order throughout, so the edges shared by
                // neighbours cancel and a single orientation step after the loops suffices.
                for (const auto& [dx, dy] : {std::pair{-0.5, -0.5}, std::pair{0.5, -0.5},
                                             std::pair{0.5, 0.5}, std::pair{-0.5, 0.5}}) {
                    const PlanePoint p = fit.ToSheet({x + dx, y + dy});
                    square.push_back({p.x, p.y});
                }
                AddOutline(reference, square);
                reference.pixels += 1;
            }
        }
        OrientPositive(reference);
        const AreaMoments sums = SumMaskOnSheet(mask, fit);
        EXPECT_EQ(sums.pixels, reference.pixels);
        ExpectSameProperties(ComputeMassProperties(sums, 1.0),
                             ComputeMassProperties(reference, 1.0), 2e-6);
    }
}
