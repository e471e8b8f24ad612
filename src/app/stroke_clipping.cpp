#include "app/stroke_clipping.h"

#include <algorithm>
#include <vector>

namespace wirolit {

namespace {

// Differences and products of 64-bit ends need 65 and 128 bits.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

UInt128 Magnitude(Int128 v) {
    return v < 0 ? static_cast<UInt128>(-v) : static_cast<UInt128>(v);
}

int Sign(Int128 v) {
    return (v > 0) - (v < 0);
}

// The other coordinate of the point of the line through (a0, b0) and (a1, b1) whose first
// coordinate is `edge`, which lies between a0 and a1 (a0 != a1): b0 + (edge - a0)(b1 - b0)/(a1 -
// a0).
long double CrossingAt(std::int64_t edge, std::int64_t a0, std::int64_t b0, std::int64_t a1,
                       std::int64_t b1) {
    const Int128 offset = Int128{edge} - a0;
    const Int128 span = Int128{a1} - a0;
    const Int128 rise = Int128{b1} - b0;
    // |offset| <= |span| < 2^64 and |rise| < 2^64, so the product fits 128 unsigned bits and the
    // quotient fits 64 bits.
    const UInt128 product = Magnitude(offset) * Magnitude(rise);
    const UInt128 divisor = Magnitude(span);
    const UInt128 whole = product / divisor;
    const UInt128 rest = product % divisor;
    const int sign = Sign(offset) * Sign(rise) * Sign(span);
    const Int128 wholePart = Int128{b0} + sign * static_cast<Int128>(whole);
    const long double fraction = static_cast<long double>(static_cast<std::uint64_t>(rest)) /
                                 static_cast<long double>(static_cast<std::uint64_t>(divisor));
    return static_cast<long double>(wholePart) + sign * fraction;
}

struct Candidate {
    long double x;
    long double y;
};

}  // namespace

std::optional<ClippedSegment> ClipSegment(Point from, Point to, const ClipRectangle& rect) {
    const auto inside = [&rect](long double x, long double y) {
        return x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
    };
    std::vector<Candidate> points;
    const auto addEnd = [&](Point p) {
        if (p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom)
            points.push_back({static_cast<long double>(p.x), static_cast<long double>(p.y)});
    };
    addEnd(from);
    addEnd(to);
    const auto between = [](std::int64_t v, std::int64_t a, std::int64_t b) {
        return v >= std::min(a, b) && v <= std::max(a, b);
    };
    if (from.x != to.x) {
        for (const std::int64_t edge : {rect.left, rect.right}) {
            if (!between(edge, from.x, to.x)) continue;
            const long double y = CrossingAt(edge, from.x, from.y, to.x, to.y);
            if (inside(edge, y)) points.push_back({static_cast<long double>(edge), y});
        }
    }
    if (from.y != to.y) {
        for (const std::int64_t edge : {rect.top, rect.bottom}) {
            if (!between(edge, from.y, to.y)) continue;
            const long double x = CrossingAt(edge, from.y, from.x, to.y, to.x);
            if (inside(x, edge)) points.push_back({x, static_cast<long double>(edge)});
        }
    }
    if (points.empty()) return std::nullopt;

    // All candidates lie on the segment, so the coordinate that changes most orders them.
    const Int128 dx = Int128{to.x} - from.x;
    const Int128 dy = Int128{to.y} - from.y;
    const bool byX = Magnitude(dx) >= Magnitude(dy);
    const int direction = byX ? Sign(dx) : Sign(dy);
    const auto key = [&](const Candidate& c) { return direction * (byX ? c.x : c.y); };
    const auto [first, last] = std::minmax_element(
        points.begin(), points.end(),
        [&](const Candidate& a, const Candidate& b) { return key(a) < key(b); });
    return ClippedSegment{static_cast<double>(first->x), static_cast<double>(first->y),
                          static_cast<double>(last->x), static_cast<double>(last->y)};
}

}  // namespace wirolit
