#include "sheet/working_area.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace wirolit {

namespace {

// Clears the columns [begin, end) of a one-bit mask row.
void ClearColumns(std::uint8_t* row, std::int64_t begin, std::int64_t end) {
    for (std::int64_t c = begin; c < end;) {
        if (c % 8 == 0 && end - c >= 8) {
            row[c / 8] = 0;
            c += 8;
        } else {
            row[c / 8] = static_cast<std::uint8_t>(row[c / 8] & ~(1u << (c % 8)));
            ++c;
        }
    }
}

}  // namespace

void KeepInside(Bitmap& mask, const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight) {
    if (mask.Format() != PixelFormat::Mask1)
        throw std::invalid_argument("a part of the sheet is kept in a one-bit mask");
    const std::array<PlanePoint, 4> inner{topLeft, PlanePoint{bottomRight.x, topLeft.y},
                                          bottomRight, PlanePoint{topLeft.x, bottomRight.y}};
    // The image of a convex quadrilateral off the horizon is a convex quadrilateral: each row
    // crosses it in one span.
    std::array<PlanePoint, 4> seen{};
    for (std::size_t k = 0; k < 4; ++k) seen[k] = fit.sheetToPicture.Map(inner[k]);
    const std::int64_t width = mask.Width();
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        double from = INFINITY;
        double to = -INFINITY;
        for (std::size_t k = 0; k < 4; ++k) {
            const PlanePoint a = seen[k];
            const PlanePoint b = seen[(k + 1) % 4];
            if ((a.y <= y && y <= b.y) || (b.y <= y && y <= a.y)) {
                const double x = a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
                const double other = a.y == b.y ? b.x : x;
                from = std::min({from, x, other});
                to = std::max({to, x, other});
            }
        }
        std::int64_t keepBegin = width;
        std::int64_t keepEnd = width;
        if (from <= to) {
            const double last = static_cast<double>(width);
            keepBegin = static_cast<std::int64_t>(std::clamp(std::ceil(from), 0.0, last));
            keepEnd = static_cast<std::int64_t>(std::clamp(std::floor(to) + 1, 0.0, last));
            keepEnd = std::max(keepEnd, keepBegin);
        }
        ClearColumns(mask.Row(y), 0, keepBegin);
        ClearColumns(mask.Row(y), keepEnd, width);
    }
}

void KeepWorkingArea(Bitmap& mask, const SheetFit& fit, const SheetLayout& layout) {
    const double inset = layout.bodyInsetMm / 1000;
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    KeepInside(mask, fit, {area[0].x + inset, area[0].y + inset},
               {area[2].x - inset, area[2].y - inset});
}

}  // namespace wirolit
