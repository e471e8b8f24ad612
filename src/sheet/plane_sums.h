// Mass properties of a mask measured in the sheet's plane.
//
// Each pixel is a uniform square in the photo, and the run of body pixels [b, e) of row y the
// rectangle [b - 0.5, e - 0.5] x [y - 0.5, y + 0.5]. Through a straight lens the fit's map is a
// homography, which maps lines to lines, so the rectangle's image on the sheet is exactly a
// quadrilateral, whose area and first and second moments have closed forms (the polygon moment
// formulas from Green's theorem): no resampling of the picture and no approximation beyond the
// rounding of extended arithmetic. Through a fitted lens the rectangle's long sides bend; they are
// followed by chords between points every kLensChordPx columns of the picture (at the same
// columns in every row, so that two rows share the chords of the line between them), each point
// mapped through the lens's inverse and the plane.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/bitmap.h"
#include "properties/mass_properties.h"
#include "sheet/homography.h"

namespace wirolit {

// The longest chord of a run's bent side through a fitted lens, in picture columns. The chord of
// a line bent by the lens lies within kappa L^2 / 8 of it (kappa its curvature, at most some
// 3e-5 per pixel at |k1| = 0.08 and f = 3200 px over a 4000 x 3000 picture): 1e-3 px for 16
// columns, and where two rows' chords of their shared line meet at the ends of runs, the sliver
// between them is under kappa L^3 / 16, about 8e-3 px^2 a run's end. A disc of 230 px radius in
// a corner of the picture, where the lens bends most, comes within 1e-6 of the sums of each of
// its pixels' own quadrilaterals (tests/sheet/plane_sums_test.cpp).
inline constexpr std::int64_t kLensChordPx = 16;

// A point of the sheet in extended precision.
struct SheetVertex {
    Extended x = 0;
    Extended y = 0;
};

// The outline on the sheet of the photo's pixels [begin, end) of row `row` under `fit`, in
// order: the quadrilateral of their rectangle's corners through a straight lens, or its bent
// sides' chords through a fitted one. This is the one map of pixels onto the plane that every
// sum below goes through.
void PixelsOnSheet(const SheetFit& fit, std::int32_t row, std::int64_t begin, std::int64_t end,
                   std::vector<SheetVertex>& outline);

// Adds `weight` times the area integrals of the polygon `outline` (either winding: the sign of
// the area follows it) to `sums`; the pixel count is the caller's.
void AddOutline(AreaMoments& sums, std::span<const SheetVertex> outline, Extended weight = 1);

// Adds the area integrals of the run of pixels [begin, end) of picture row `row` to `sums`, with
// the sign of the map's winding: negative where it mirrors. OrientPositive turns them round once
// every run is in.
void AddRunOnSheet(AreaMoments& sums, const SheetFit& fit, std::int32_t row, std::int64_t begin,
                   std::int64_t end);
void OrientPositive(AreaMoments& sums);

// A pixel's share of a body, in 1/kShareOne: how much of its square the body covers.
inline constexpr std::uint16_t kShareOne = 256;

// Adds the area integrals of the pixels [begin, begin + shares.size()) of picture row `row`, each
// pixel's outline on the sheet (PixelsOnSheet's) weighted by its share, with the sign of the
// map's winding as AddRunOnSheet.
void AddSharesOnSheet(AreaMoments& sums, const SheetFit& fit, std::int32_t row, std::int64_t begin,
                      std::span<const std::uint16_t> shares);

// The area integrals (sheet metres) of every black pixel of `mask` under `fit`, which must keep
// the whole picture on one side of its horizon (as FitSheet ensures).
AreaMoments SumMaskOnSheet(const Bitmap& mask, const SheetFit& fit);

// The mass properties in the sheet's plane of the body in `mask`, with its centroid also in
// picture pixels (the centroid on the sheet seen through the fit). Throws std::invalid_argument
// when the mask has no black pixel.
MassProperties MeasureOnSheet(const Bitmap& mask, const SheetFit& fit, double mass);

}  // namespace wirolit
