#include "detection/edge_weights.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

namespace wirolit {

namespace {

enum : std::uint8_t { kBackground = 0, kBody = 1, kOtherBody = 2 };

// The Chebyshev distance of every pixel of a w x h grid to the nearest pixel that `source` holds,
// at most 255; two sweeps of the eight neighbours give it exactly.
std::vector<std::uint8_t> DistanceTo(const std::vector<std::uint8_t>& state, std::uint8_t source,
                                     std::int32_t w, std::int32_t h) {
    std::vector<std::uint8_t> d(state.size(), 255);
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    };
    const auto relax = [&](std::size_t to, std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const std::uint8_t from = d[at(x, y)];
        if (from < 255 && from + 1 < d[to]) d[to] = static_cast<std::uint8_t>(from + 1);
    };
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            const std::size_t i = at(x, y);
            if (state[i] == source) {
                d[i] = 0;
                continue;
            }
            relax(i, x - 1, y);
            relax(i, x - 1, y - 1);
            relax(i, x, y - 1);
            relax(i, x + 1, y - 1);
        }
    }
    for (std::int32_t y = h - 1; y >= 0; --y) {
        for (std::int32_t x = w - 1; x >= 0; --x) {
            const std::size_t i = at(x, y);
            relax(i, x + 1, y);
            relax(i, x + 1, y + 1);
            relax(i, x, y + 1);
            relax(i, x - 1, y + 1);
        }
    }
    return d;
}

// A level as the mean of the middle half of its values (sum / count), and their spread: the
// interquartile range.
struct Level {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    std::int32_t spread = 0;
};

Level LevelOf(std::vector<std::int32_t> values) {
    Level level;
    if (values.empty()) return level;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const std::size_t quarter = n >= 4 ? n / 4 : 0;
    for (std::size_t i = quarter; i < n - quarter; ++i) level.sum += values[i];
    level.count = static_cast<std::int64_t>(n - 2 * quarter);
    level.spread = values[(3 * n) / 4 == n ? n - 1 : (3 * n) / 4] - values[n / 4];
    return level;
}

// The pixel at (x, y) added `weight` times to `sums`.
void AddPixel(MaskSums& sums, std::int64_t x, std::int64_t y, std::int64_t weight) {
    sums.count += weight;
    sums.sumX += Int128{weight} * x;
    sums.sumY += Int128{weight} * y;
    sums.sumXX += Int128{weight} * (x * x);
    sums.sumYY += Int128{weight} * (y * y);
    sums.sumXY += Int128{weight} * (x * y);
}

MaskSums Scaled(MaskSums sums, std::int64_t by) {
    sums.count *= by;
    sums.sumX *= by;
    sums.sumY *= by;
    sums.sumXX *= by;
    sums.sumYY *= by;
    sums.sumXY *= by;
    return sums;
}

bool Black(const Bitmap& mask, std::int32_t x, std::int32_t y) {
    return (mask.Row(y)[x / 8] >> (x % 8)) & 1;
}

}  // namespace

