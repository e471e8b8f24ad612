// Pictures of random bytes in any storage, for comparing fast paths with their references.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/bitmap.h"

namespace wirolit::testing {

// Random palette (for the palette formats) and random storage bytes; uniform bytes make the sums
// of three channels cluster around 382, where detection thresholds are tried.
inline Bitmap RandomPicture(PixelFormat format, std::int32_t w, std::int32_t h,
                            std::mt19937& random, ChannelMasks masks = {}) {
    Bitmap b(w, h, format);
    if (b.BitsPerPixel() <= 8 && format != PixelFormat::Mask1) {
        std::vector<ColourValue> palette(b.Palette().size());
        for (ColourValue& c : palette) c = random() & 0xFFFFFF;
        b.SetPalette(palette);
    }
    if (masks.red | masks.green | masks.blue) b.SetMasks(masks);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = b.Row(y);
        for (std::size_t i = 0; i < b.Stride(); ++i) row[i] = static_cast<std::uint8_t>(random());
    }
    return b;
}

// One storage of the parameterised comparisons.
struct FormatCase {
    std::string name;
    PixelFormat format;
    ChannelMasks masks;
};

}  // namespace wirolit::testing
