#include "sheet/hard_shadow.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace wirolit {

namespace {

// The histogram is smoothed over this many contrasts on each side before its peaks are sought,
// against the noise of a few levels.
constexpr std::int32_t kSmoothing = 6;
// A peak is the highest value within this many contrasts on each side.
constexpr std::int32_t kPeakReach = 25;
// A part and a shadow at least a tenth of the paper's level apart.
constexpr std::int32_t kLeastGap = 51;
// Beside coloured parts, the split lies this far below the shadow's peak, clear of its noise.
constexpr std::int32_t kBelowShadow = 32;

std::uint64_t CountOf(const SumHistogram& h, std::int32_t from, std::int32_t to) {
    std::uint64_t n = 0;
    for (std::int32_t v = std::max(from, 0); v <= to; ++v) n += h[static_cast<std::size_t>(v)];
    return n;
}

// The steps of a growth by `radius`: each at most one more than twice the reach so far, so that
// a grown run stays whole, and less than a word.
template <typename Step>
void GrowthSteps(std::int32_t radius, Step step) {
    for (std::int32_t reach = 0; reach < radius;) {
        const std::int32_t s = std::min({2 * reach + 1, radius - reach, 63});
        step(s);
        reach += s;
    }
}

}  // namespace

std::optional<std::int32_t> ShadowSplit(const SumHistogram& neutralContrasts,
                                        std::int32_t threshold, std::uint64_t colouredPixels) {
    if (threshold < 1 || threshold > kMaxChannelSum) return std::nullopt;
    const auto n = static_cast<std::size_t>(threshold) + 1;
    std::vector<std::uint64_t> smooth(n);
    for (std::int32_t v = 0; v <= threshold; ++v) {
        smooth[static_cast<std::size_t>(v)] =
            CountOf(neutralContrasts, v - kSmoothing, std::min(v + kSmoothing, threshold));
    }
    const auto at = [&](std::int32_t v) { return smooth[static_cast<std::size_t>(v)]; };
    // The peaks, darkest first: the middle of a plateau that nothing near it tops.
    std::vector<std::int32_t> peaks;
    for (std::int32_t v = 0; v <= threshold; ++v) {
        if (at(v) == 0) continue;
        std::int32_t end = v;
        while (end < threshold && at(end + 1) == at(v)) ++end;
        bool top = true;
        for (std::int32_t u = std::max(v - kPeakReach, 0);
             top && u <= std::min(end + kPeakReach, threshold); ++u) {
            top = u >= v && u <= end ? true : at(u) < at(v);
        }
        if (top) peaks.push_back((v + end) / 2);
        v = end;
    }
    if (peaks.empty()) return std::nullopt;
    // The lightest peak that lies above a grey part's peak, a deep valley between them, with a
    // hundredth of the part's pixels or more and fewer than the part.
    for (auto s = peaks.rbegin(); s != peaks.rend(); ++s) {
        for (auto p = s + 1; p != peaks.rend(); ++p) {
            if (*s - *p < kLeastGap) continue;
            std::int32_t valley = *p;
            for (std::int32_t v = *p; v <= *s; ++v)
                if (at(v) < at(valley)) valley = v;
            if (2 * at(valley) > std::min(at(*p), at(*s))) continue;
            const std::uint64_t shadowPixels = CountOf(neutralContrasts, valley + 1, threshold);
            const std::uint64_t partPixels = CountOf(neutralContrasts, 0, valley) + colouredPixels;
            if (shadowPixels >= partPixels) return std::nullopt;
            if (100 * shadowPixels < partPixels) break;
            return (*p + *s) / 2;
        }
    }
    // No grey part: the highest level of the paper's colour beside coloured parts, a hundredth
    // of them or more and fewer than they are.
    const std::uint64_t neutral = CountOf(neutralContrasts, 0, threshold);
    const std::int32_t shadow = *std::max_element(
        peaks.begin(), peaks.end(), [&](std::int32_t a, std::int32_t b) { return at(a) < at(b); });
    if (neutral < colouredPixels && 100 * neutral >= colouredPixels)
        return std::max(shadow - kBelowShadow, 0);
    return std::nullopt;
}

BitPlane::BitPlane(std::int32_t width, std::int32_t height)
    : words_((std::max(width, 0) + 63) / 64),
      height_(std::max(height, 0)),
      bits_(static_cast<std::size_t>(words_) * static_cast<std::size_t>(height_), 0) {}

BitPlane BitPlane::Grown(std::int32_t radius) const {
    BitPlane across = *this;
    std::vector<std::uint64_t> row(static_cast<std::size_t>(words_));
    for (std::int32_t y = 0; y < height_; ++y) {
        std::uint64_t* bits = across.Row(y);
        GrowthSteps(radius, [&](std::int32_t s) {
            std::copy(bits, bits + words_, row.begin());
            for (std::int32_t w = 0; w < words_; ++w) {
                const auto i = static_cast<std::size_t>(w);
                const std::uint64_t up = (row[i] << s) | (w > 0 ? row[i - 1] >> (64 - s) : 0);
                const std::uint64_t down =
                    (row[i] >> s) | (w + 1 < words_ ? row[i + 1] << (64 - s) : 0);
                bits[w] = row[i] | up | down;
            }
        });
    }
    BitPlane out = across;
    GrowthSteps(radius, [&](std::int32_t s) {
        const BitPlane before = out;
        for (std::int32_t y = 0; y < height_; ++y) {
            std::uint64_t* bits = out.Row(y);
            for (const std::int32_t from : {y - s, y + s}) {
                if (from < 0 || from >= height_) continue;
                const std::uint64_t* other = before.Row(from);
                for (std::int32_t w = 0; w < words_; ++w) bits[w] |= other[w];
            }
        }
    });
    return out;
}

void LeaveOutShadows(Bitmap& mask, const BitPlane& core, const BitPlane& litPaper,
                     std::int32_t near, std::int32_t reach) {
    if (mask.Format() != PixelFormat::Mask1 || mask.Height() != core.Height() ||
        core.Height() != litPaper.Height() || core.Words() != litPaper.Words() ||
        mask.Stride() < static_cast<std::size_t>(core.Words()) * 8) {
        throw std::invalid_argument("the shadow's planes are not those of the mask");
    }
    const BitPlane nearCore = core.Grown(near);
    const BitPlane nearPaper = litPaper.Grown(near);
    const BitPlane shadowed = core.Grown(reach);
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        std::uint8_t* row = mask.Row(y);
        for (std::int32_t w = 0; w < core.Words(); ++w) {
            std::uint64_t bits = 0;
            std::memcpy(&bits, row + 8 * w, 8);
            const std::uint64_t edge = nearCore.Row(y)[w] & nearPaper.Row(y)[w];
            bits &= ~(~core.Row(y)[w] & shadowed.Row(y)[w] & ~edge);
            std::memcpy(row + 8 * w, &bits, 8);
        }
    }
}

}  // namespace wirolit
