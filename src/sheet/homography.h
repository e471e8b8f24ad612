// The plane of the sheet seen in a picture: a homography fitted to the markers' corners.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sheet/lens.h"
#include "sheet/markers.h"
#include "sheet/plane_point.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// A projective map of the plane, (x, y) -> ((a x + b y + c) / w, (d x + e y + f) / w) with
// w = g x + h y + i, the entries row by row in `m`.
struct Homography {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};

    // w at `p`: zero on the line that the map sends to infinity (its horizon).
    double Denominator(PlanePoint p) const { return m[6] * p.x + m[7] * p.y + m[8]; }
    // The image of `p`, which must lie off the horizon.
    PlanePoint Map(PlanePoint p) const;
    Homography Inverse() const;
    // The determinant of the map's Jacobian at `p`: the factor by which it scales areas there,
    // negative where it mirrors.
    double AreaScale(PlanePoint p) const;
};

// The sheet seen in a picture: its plane as a pin-hole camera sees it, and the lens's distortion
// between that pin-hole's picture and the photo.
struct SheetFit {
    Homography pictureToSheet;  // the pin-hole's picture pixels to sheet metres
    Homography sheetToPicture;
    RadialLens lens;  // straight unless fitted
    // The root mean square distance, in picture pixels, between each corner used and the image
    // of its printed position: with the lens when it was fitted, and by the plane alone.
    double rmsPx = 0;
    double rmsPxPlaneAlone = 0;
    int markersUsed = 0;
    // The marker left out of the fit because one of its corners lay far from the others' plane.
    std::optional<int> droppedMarker;
    // The side of the square of a picture pixel's area on the sheet (the square root of the
    // Jacobian's determinant), least and greatest over the working area. Their ratio shows how
    // slanted the picture was taken.
    double pixelSizeMinM = 0;
    double pixelSizeMaxM = 0;

    // The sheet point that the photo shows at picture point `seen`, and the reverse.
    PlanePoint ToSheet(PlanePoint seen) const { return pictureToSheet.Map(lens.Undistort(seen)); }
    PlanePoint ToPicture(PlanePoint sheet) const { return lens.Distort(sheetToPicture.Map(sheet)); }
    // The side of the square of the photo's pixel area at `seen` on the sheet.
    double PixelSideAt(PlanePoint seen) const;
};

// The largest RMS residual of a fit that is measured from.
inline constexpr double kMaxSheetRmsPx = 2.0;

// Fits the map from the picture of `width` x `height` pixels to the sheet of `layout` to every
// corner of `markers` (the paper's own, each ID once), with a straight lens: Hartley's normalised
// direct linear transform, then Gauss-Newton steps on the distances in the picture. When a corner
// lies far off and at least four markers were found, the marker whose leaving out fits the rest
// best is left out. Raises SheetError for fewer than three markers, markers on one line and a fit
// whose horizon crosses the picture or the working area's image (CheckHorizon), whatever its RMS
// residual.
SheetFit FitSheetPlane(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                       std::int32_t width, std::int32_t height);

// Raises the picture's error when the fit's horizon crosses the picture of `width` x `height`
// pixels or the working area's image.
void CheckHorizon(const SheetFit& fit, const SheetLayout& layout, std::int32_t width,
                  std::int32_t height);

// Sets the fit's least and greatest pixel sizes over the working area's corners.
void SetPixelSizes(SheetFit& fit, const SheetLayout& layout);

// Raises the picture's error when the fit's RMS residual is above kMaxSheetRmsPx; its text says
// whether the lens's distortion was fitted too (`lensFitted`), kept or not.
void RefuseFitOffPlane(const SheetFit& fit, bool lensFitted = false);

// FitSheetPlane, refused by RefuseFitOffPlane.
SheetFit FitSheet(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                  std::int32_t width, std::int32_t height);

}  // namespace wirolit
