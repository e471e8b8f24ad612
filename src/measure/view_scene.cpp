/*
 * Counts a view's body pixels in a box from its hit map.
 */
#include "measure/view_scene.h"

#include <algorithm>

namespace wirolit {

std::int64_t ViewScene::BodyPixels(std::int32_t left, std::int32_t top, std::int32_t right,
                                   std::int32_t bottom) const {
    std::int64_t count = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        const auto line = hit.begin() + static_cast<std::ptrdiff_t>(y) * width;
        // Bodies left out of the drawing (-1) count too; the box must lie inside the view, as
        // nothing clips it.
        count +=
            std::count_if(line + left, line + right + 1, [](std::int32_t h) { return h != 0; });
    }
    return count;
}

}  // namespace wirolit
