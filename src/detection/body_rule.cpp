/*
 * Clips a rule's region to the picture and leaves out row 0 and column 0, by narrowing one
 * half-open box.
 */
#include "detection/body_rule.h"

#include <algorithm>

namespace wirolit {

CandidateArea CandidateAreaOf(const BodyRule& rule, std::int32_t width, std::int32_t height) {
    CandidateArea area{1, 1, width, height};
    if (rule.region) {
        const PixelBox& r = *rule.region;
        area.left = std::max(area.left, r.x);
        area.top = std::max(area.top, r.y);
        // Added in 64 bits, since x plus width may pass the 32-bit range before the clip.
        area.right = static_cast<std::int32_t>(
            std::min<std::int64_t>(area.right, std::int64_t{r.x} + r.width));
        area.bottom = static_cast<std::int32_t>(
            std::min<std::int64_t>(area.bottom, std::int64_t{r.y} + r.height));
    }
    if (area.Empty()) return {};
    return area;
}

}  // namespace wirolit
