// Rectangles of picture pixels: a body's bounding box, a region, the pixels that can be body.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/bitmap.h"
#include "platform/orientation.h"

namespace wirolit {

// Columns [x, x + width), rows [y, y + height).
struct PixelBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const PixelBox&) const = default;
};

// The smallest box that holds both.
PixelBox Union(const PixelBox& a, const PixelBox& b);

// The pixels of the rectangle [x, x + width) x [y, y + height) that lie in `within`; none when
// there are none. The rectangle may reach past the 32-bit range.
std::optional<PixelBox> Clip(std::int64_t x, std::int64_t y, std::int64_t width,
                             std::int64_t height, const PixelBox& within);

// True when `box` reaches the first or last row or column of `bounds`.
bool TouchesBorder(const PixelBox& box, const PixelBox& bounds);

// The box that holds the same pixels in the upright picture as `stored` does in the stored one,
// and back. A box partly or wholly outside the picture maps by the same rule; an empty box stays
// empty.
PixelBox UprightBox(const PixelBox& stored, const PixelTurn& turn);
PixelBox StoredBox(const PixelBox& upright, const PixelTurn& turn);

// The bounding box of the black pixels of a one-bit mask, read a word at a time; none when no
// pixel is black.
std::optional<PixelBox> BlackBox(const Bitmap& mask);

}  // namespace wirolit
