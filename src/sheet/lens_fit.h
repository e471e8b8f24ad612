// The sheet's plane fitted together with the lens's radial distortion (sheet/lens), from the
// markers' corners and the working area's printed outline, whose sides are straight on the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "sheet/gray_picture.h"
#include "sheet/homography.h"
#include "sheet/markers.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// FitSheetPlane, then the plane's eight entries with k1 and k2 (normalised by `focalPx`, about
// the picture's centre) by Levenberg-Marquardt (Eigen's), robust by reweighting: every corner's
// distance in the photo to the image of its printed position, and every traced point of the
// outline's stroke (sheet/outline_trace) its distance, before the lens, to the image of its
// side's line. Points far from the rest's fit (a body over the outline, a misread corner) weigh
// less and then nothing. The fit's rmsPx is the corners' residual with the lens (without the
// marker of a corner left out, if there is one such marker and three others), its
// rmsPxPlaneAlone the plane's alone. The plane alone is kept (a straight lens) when the lens
// does not bring the residuals, all of them and the corners' alone, to within 1 / 1.25 of the
// plane's, or would fold the picture over. Raises the errors of FitSheetPlane, and of
// RefuseFitOffPlane with the fit kept (its text saying that the lens was fitted).
SheetFit FitSheetWithLens(const std::vector<DetectedMarker>& markers, const SheetLayout& layout,
                          const GrayPicture& gray, double focalPx);

}  // namespace wirolit
