#include "detection/edge_weights.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "platform/black_runs.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

enum : std::uint8_t { kBackground = 0, kBody = 1, kOtherBody = 2 };

// The grid around a body is worked in strips of rows, each with the rows within kPad above and
// below it, so that a strip's distances are exact up to kPad and the work needs a strip's bytes,
// not the body's box.
constexpr std::int32_t kStrip = 64;
constexpr std::int32_t kPad = 12;
// Strips are worked on at most this many threads at once, each with a strip's bytes of its own.
constexpr std::int32_t kMostBands = 6;
// Distances are kept to 15 (4 bits each way).
constexpr std::uint8_t kFar = 15;
// The contrasts' range, R + G + B less a level: -765 to 765.
constexpr std::int32_t kLowest = -765;
using Histogram = std::vector<std::int64_t>;

// The Chebyshev distance of each pixel of a w x h strip to the nearest pixel that `source` holds
// (at most kFar), into the low nibble of `d` (`high`: the high nibble); two sweeps of the eight
// neighbours give it exactly within the strip.
void DistanceTo(const std::vector<std::uint8_t>& state, std::uint8_t source, std::int32_t w,
                std::int32_t h, bool high, std::vector<std::uint8_t>& packed) {
    std::vector<std::uint8_t> d(state.size(), kFar);
    const auto at = [w](std::int32_t x, std::int32_t y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
               static_cast<std::size_t>(x);
    };
    const auto relax = [&](std::size_t to, std::int32_t x, std::int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        const std::uint8_t from = d[at(x, y)];
        if (from + 1 < d[to]) d[to] = static_cast<std::uint8_t>(from + 1);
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
    for (std::size_t i = 0; i < d.size(); ++i)
        packed[i] = high ? static_cast<std::uint8_t>((packed[i] & 0x0F) | (d[i] << 4))
                         : static_cast<std::uint8_t>((packed[i] & 0xF0) | d[i]);
}

// A level as the mean of the middle half of its values (sum / count), and their spread: the
// interquartile range.
struct Level {
    std::int64_t sum = 0;
    std::int64_t count = 0;
    std::int32_t spread = 0;
};

Level LevelOf(const Histogram& histogram) {
    Level level;
    std::int64_t n = 0;
    for (const std::int64_t c : histogram) n += c;
    if (n == 0) return level;
    const std::int64_t quarter = n >= 4 ? n / 4 : 0;
    const std::int64_t upper = std::min(3 * n / 4, n - 1);
    std::int64_t rank = 0;
    std::int32_t low = 0;
    std::int32_t high = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        const std::int64_t c = histogram[v];
        if (c == 0) continue;
        const auto value = static_cast<std::int32_t>(v) + kLowest;
        // Ranks [rank, rank + c) hold `value`.
        const std::int64_t from = std::max(rank, quarter);
        const std::int64_t to = std::min(rank + c, n - quarter);
        if (to > from) level.sum += (to - from) * value;
        if (n / 4 >= rank && n / 4 < rank + c) low = value;
        if (upper >= rank && upper < rank + c) high = value;
        rank += c;
    }
    level.count = n - 2 * quarter;
    level.spread = high - low;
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

// One strip of the grid as the passes see it: for each pixel of its rows, its state, its
// distances to the body (low nibble) and to the background (high nibble) and its contrast.
struct Strip {
    std::int32_t top = 0;  // the first row of the strip's own rows
    std::int32_t bottom = 0;
    std::int32_t padTop = 0;  // the first row held
    std::vector<std::uint8_t> state;
    std::vector<std::uint8_t> distances;
    std::vector<std::int16_t> contrast;
};

// A pixel that the band can reach, kept from the first pass so that the weights need no second
// pass over the strips.
struct BandPixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int16_t contrast = 0;
    std::uint8_t state = kBackground;
    std::uint8_t distances = 0;
};

}  // namespace

