// Transparency composed over white, the background of every picture that has transparency: a
// transparent background reads as background, whatever colour its pixels store.
#pragma once

#include <algorithm>
#include <cstdint>

namespace wirolit {

// An 8-bit sample over white by its 8-bit opacity, to the nearest value.
constexpr std::uint8_t OverWhite(std::uint32_t sample, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((sample * alpha + 255 * (255 - alpha) + 127) / 255);
}

// The same for a sample that is `premultiplied` by its opacity (associated alpha) or not.
constexpr std::uint8_t OverWhite(std::uint32_t value, std::uint32_t alpha, bool premultiplied) {
    if (premultiplied)
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, value + 255 - alpha));
    return OverWhite(value, alpha);
}

}  // namespace wirolit
