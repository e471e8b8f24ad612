// The printed outline of the sheet's working area traced in the photo: points on the middle of
// its stroke, one for each pixel of its length, for the lens's fit.
#pragma once

#include <vector>

#include "sheet/gray_picture.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// The sheet's line of one side of the working area's outline.
enum class OutlineSide { Top, Right, Bottom, Left };

struct OutlinePoint {
    OutlineSide side = OutlineSide::Top;
    PlanePoint seen;  // photo pixels
};

// Where the photo's darkness across the stroke centres, along each side of the working area's
// outline as `fit` predicts it, searched within `searchPx` of the prediction: every `stridePx`
// pixels of its length (every pixel with 1), except near the corners, where the sides' strokes
// meet. A place where no
// stroke darker than the paper shows (a body over it, a shadow's edge, the photo's border) gives
// no point.
std::vector<OutlinePoint> TraceOutline(const GrayPicture& gray, const SheetFit& fit,
                                       const SheetLayout& layout, double searchPx,
                                       int stridePx = 1);

}  // namespace wirolit