MaskSums WeightedSums(std::span<const EdgeRun> runs, const EdgeScene& scene) {
    MaskSums whole;
    if (runs.empty()) return whole;
    std::vector<EdgeRun> sorted(runs.begin(), runs.end());
    std::sort(sorted.begin(), sorted.end());
    std::int32_t left = sorted[0][1];
    std::int32_t right = sorted[0][2];
    const std::int32_t top = sorted.front()[0];
    const std::int32_t bottom = sorted.back()[0] + 1;
    for (const auto& [row, begin, end] : sorted) {
        AddRun(whole, row, begin, end);
        left = std::min(left, begin);
        right = std::max(right, end);
    }
    const MaskSums wholeWeighted = Scaled(whole, kWeightOne);
    // A pixel kShallowest deep needs that many of the body's pixels on every side of it.
    if (std::min(right - left, bottom - top) < 2 * kShallowest - 1) return wholeWeighted;
    // The first of the sorted runs of each row of the body.
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(bottom - top) + 1, sorted.size());
    for (std::size_t i = sorted.size(); i-- > 0;)
        rowStart[static_cast<std::size_t>(sorted[i][0] - top)] = i;
    for (std::size_t r = rowStart.size() - 1; r-- > 0;)
        rowStart[r] = std::min(rowStart[r], rowStart[r + 1]);

    // The grid around the body that its band and its ring can reach, within the candidates.
    constexpr std::int32_t kMargin = kWideReach + kRingFar - kEdgeReach;
    const PixelBox& c = scene.candidates;
    const std::int32_t gx = std::max(left - kMargin, c.x);
    const std::int32_t gy = std::max(top - kMargin, c.y);
    const std::int32_t w = std::min(right + kMargin, c.x + c.width) - gx;
    const std::int32_t gBottom = std::min(bottom + kMargin, c.y + c.height);
    const auto uw = static_cast<std::size_t>(w);
    // Calls work(strip, band, x, y, i) for each pixel of each strip of the grid, i its place in
    // the strip, in bands of strips on helper threads where the grid is large.
    const std::int32_t strips = (gBottom - gy + kStrip - 1) / kStrip;
    const std::int32_t bands = BandsFor(std::int64_t{w} * (gBottom - gy), std::int64_t{1} << 20,
                                        std::min(strips, kMostBands));
    const auto forStrips = [&](const auto& work) {
        DoRowsInBands(
            0, strips, bands, [&](std::int32_t band, std::int32_t first, std::int32_t last) {
                Strip strip;
                std::vector<std::int32_t> surface(uw, 0);
                for (std::int32_t k = first; k < last; ++k) {
                    const std::int32_t s = gy + k * kStrip;
                    strip.top = s;
                    strip.bottom = std::min(s + kStrip, gBottom);
                    strip.padTop = std::max(gy, s - kPad);
                    const std::int32_t padBottom = std::min(gBottom, strip.bottom + kPad);
                    const auto rows = static_cast<std::size_t>(padBottom - strip.padTop);
                    strip.state.assign(rows * uw, kBackground);
                    strip.distances.assign(rows * uw, 0);
                    strip.contrast.assign(rows * uw, 0);
                    for (std::int32_t y = strip.padTop; y < padBottom; ++y) {
                        const std::size_t base = static_cast<std::size_t>(y - strip.padTop) * uw;
                        const auto fill = [&](std::int64_t b, std::int64_t e, std::uint8_t state) {
                            std::fill(
                                strip.state.begin() + static_cast<std::ptrdiff_t>(base + b - gx),
                                strip.state.begin() + static_cast<std::ptrdiff_t>(base + e - gx),
                                state);
                        };
                        ForEachBlackRun(
                            scene.mask, y, gx, gx + w,
                            [&](std::int64_t b, std::int64_t e) { fill(b, e, kOtherBody); });
                        if (y >= top && y < bottom) {
                            const auto r = static_cast<std::size_t>(y - top);
                            for (std::size_t i = rowStart[r];
                                 i < sorted.size() && sorted[i][0] == y; ++i)
                                fill(sorted[i][1], sorted[i][2], kBody);
                        }
                        if (scene.background) scene.background(y, gx, gx + w, surface.data());
                        const std::uint16_t* sums =
                            scene.sums.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(scene.width);
                        for (std::int32_t x = 0; x < w; ++x) {
                            strip.contrast[base + static_cast<std::size_t>(x)] =
                                static_cast<std::int16_t>(sums[gx + x] -
                                                          surface[static_cast<std::size_t>(x)]);
                        }
                    }
                    const auto h = static_cast<std::int32_t>(rows);
                    DistanceTo(strip.state, kBody, w, h, false, strip.distances);
                    DistanceTo(strip.state, kBackground, w, h, true, strip.distances);
                    for (std::int32_t y = strip.top; y < strip.bottom; ++y) {
                        const std::size_t base = static_cast<std::size_t>(y - strip.padTop) * uw;
                        for (std::int32_t x = 0; x < w; ++x)
                            work(strip, band, x + gx, y, base + static_cast<std::size_t>(x));
                    }
                }
            });
    };

    // The first pass: the contrasts of the body's pixels by their depth, of the two rings, and
    // the body's outline, counted by bands and then added up.
    constexpr std::size_t kBins = 2 * 765 + 1;
    const std::int32_t wideNear = kWideReach + kRingNear - kEdgeReach;
    struct Tally {
        std::vector<Histogram> byDepth{kDeepest + 1, Histogram(kBins, 0)};
        Histogram ring = Histogram(kBins, 0);
        Histogram wideRing = Histogram(kBins, 0);
        std::int64_t outline = 0;
        // The pixels the band can reach, while they are few (at most `kept`).
        std::vector<BandPixel> band;
        bool overflowed = false;
    };
    // The band's pixels are kept up to a sixteenth of a byte a pixel of the grid (an eighth as the
    // lists grow), and otherwise found
    // again in a pass over the strips.
    const std::size_t kept = std::max<std::size_t>(
        std::size_t{1} << 12, uw * static_cast<std::size_t>(gBottom - gy) /
                                  (16 * sizeof(BandPixel)) / static_cast<std::size_t>(bands));
    std::vector<Tally> tallies(static_cast<std::size_t>(bands));
    forStrips(
        [&](const Strip& strip, std::int32_t band, std::int32_t x, std::int32_t y, std::size_t i) {
            Tally& t = tallies[static_cast<std::size_t>(band)];
            const auto bin = static_cast<std::size_t>(strip.contrast[i] - kLowest);
            const std::int32_t toBody = strip.distances[i] & 0x0F;
            const std::int32_t toBackground = strip.distances[i] >> 4;
            if (!t.overflowed && ((strip.state[i] == kBody && toBackground <= kWideReach) ||
                                  (strip.state[i] == kBackground && toBody <= kWideReach))) {
                if (t.band.size() < kept) {
                    t.band.push_back({x, y, strip.contrast[i], strip.state[i], strip.distances[i]});
                } else {
                    t.overflowed = true;
                    t.band = {};
                }
            }
            if (strip.state[i] == kBody) {
                ++t.byDepth[static_cast<std::size_t>(std::min(toBackground, kDeepest))][bin];
                if (toBackground == 1) ++t.outline;
            } else if (strip.state[i] == kBackground) {
                if (toBody >= kRingNear && toBody <= kRingFar) ++t.ring[bin];
                if (toBody >= wideNear && toBody <= wideNear + kRingFar - kRingNear)
                    ++t.wideRing[bin];
            }
        });
    Tally& all = tallies[0];
    for (std::size_t b = 1; b < tallies.size(); ++b) {
        for (std::size_t v = 0; v < kBins; ++v) {
            for (std::size_t d = 0; d < all.byDepth.size(); ++d)
                all.byDepth[d][v] += tallies[b].byDepth[d][v];
            all.ring[v] += tallies[b].ring[v];
            all.wideRing[v] += tallies[b].wideRing[v];
        }
        all.outline += tallies[b].outline;
    }
    Histogram deep(kBins, 0);
    for (std::int32_t depth = kDeepest; depth >= kShallowest; --depth) {
        for (std::size_t v = 0; v < kBins; ++v)
            deep[v] += all.byDepth[static_cast<std::size_t>(depth)][v];
        if (std::any_of(deep.begin(), deep.end(), [](std::int64_t n) { return n > 0; })) break;
    }
    const Level body = LevelOf(deep);
    if (body.count == 0) return wholeWeighted;
    double surfaceMean = 0;
    if (scene.background) {
        double surfaceSum = 0;
        std::int64_t surfaceCount = 0;
        const std::int32_t h = gBottom - gy;
        std::vector<std::int32_t> surface(uw, 0);
        for (std::int32_t y = gy; y < gBottom; y += std::max(1, h / 8)) {
            scene.background(y, gx, gx + w, surface.data());
            for (const std::int32_t level : surface) surfaceSum += level;
            surfaceCount += w;
        }
        surfaceMean = surfaceSum / static_cast<double>(surfaceCount);
    }

    // The sums with the band reaching `inward` pixels into the body and `outward` out of it,
    // against the background's level of `ringOf`, and how far the band's weights exceed its body
    // pixels (below 0: fall short of them), in 1 / kWeightOne; none when the levels are too
    // close to tell.
    struct Weighed {
        MaskSums sums;
        std::int64_t excess = 0;
    };
    const auto weigh = [&](std::int32_t inward, std::int32_t outward,
                           const Histogram& ringOf) -> std::optional<Weighed> {
        const Level paper = LevelOf(ringOf);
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
        std::vector<Weighed> banded(static_cast<std::size_t>(bands));
        const auto visit = [&](std::int32_t band, std::int32_t x, std::int32_t y,
                               std::uint8_t state, std::uint8_t distances, std::int32_t value) {
            const std::int32_t toBody = distances & 0x0F;
            const std::int32_t toBackground = distances >> 4;
            std::int32_t change = 0;
            if (state == kBody && toBackground <= inward) {
                change = weightOf(value) - kWeightOne;
            } else if (state == kBackground && toBody <= outward) {
                change = weightOf(value);
            }
            if (change == 0) return;
            Weighed& mine = banded[static_cast<std::size_t>(band)];
            AddPixel(mine.sums, x, y, change);
            mine.excess += change;
        };
        if (std::any_of(tallies.begin(), tallies.end(),
                        [](const Tally& t) { return t.overflowed; })) {
            forStrips([&](const Strip& strip, std::int32_t band, std::int32_t x, std::int32_t y,
                          std::size_t i) {
                visit(band, x, y, strip.state[i], strip.distances[i], strip.contrast[i]);
            });
        } else {
            for (const Tally& t : tallies)
                for (const BandPixel& p : t.band)
                    visit(0, p.x, p.y, p.state, p.distances, p.contrast);
        }
        Weighed weighed{wholeWeighted, 0};
        for (const Weighed& b : banded) {
            weighed.sums += b.sums;
            weighed.excess += b.excess;
        }
        return weighed;
    };

    const std::optional<Weighed> first = weigh(kEdgeReach, kEdgeReach, all.ring);
    if (!first) return wholeWeighted;
    // Shares that differ from the mask's pixels by half a pixel or more of the outline's length:
    // the threshold left the mask's edge off half-way, and the band reaches further on the
    // half-way side (the ring with it, outwards).
    std::optional<Weighed> wider;
    if (2 * first->excess <= -kWeightOne * all.outline) {
        wider = weigh(kWideReach, kEdgeReach, all.ring);
    } else if (2 * first->excess >= kWeightOne * all.outline) {
        wider = weigh(kEdgeReach, kWideReach, all.wideRing);
    }
    const Weighed& chosen = wider ? *wider : *first;
    // Levels that leave nothing of the body (its deepest pixels unlike the rest of it) tell
    // nothing of its edge.
    return chosen.sums.count > 0 ? chosen.sums : wholeWeighted;
}

}  // namespace wirolit
