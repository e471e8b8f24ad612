// Which pixels of a picture are body: the tone of the body against its background, how the
// threshold on R + G + B is chosen, and the part of the picture the body may lie in.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pixel_box.h"

namespace wirolit {

// A dark body has R + G + B at most the threshold; a light body has R + G + B above it.
enum class BodyTone { Dark, Light };

// A threshold given as a number, or picked from the histogram of R + G + B of the pixels that can
// be body, by Otsu's method or by the triangle method; or Otsu's threshold of the contrast of
// each pixel against the background's own level around it (detection/local_background).
enum class ThresholdMethod { Fixed, Otsu, Triangle, Local };

struct BodyRule {
    BodyTone tone = BodyTone::Dark;
    ThresholdMethod method = ThresholdMethod::Fixed;
    // The threshold of ThresholdMethod::Fixed.
    std::int32_t threshold = 0;
    // Only pixels inside it can be body. It may reach past the picture, which clips it.
    std::optional<PixelBox> region;
    // The region is given in the upright picture, which the file's orientation turns the stored
    // one into, rather than in the stored picture.
    bool regionUpright = false;
    // The background's radius in pixels of ThresholdMethod::Local; none: the picture's default.
    std::optional<std::int32_t> localRadius{};
};

// The pixels that can be body under a rule in a picture of width x height: the region, less row 0
// and column 0, which are never body.
struct CandidateArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // one past the last column
    std::int32_t bottom = 0;  // one past the last row

    bool Empty() const { return left >= right || top >= bottom; }
    bool HasRow(std::int32_t y) const { return y >= top && y < bottom && left < right; }
};

CandidateArea CandidateAreaOf(const BodyRule& rule, std::int32_t width, std::int32_t height);

// True when a pixel that can be body, of R + G + B `sum`, is body at `threshold`.
constexpr bool IsBodySum(BodyTone tone, std::int32_t sum, std::int32_t threshold) {
    return tone == BodyTone::Dark ? sum <= threshold : sum > threshold;
}

}  // namespace wirolit