MaskSums WeightedSums(std::span<const EdgeRun> runs, const EdgeScene& scene) {
    MaskSums whole;
    if (runs.empty()) return whole;
    std::int32_t left = runs[0][1];
    std::int32_t right = runs[0][2];
    std::int32_t top = runs[0][0];
    std::int32_t bottom = runs[0][0] + 1;
    for (const auto& [row, begin, end] : runs) {
        AddRun(whole, row, begin, end);
        left = std::min(left, begin);
        right = std::max(right, end);
        top = std::min(top, row);
        bottom = std::max(bottom, row + 1);
    }
    const MaskSums wholeWeighted = Scaled(whole, kWeightOne);

    // The grid around the body that its band and its ring can reach, within the candidates.
    constexpr std::int32_t kMargin = kWideReach + kRingFar - kEdgeReach;
    const PixelBox& c = scene.candidates;
    const std::int32_t gx = std::max(left - kMargin, c.x);
    const std::int32_t gy = std::max(top - kMargin, c.y);
    const std::int32_t w = std::min(right + kMargin, c.x + c.width) - gx;
    const std::int32_t h = std::min(bottom + kMargin, c.y + c.height) - gy;
    const auto at = [&](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y - gy) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x - gx);
    };
    std::vector<std::uint8_t> state(static_cast<std::size_t>(w) * static_cast<std::size_t>(h),
                                    kBackground);
    for (std::int32_t y = gy; y < gy + h; ++y)
        for (std::int32_t x = gx; x < gx + w; ++x)
            if (Black(scene.mask, x, y)) state[at(x, y)] = kOtherBody;
    for (const auto& [row, begin, end] : runs)
        for (std::int32_t x = begin; x < end; ++x) state[at(x, row)] = kBody;
    const std::vector<std::uint8_t> toBody = DistanceTo(state, kBody, w, h);
    const std::vector<std::uint8_t> toBackground = DistanceTo(state, kBackground, w, h);

    // Each pixel's contrast: R + G + B less the background's surface where it is known.
    std::vector<std::int32_t> contrast(state.size());
    std::vector<std::int32_t> surface(static_cast<std::size_t>(w), 0);
    for (std::int32_t y = gy; y < gy + h; ++y) {
        if (scene.background) scene.background(y, gx, gx + w, surface.data());
        const std::uint16_t* sums =
            scene.sums.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.width);
        for (std::int32_t x = gx; x < gx + w; ++x)
            contrast[at(x, y)] = sums[x] - surface[static_cast<std::size_t>(x - gx)];
    }

    std::vector<std::int32_t> deep;
    for (std::int32_t depth = kDeepest; depth >= kShallowest && deep.empty(); --depth) {
        for (std::size_t i = 0; i < state.size(); ++i)
            if (state[i] == kBody && toBackground[i] >= depth) deep.push_back(contrast[i]);
    }
    const Level body = LevelOf(std::move(deep));
    if (body.count == 0) return wholeWeighted;
    double surfaceMean = 0;
    if (scene.background) {
        double surfaceSum = 0;
        std::int64_t surfaceCount = 0;
        for (std::int32_t y = gy; y < gy + h; y += std::max(1, h / 8)) {
            scene.background(y, gx, gx + w, surface.data());
            for (const std::int32_t level : surface) surfaceSum += level;
            surfaceCount += w;
        }
        surfaceMean = surfaceSum / static_cast<double>(surfaceCount);
    }

    // The sums with the band reaching `inward` pixels into the body and `outward` out of it,
    // against the background's level of the ring from `near` out, and how far the band's weights
    // fall short of (below 0) or exceed its body pixels, in 1 / kWeightOne; none when the levels
    // are too close to tell.
    struct Weighed {
        MaskSums sums;
        std::int64_t excess = 0;
    };
    const auto weigh = [&](std::int32_t inward, std::int32_t outward,
                           std::int32_t near) -> std::optional<Weighed> {
        std::vector<std::int32_t> ring;
        for (std::size_t i = 0; i < state.size(); ++i) {
            if (state[i] == kBackground && toBody[i] >= near &&
                toBody[i] <= near + kRingFar - kRingNear)
                ring.push_back(contrast[i]);
        }
        const Level paper = LevelOf(std::move(ring));
        if (paper.count == 0) return std::nullopt;
        // The levels' difference, and each pixel's place between them, times the two counts.
        const Int128 apart = Int128{body.sum} * paper.count - Int128{paper.sum} * body.count;
        const double apartLevels = static_cast<double>(apart) / (static_cast<double>(paper.count) *
                                                                 static_cast<double>(body.count));
        const double backgroundLevel =
            static_cast<double>(paper.sum) / static_cast<double>(paper.count) + surfaceMean;
        if (apart == 0 || std::fabs(apartLevels) < 0.03 * std::fabs(backgroundLevel))
            return std::nullopt;
        // Weights within 2.5 standard deviations of either level's grain (the interquartile
        // range over 1.35) count as 0 or kWeightOne.
        const auto grain = [&](std::int32_t spread) {
            return std::min<std::int32_t>(
                static_cast<std::int32_t>(
                    std::lround(kWeightOne * 2.5 / 1.35 * spread / std::fabs(apartLevels))),
                kWeightOne / 4);
        };
        const std::int32_t nearZero = grain(paper.spread);
        const std::int32_t nearOne = kWeightOne - grain(body.spread);
        const Int128 den = apart < 0 ? -apart : apart;
        const auto weightOf = [&](std::int32_t value) {
            Int128 num = Int128{value} * paper.count * body.count - Int128{paper.sum} * body.count;
            if (apart < 0) num = -num;
            // Rounded to the nearest step, halves up.
            const Int128 scaled = 2 * kWeightOne * num + den;
            Int128 q = scaled / (2 * den);
            if (scaled % (2 * den) != 0 && scaled < 0) --q;
            const auto weight = static_cast<std::int32_t>(std::clamp<Int128>(q, 0, kWeightOne));
            if (weight <= nearZero) return 0;
            if (weight >= nearOne) return kWeightOne;
            return weight;
        };
        Weighed weighed{wholeWeighted, 0};
        for (std::int32_t y = gy; y < gy + h; ++y) {
            for (std::int32_t x = gx; x < gx + w; ++x) {
                const std::size_t i = at(x, y);
                std::int32_t change = 0;
                if (state[i] == kBody && toBackground[i] <= inward) {
                    change = weightOf(contrast[i]) - kWeightOne;
                } else if (state[i] == kBackground && toBody[i] <= outward) {
                    change = weightOf(contrast[i]);
                }
                if (change == 0) continue;
                AddPixel(weighed.sums, x, y, change);
                weighed.excess += change;
            }
        }
        return weighed;
    };

    const std::optional<Weighed> first = weigh(kEdgeReach, kEdgeReach, kRingNear);
    if (!first) return wholeWeighted;
    // Shares that differ from the mask's pixels by half a pixel or more of the outline's length:
    // the threshold left the mask's edge off half-way, and the band reaches further on the
    // half-way side (the ring with it, outwards).
    std::int64_t outline = 0;
    for (std::size_t i = 0; i < state.size(); ++i)
        if (state[i] == kBody && toBackground[i] == 1) ++outline;
    std::optional<Weighed> wider;
    if (2 * first->excess <= -kWeightOne * outline) {
        wider = weigh(kWideReach, kEdgeReach, kRingNear);
    } else if (2 * first->excess >= kWeightOne * outline) {
        wider = weigh(kEdgeReach, kWideReach, kWideReach + kRingNear - kEdgeReach);
    }
    const Weighed& chosen = wider ? *wider : *first;
    // Levels that leave nothing of the body (its deepest pixels unlike the rest of it) tell
    // nothing of its edge.
    return chosen.sums.count > 0 ? chosen.sums : wholeWeighted;
}

}  // namespace wirolit
