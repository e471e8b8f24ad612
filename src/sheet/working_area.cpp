/*
 * Works out, row by row, which pixels of a photo lie inside a rectangle of the sheet, and clears
 * the others in a one-bit mask. SpansInside maps the rectangle's outline into the picture, gathers
 * where it crosses each pixel row and turns the crossings into half-open column ranges.
 * WorkingAreaSpans picks the rectangle for it, and KeepSpans applies finished ranges to a mask.
 * KeepInside and KeepWorkingArea chain these steps with the mask's own size, so the ranges have
 * the row count KeepSpans insists on.
 */
#include "sheet/working_area.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace wirolit {

namespace {

// A side of the rectangle seen through a fitted lens is followed by this many chords.
constexpr int kOutlineSteps = 64;

// Clears the columns [begin, end) of a one-bit mask row.
void ClearColumns(std::uint8_t* row, std::int64_t begin, std::int64_t end) {
    std::int64_t c = begin;
    // Column c is bit c % 8 of byte c / 8, lowest bit first. Single bits are cleared up to a byte
    // boundary, then whole bytes, then the remaining bits: for [3, 21) that is columns 3 to 7,
    // byte 1, and columns 16 to 20.
    for (; c < end && c % 8 != 0; ++c)
        row[c / 8] = static_cast<std::uint8_t>(row[c / 8] & ~(1u << (c % 8)));
    const std::int64_t whole = (end - c) / 8;
    if (whole > 0) {
        std::memset(row + c / 8, 0, static_cast<std::size_t>(whole));
        c += 8 * whole;
    }
    for (; c < end; ++c) row[c / 8] = static_cast<std::uint8_t>(row[c / 8] & ~(1u << (c % 8)));
}

}  // namespace

bool RowSpans::Covers(std::int64_t row, std::int64_t from, std::int64_t to) const {
    if (row < 0 || row >= static_cast<std::int64_t>(begin.size())) return false;
    const auto r = static_cast<std::size_t>(row);
    // An empty row covers nothing, not even an empty range.
    return begin[r] < end[r] && begin[r] <= from && to <= end[r];
}

std::optional<PixelBox> RowSpans::Box() const {
    // A top of -1 means that no row with a span has been met yet; the first one seeds left and
    // right, which the later rows only widen.
    std::int32_t left = 0, right = 0, top = -1, bottom = -1;
    for (std::size_t r = 0; r < begin.size(); ++r) {
        if (begin[r] == end[r]) continue;
        if (top < 0) {
            top = static_cast<std::int32_t>(r);
            left = begin[r];
            right = end[r];
        }
        bottom = static_cast<std::int32_t>(r);
        left = std::min(left, begin[r]);
        right = std::max(right, end[r]);
    }
    if (top < 0) return std::nullopt;
    return PixelBox{left, top, right - left, bottom - top + 1};
}

