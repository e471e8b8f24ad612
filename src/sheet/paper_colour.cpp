#include "sheet/paper_colour.h"

#include <algorithm>

#include "sheet/paper_level.h"

namespace wirolit {

namespace {

// A channel that the paper hardly sends back is weighed at most this many times the others'
// mean, so that its noise does not become colour.
constexpr std::uint64_t kMostWeight = 4 * 256;

}  // namespace

PaperColour::PaperColour(const std::array<std::uint64_t, 3>& sums) {
    const std::uint64_t total = sums[0] + sums[1] + sums[2];
    if (total == 0) return;
    for (std::size_t c = 0; c < 3; ++c) {
        // 256 (total / 3) / sums[c], rounded.
        const std::uint64_t weight =
            sums[c] == 0 ? kMostWeight : (512 * total + 3 * sums[c]) / (6 * sums[c]);
        weights_[c] = static_cast<std::int32_t>(std::clamp<std::uint64_t>(weight, 1, kMostWeight));
    }
}

std::int32_t PaperColour::Difference(std::int32_t red, std::int32_t green, std::int32_t blue,
                                     std::int32_t level) const {
    const std::int32_t r = red * weights_[0], g = green * weights_[1], b = blue * weights_[2];
    const std::int32_t spread = std::max({r, g, b}) - std::min({r, g, b});
    // The spread is in 256ths of a channel; three channels make the level's R + G + B.
    return ColourContrast(spread, level);
}

}  // namespace wirolit
