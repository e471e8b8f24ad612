// Only pixels inside the sheet's working area can be body: the markers, the outline, the scale
// bar and the print never are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/bitmap.h"
#include "platform/pixel_box.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"

namespace wirolit {

// The columns [begin, end) of each row of a picture whose pixel centres lie inside a part of the
// sheet; a row that misses it has begin == end. A convex part seen through a fit off the horizon
// is convex, so a row crosses it once.
struct RowSpans {
    std::vector<std::int32_t> begin;
    std::vector<std::int32_t> end;

    // Whether columns [from, to) of `row` all lie inside.
    bool Covers(std::int64_t row, std::int64_t from, std::int64_t to) const;
    // The smallest box around every span; none when every row misses.
    std::optional<PixelBox> Box() const;
};

// The spans of a `width` x `height` picture inside the sheet's rectangle from `topLeft` to
// `bottomRight` (sheet metres), seen through `fit`.
RowSpans SpansInside(const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight,
                     std::int32_t width, std::int32_t height);

// The spans inside the working area drawn in by the layout's body inset, seen through `fit`.
RowSpans WorkingAreaSpans(const SheetFit& fit, const SheetLayout& layout, std::int32_t width,
                          std::int32_t height);

// Turns white every pixel of the one-bit `mask` outside `spans`, which has a row for each of its
// rows.
void KeepSpans(Bitmap& mask, const RowSpans& spans);

// KeepSpans of the rectangle's spans: turns white every pixel of `mask` whose centre does not lie
// inside the sheet's rectangle from `topLeft` to `bottomRight`, seen through `fit`.
void KeepInside(Bitmap& mask, const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight);

// KeepSpans of WorkingAreaSpans.
void KeepWorkingArea(Bitmap& mask, const SheetFit& fit, const SheetLayout& layout);

}  // namespace wirolit
