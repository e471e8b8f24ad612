// Only pixels inside the sheet's working area can be body: the markers, the outline, the scale
// bar and the print never are.
#pragma once

#include "platform/bitmap.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// Turns white every pixel of the one-bit `mask` whose centre does not lie inside the sheet's
// rectangle from `topLeft` to `bottomRight` (sheet metres), seen through `fit`.
void KeepInside(Bitmap& mask, const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight);

// Turns white every pixel of the one-bit `mask` whose centre does not lie inside the working
// area drawn in by the layout's body inset, seen through `fit`.
void KeepWorkingArea(Bitmap& mask, const SheetFit& fit, const SheetLayout& layout);

}  // namespace wirolit
