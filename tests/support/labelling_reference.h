// Labelling as its definition reads, for comparing the labeller with: flood fills over a picture
// of labels, one pixel at a time.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "detection/labelling.h"
#include "platform/bitmap.h"
#include "platform/orientation.h"

namespace wirolit::testing {

// The bodies of `mask` under the options `o` into `bodies`, every one that passes the filters;
// false when there are more than the limit.
inline bool ReferenceLabels(const Bitmap& mask, const LabellingOptions& o,
                            std::vector<LabelledBody>& bodies) {
    // Cleared before the early return below, so empty bounds leave an empty list and not a
    // previous call's bodies.
    bodies.clear();
    const std::int32_t w = mask.Width();
    const std::int32_t h = mask.Height();
    // Clips the bounds to the mask, with right and bottom exclusive: x = -2 and width = 5 give
    // left 0 and right 3.
    const std::int32_t left = std::max(0, o.bounds.x);
    const std::int32_t top = std::max(0, o.bounds.y);
    const std::int32_t right = std::min(w, o.bounds.x + o.bounds.width);
    const std::int32_t bottom = std::min(h, o.bounds.y + o.bounds.height);
    if (left >= right || top >= bottom) return true;
    const auto inside = [&](std::int32_t x, std::int32_t y) {
        return x >= left && x < right && y >= top && y < bottom;
    };
    const auto at = [w](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    };
    const std::vector<std::array<int, 2>> four = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    std::vector<std::array<int, 2>> all = four;
    all.insert(all.end(), {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}});
    const bool eight = o.connectivity == Connectivity::Eight;
    // Sized for the whole mask so that `at` can index it with mask coordinates; only pixels within
    // the clipped bounds are filled in, where a mask value of 0 counts as body.
    std::vector<int> body(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x) body[at(x, y)] = mask.Pixel(x, y) == 0;

    // Flood fills `label` from (x, y) through pixels whose body value is `value`.
    std::vector<int> label(body.size(), 0);
    // A pixel is marked when it is queued, not when it is taken out, so it enters the queue only
    // once. `mark` must not be 0, which stands for unvisited.
    const auto flood = [&](std::int32_t x0, std::int32_t y0, int value, int mark, bool byEight) {
        std::deque<std::array<std::int32_t, 2>> queue{{x0, y0}};
        label[at(x0, y0)] = mark;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            for (const auto& [dx, dy] : byEight ? all : four) {
                const std::int32_t nx = x + dx;
                const std::int32_t ny = y + dy;
                if (!inside(nx, ny) || body[at(nx, ny)] != value || label[at(nx, ny)] != 0)
                    continue;
                label[at(nx, ny)] = mark;
                queue.push_back({nx, ny});
            }
        }
    };
    // Background joined to the border of the bounds is flooded first; what stays unmarked is
    // enclosed. The background uses the opposite connectivity to the bodies: when bodies join
    // diagonally, a diagonal line of body pixels must also close a hole, so the background may not
    // slip through it.
    if (o.fillHoles) {
        for (std::int32_t y = top; y < bottom; ++y) {
            for (std::int32_t x = left; x < right; ++x) {
                const bool border = x == left || x == right - 1 || y == top || y == bottom - 1;
                if (border && body[at(x, y)] == 0 && label[at(x, y)] == 0)
                    flood(x, y, 0, 1, !eight);
            }
        }
        // Body pixels are unmarked here too, but setting them to 1 again changes nothing.
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = left; x < right; ++x)
                if (label[at(x, y)] == 0) body[at(x, y)] = 1;
        // The body flood below takes any nonzero label as visited, so the background marks have to
        // go.
        std::fill(label.begin(), label.end(), 0);
    }
    int count = 0;
    for (std::int32_t y = top; y < bottom; ++y)
        for (std::int32_t x = left; x < right; ++x)
            if (body[at(x, y)] == 1 && label[at(x, y)] == 0) flood(x, y, 1, ++count, eight);

    const PixelTurn turn(o.order, w, h);
    const std::int64_t uprightWidth = turn.UprightSize()[0];
    struct Found {
        LabelledBody body;
        std::int64_t first = INT64_MAX;
    };
    std::vector<Found> found(static_cast<std::size_t>(count));
    // The corner starts at the maximum for the running minimum; width and height stay 0 until the
    // far corner is known.
    for (Found& f : found) f.body.box = {INT32_MAX, INT32_MAX, 0, 0};
    std::vector<std::array<std::int32_t, 2>> far(found.size(), {-1, -1});
    for (std::int32_t y = top; y < bottom; ++y) {
        for (std::int32_t x = left; x < right; ++x) {
            if (body[at(x, y)] != 1) continue;
            // Labels run from 1 to `count`, so label 1 is found[0].
            const auto i = static_cast<std::size_t>(label[at(x, y)] - 1);
            Found& f = found[i];
            MaskSums& s = f.body.sums;
            ++s.count;
            s.sumX += x;
            s.sumY += y;
            s.sumXX += Int128{x} * x;
            s.sumYY += Int128{y} * y;
            s.sumXY += Int128{x} * y;
            f.body.box.x = std::min(f.body.box.x, x);
            f.body.box.y = std::min(f.body.box.y, y);
            far[i] = {std::max(far[i][0], x), std::max(far[i][1], y)};
            // The edge is that of the clipped bounds, which may lie inside the picture.
            if (x == left || x == right - 1 || y == top || y == bottom - 1)
                f.body.touchesEdge = true;
            // The body's rank is its earliest pixel in row order of the upright picture: at
            // upright width 10, upright (3, 2) gives 2 * 10 + 3 = 23.
            const auto upright = turn.Upright(x, y);
            f.first = std::min(f.first, upright[1] * uprightWidth + upright[0]);
        }
    }
    std::vector<Found> kept;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Found& f = found[i];
        // `far` is inclusive, hence the + 1: columns 4 to 6 make a width of 3.
        f.body.box.width = far[i][0] - f.body.box.x + 1;
        f.body.box.height = far[i][1] - f.body.box.y + 1;
        // The count includes filled holes, so filling can lift a body over the minimum.
        if (f.body.sums.count < o.minPixels) continue;
        if (o.excludeEdgeBodies && f.body.touchesEdge) continue;
        kept.push_back(f);
    }
    std::sort(kept.begin(), kept.end(),
              [](const Found& a, const Found& b) { return a.first < b.first; });
    for (const Found& f : kept) bodies.push_back(f.body);
    // The limit applies to bodies that passed the filters, and the full list is handed back even
    // when the result is false.
    return static_cast<std::int64_t>(bodies.size()) <= o.maxBodies;
}

}  // namespace wirolit::testing
