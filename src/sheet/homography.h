// The plane of the sheet seen in a picture: a homography fitted to the markers' corners.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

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

struct SheetFit {
    Homography pictureToSheet;  // picture pixels to sheet metres
    Homography sheetToPicture;
    // The root mean square distance, in picture pixels, between each corner used and the image
    // of its printed position.
    double rmsPx = 0;
    int markersUsed = 0;
    // The marker left out of the fit because one of its corners lay far from the others' plane.
    std::optional<int> droppedMarker;
    // The side of the square of a picture pixel's area on the sheet (the square root of the
    // Jacobian's determinant), least and greatest over the working area. Their ratio shows how
    // slanted the picture was taken.
    double pixelSizeMinM = 0;
    double pixelSizeMaxM = 0;
};

// The largest RMS residual of a fit that is measured from.
inline constexpr double kMaxSheetRmsPx = 2.0;

// Fits the map from the picture of `width` x `height` pixels to the sheet of `layout` to every
// corner of `markers` (the paper's own, each ID once): Hartley's normalised direct linear
// transform, then Gauss-Newton steps on the distances in the picture. When a corner lies far off
// and at least four markers were found, the marker whose leaving out fits the rest best is left
// out. Raises SheetError for fewer than three markers, markers on one line, a fit whose horizon
// crosses the picture or the working area's image, and an RMS residual above kMaxSheetRmsPx.
SheetFit FitSheet(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                  std::int32_t width, std::int32_t height);

}  // namespace wirolit
