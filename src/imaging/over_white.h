// Transparency composed over white, the background of every picture that has transparency: a
// transparent background reads as background, whatever colour its pixels store.
#pragma once

#include <cstdint>

namespace wirolit {

// An 8-bit sample over white by its 8-bit opacity, to the nearest value.
constexpr std::uint8_t OverWhite(unsigned sample, unsigned alpha) {
    return static_cast<std::uint8_t>((sample * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace wirolit
