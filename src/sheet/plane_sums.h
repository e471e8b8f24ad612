// Mass properties of a mask measured in the sheet's plane.
//
// Each pixel is a uniform square in the picture, and the run of body pixels [b, e) of row y the
// rectangle [b - 0.5, e - 0.5] x [y - 0.5, y + 0.5]. A homography maps lines to lines, so the
// rectangle's image on the sheet is exactly a quadrilateral, whose area and first and second
// moments have closed forms (the polygon moment formulas from Green's theorem). Their sums over
// every run are the body's area integrals on the sheet: no resampling of the picture and no
// approximation beyond the rounding of extended arithmetic.
#pragma once

#include <cstdint>
#include <span>

#include "platform/bitmap.h"
#include "properties/mass_properties.h"
#include "sheet/homography.h"

namespace wirolit {

// Adds the area integrals of the run of pixels [begin, end) of picture row `row` to `sums`, with
// the sign of the map's winding: negative where it mirrors. OrientPositive turns them round once
// every run is in.
void AddRunOnSheet(AreaMoments& sums, const Homography& pictureToSheet, std::int32_t row,
                   std::int64_t begin, std::int64_t end);
void OrientPositive(AreaMoments& sums);

// A pixel's share of a body, in 1/kShareOne: how much of its square the body covers.
inline constexpr std::uint16_t kShareOne = 256;

// Adds the area integrals of the pixels [begin, begin + shares.size()) of picture row `row`, each
// pixel's square weighted by its share, with the sign of the map's winding as AddRunOnSheet.
void AddSharesOnSheet(AreaMoments& sums, const Homography& pictureToSheet, std::int32_t row,
                      std::int64_t begin, std::span<const std::uint16_t> shares);

// The area integrals (sheet metres) of every black pixel of `mask` under `pictureToSheet`, which
// must keep the whole picture on one side of its horizon (as FitSheet ensures).
AreaMoments SumMaskOnSheet(const Bitmap& mask, const Homography& pictureToSheet);

// The mass properties in the sheet's plane of the body in `mask`, with its centroid also in
// picture pixels (the centroid on the sheet seen through the fit). Throws std::invalid_argument
// when the mask has no black pixel.
MassProperties MeasureOnSheet(const Bitmap& mask, const SheetFit& fit, double mass);

}  // namespace wirolit
