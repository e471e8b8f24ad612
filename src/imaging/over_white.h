// Composing a sample with its alpha over a white background: a transparent pixel of a picture
// is background, as a cut-out's surroundings are.
#pragma once

#include <algorithm>
#include <cstdint>

namespace wirolit {

// `value` and `alpha` in 0..255; `premultiplied` when the value was already multiplied by its
// alpha (associated alpha).
inline std::uint8_t OverWhite(std::uint32_t value, std::uint32_t alpha, bool premultiplied) {
    if (premultiplied)
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, value + 255 - alpha));
    return static_cast<std::uint8_t>((value * alpha + 255 * (255 - alpha) + 127) / 255);
}

}  // namespace wirolit