RowSpans SpansInside(const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight,
                     std::int32_t width, std::int32_t height) {
    const std::array<PlanePoint, 4> inner{topLeft, PlanePoint{bottomRight.x, topLeft.y},
                                          bottomRight, PlanePoint{topLeft.x, bottomRight.y}};
    // The rectangle's outline in the photo: its corners through a straight lens, or points
    // kOutlineSteps along each side through a fitted one, whose sides bend.
    std::vector<PlanePoint> seen;
    const int steps = fit.lens.Straight() ? 1 : kOutlineSteps;
    for (std::size_t k = 0; k < 4; ++k) {
        const PlanePoint a = inner[k];
        const PlanePoint b = inner[(k + 1) % 4];
        // The side's end point is left out because the next side starts with it, so a fitted lens
        // gives 256 points and a straight one the 4 corners.
        for (int s = 0; s < steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            seen.push_back(fit.ToPicture({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}));
        }
    }
    RowSpans spans;
    spans.begin.assign(static_cast<std::size_t>(std::max(height, 0)), 0);
    spans.end.assign(spans.begin.size(), 0);
    // Each side's crossings of the rows it spans, ends included (a level side gives both).
    std::vector<std::vector<double>> crossings(spans.begin.size());
    for (std::size_t k = 0; k < seen.size(); ++k) {
        const PlanePoint a = seen[k];
        const PlanePoint b = seen[(k + 1) % seen.size()];
        // Only whole rows within the picture are visited: a side from y = 2.3 to 5 crosses rows 3,
        // 4 and 5. With a height of 0, high is -1 and the loop never runs.
        const double low = std::max(std::ceil(std::min(a.y, b.y)), 0.0);
        const double high = std::min(std::floor(std::max(a.y, b.y)), height - 1.0);
        for (double row = low; row <= high; ++row) {
            const auto y = static_cast<std::int32_t>(row);
            std::vector<double>& at = crossings[static_cast<std::size_t>(y)];
            // A level side would divide by zero here, so its two ends stand in for the crossing.
            at.push_back(a.y == b.y ? a.x : a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
            if (a.y == b.y) at.push_back(b.x);
        }
    }
    for (std::size_t r = 0; r < crossings.size(); ++r) {
        std::vector<double>& at = crossings[r];
        // A row without crossings keeps the 0, 0 it was assigned, which is an empty span.
        if (at.empty()) continue;
        std::sort(at.begin(), at.end());
        // A convex outline gives the row one stretch inside it. A side bent inward (a lens's
        // pincushion) can give two near its corners; the longer one is kept, so that the span
        // never holds the outline's own ink.
        double from = at.front();
        double to = at.back();
        if (steps > 1 && at.size() >= 4) {
            from = at[0];
            to = at[1];
            for (std::size_t k = 2; k + 1 < at.size(); k += 2) {
                if (at[k + 1] - at[k] > to - from) {
                    from = at[k];
                    to = at[k + 1];
                }
            }
        }
        const double last = static_cast<double>(width);
        // Pixel centres sit at whole coordinates, and the end is exclusive: a stretch from 2.3 to
        // 6.7 gives [3, 7), and one from 4.2 to 4.8 holds no centre and gives the empty [5, 5).
        // Clamping comes before the cast, so a crossing far outside the picture still fits the
        // integer.
        const auto b = static_cast<std::int32_t>(std::clamp(std::ceil(from), 0.0, last));
        const auto e = static_cast<std::int32_t>(std::clamp(std::floor(to) + 1, 0.0, last));
        spans.begin[r] = b;
        spans.end[r] = std::max(b, e);
    }
    return spans;
}

RowSpans WorkingAreaSpans(const SheetFit& fit, const SheetLayout& layout, std::int32_t width,
                          std::int32_t height) {
    // The layout gives the inset in millimetres, while sheet coordinates are in metres.
    const double inset = layout.bodyInsetMm / 1000;
    const std::array<PlanePoint, 4> area = layout.WorkingArea();
    return SpansInside(fit, {area[0].x + inset, area[0].y + inset},
                       {area[2].x - inset, area[2].y - inset}, width, height);
}

void KeepSpans(Bitmap& mask, const RowSpans& spans) {
    if (mask.Format() != PixelFormat::Mask1)
        throw std::invalid_argument("a part of the sheet is kept in a one-bit mask");
    // Both checks come before the first write, so a refused mask is left unchanged.
    if (spans.begin.size() != static_cast<std::size_t>(mask.Height()))
        throw std::invalid_argument("the spans are not those of the mask's rows");
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        const auto r = static_cast<std::size_t>(y);
        // For an empty row begin equals end, so the two calls together clear the whole row.
        ClearColumns(mask.Row(y), 0, spans.begin[r]);
        ClearColumns(mask.Row(y), spans.end[r], mask.Width());
    }
}

void KeepInside(Bitmap& mask, const SheetFit& fit, PlanePoint topLeft, PlanePoint bottomRight) {
    KeepSpans(mask, SpansInside(fit, topLeft, bottomRight, mask.Width(), mask.Height()));
}

void KeepWorkingArea(Bitmap& mask, const SheetFit& fit, const SheetLayout& layout) {
    KeepSpans(mask, WorkingAreaSpans(fit, layout, mask.Width(), mask.Height()));
}

}  // namespace wirolit
