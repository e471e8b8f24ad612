// The paper's colour, and how far a pixel's colour is from it, whatever the light.
//
// Each channel is weighed so that the paper's own three come out equal (the white balance that
// makes the paper white, as the eye adapts to a lamp's warmth), and a pixel's colour difference
// is the spread of its three weighed channels, largest less smallest, over the paper's level
// beneath it: 0 for the paper, in the light or in a shadow, since both scale its channels
// alike, and for any grey, as a chroma that only a colour has. It is an integer on the scale of
// PaperContrast: 512 is a spread as large as the paper's mean channel.
#pragma once

#include <array>
#include <cstdint>

namespace wirolit {

class PaperColour {
  public:
    // Neutral: every channel weighed alike.
    PaperColour() = default;
    // The paper whose pixels' red, green and blue add up to `sums`.
    explicit PaperColour(const std::array<std::uint64_t, 3>& sums);

    // The colour difference of red, green and blue (0 to 255 each) over paper of R + G + B
    // `level` (a level below 1 counts as 1), 0 to kMaxChannelSum.
    std::int32_t Difference(std::int32_t red, std::int32_t green, std::int32_t blue,
                            std::int32_t level) const;
    // The weight of each channel, in 256ths.
    const std::array<std::int32_t, 3>& Weights() const { return weights_; }

  private:
    std::array<std::int32_t, 3> weights_{256, 256, 256};
};

}  // namespace wirolit
