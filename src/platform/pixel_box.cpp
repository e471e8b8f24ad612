#include "platform/pixel_box.h"

#include <algorithm>

#include "platform/black_runs.h"

namespace wirolit {

PixelBox Union(const PixelBox& a, const PixelBox& b) {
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
    if (left >= right || top >= bottom) return std::nullopt;
    return PixelBox{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                    static_cast<std::int32_t>(right - left),
                    static_cast<std::int32_t>(bottom - top)};
}

bool TouchesBorder(const PixelBox& box, const PixelBox& bounds) {
    return box.x <= bounds.x || box.y <= bounds.y || box.x + box.width >= bounds.x + bounds.width ||
           box.y + box.height >= bounds.y + bounds.height;
}

std::optional<PixelBox> BlackBox(const Bitmap& mask) {
    std::int32_t top = -1;
    std::int32_t bottom = -1;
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
        if (top < 0) top = row;
        bottom = row;
    }
    if (top < 0) return std::nullopt;
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

}  // namespace wirolit
