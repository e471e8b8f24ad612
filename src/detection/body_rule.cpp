#include "detection/body_rule.h"

#include "platform/orientation.h"

namespace wirolit {

CandidateArea CandidateAreaOf(const BodyRule& rule, std::int32_t width, std::int32_t height,
                              Orientation orientation) {
    // The picture as the rule sees it: upright, or as stored.
    const PixelTurn turn(rule.upright ? orientation : Orientation::TopLeft, width, height);
    const auto [seenWidth, seenHeight] = turn.UprightSize();
    // Its row 0 and column 0 are never body.
    std::optional<PixelBox> area =
        Clip(1, 1, std::int64_t{seenWidth} - 1, std::int64_t{seenHeight} - 1,
             {0, 0, seenWidth, seenHeight});
    if (area && rule.region) {
        const PixelBox& r = *rule.region;
        area = Clip(r.x, r.y, r.width, r.height, *area);
    }
    if (!area) return {};
    const PixelBox stored = StoredBox(*area, turn);
    return {stored.x, stored.y, stored.x + stored.width, stored.y + stored.height};
}

PixelBox CandidateArea::Box() const {
    return {left, top, right - left, bottom - top};
}

}  // namespace wirolit
