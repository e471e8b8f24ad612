/*
 * Works on half-open pixel rectangles: joining, clipping and turning them, and finding the one
 * around a mask's black pixels. UprightBox and StoredBox share Carry and differ just in the affine
 * forms they take from the turn. Widths and heights come from differences of exclusive ends, so no
 * correction by one is needed except where a last pixel is used.
 */
#include "platform/pixel_box.h"

#include <algorithm>
#include <array>

#include "platform/black_runs.h"

namespace wirolit {

namespace {

// The box the forms carry `box` to: along each new axis the old axis it reads, forwards or
// backwards.
PixelBox Carry(const PixelBox& box, const std::array<AffineCoordinate, 2>& forms) {
    // With forms {0, -1, 2} and {1, 0, 0}, the box at (0, 0) of 2 x 1 starts at 2 - (0 + 1 - 1) =
    // 2 across and 0 down, and becomes 1 x 2.
    std::array<std::int64_t, 2> start{};
    std::array<std::int64_t, 2> length{};
    for (std::size_t i = 0; i < 2; ++i) {
        const AffineCoordinate& f = forms[i];
        const bool fromX = f.alongX != 0;
        const std::int64_t from = fromX ? box.x : box.y;
        length[i] = fromX ? box.width : box.height;
        const std::int64_t sign = fromX ? f.alongX : f.alongY;
        // Backwards, the old box's last pixel is the new box's first.
        start[i] = sign > 0 ? f.offset + from : f.offset - (from + length[i] - 1);
    }
    // A box of a picture's pixels stays within the picture's 32-bit sides.
    return {static_cast<std::int32_t>(start[0]), static_cast<std::int32_t>(start[1]),
            static_cast<std::int32_t>(length[0]), static_cast<std::int32_t>(length[1])};
}

}  // namespace

PixelBox Union(const PixelBox& a, const PixelBox& b) {
    // An empty box still counts through its corner. The ends are added in 32 bits and must fit
    // there.
    const std::int32_t left = std::min(a.x, b.x);
    const std::int32_t top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

std::optional<PixelBox> Clip(std::int64_t x, std::int64_t y, std::int64_t width,
                             std::int64_t height, const PixelBox& within) {
    const std::int64_t left = std::max<std::int64_t>(x, within.x);
    const std::int64_t top = std::max<std::int64_t>(y, within.y);
    const std::int64_t right =
        std::min<std::int64_t>(x + width, std::int64_t{within.x} + within.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(y + height, std::int64_t{within.y} + within.height);
    // Rectangles that merely share an edge have left equal to right and give none, as does a
    // negative width.
    if (left >= right || top >= bottom) return std::nullopt;
    return PixelBox{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::int32_t>(right - left),
                    static_cast<std::int32_t>(bottom - top)};
}

bool TouchesBorder(const PixelBox& box, const PixelBox& bounds) {
    // The comparisons also hold for a box that reaches past the bounds.
    return box.x <= bounds.x || box.y <= bounds.y || box.x + box.width >= bounds.x + bounds.width ||
           box.y + box.height >= bounds.y + bounds.height;
}

PixelBox UprightBox(const PixelBox& stored, const PixelTurn& turn) {
    return Carry(stored, turn.UprightForms());
}

PixelBox StoredBox(const PixelBox& upright, const PixelTurn& turn) {
    return Carry(upright, turn.StoredForms());
}

std::optional<PixelBox> BlackBox(const Bitmap& mask) {
    std::int32_t top = -1;
    std::int32_t bottom = -1;
    // Starts past the last column so that the first run lowers it.
    std::int32_t left = mask.Width();
    std::int32_t right = -1;
    for (std::int32_t row = 0; row < mask.Height(); ++row) {
        bool any = false;
        ForEachBlackRun(mask, row, [&](std::int32_t begin, std::int32_t end) {
            any = true;
            left = std::min(left, begin);
            right = std::max(right, end - 1);
        });
        if (!any) continue;
        // Set once, at the first row with black, while bottom moves on with each such row. Runs
        // [3, 5) in row 2 and [1, 2) in row 4 give the box {1, 2, 4, 3}.
        if (top < 0) top = row;
        bottom = row;
    }
    if (top < 0) return std::nullopt;
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace wirolit
