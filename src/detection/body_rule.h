// Which pixels of a picture are body: the tone of the body against its background, how the
// threshold on R + G + B is chosen, and the part of the picture the body may lie in.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/orientation.h"
#include "platform/pixel_box.h"

namespace wirolit {

// A dark body has R + G + B at most the threshold; a light body has R + G + B above it. Auto is
// whatever differs from the printed sheet's paper (sheet/paper_level), and only against it.
enum class BodyTone { Dark, Light, Auto };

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
    // The rule is of the upright picture, which the file's orientation turns the stored one into,
    // rather than of the stored picture: the region is given there, and the row 0 and column 0
    // that are never body are the upright picture's.
    bool upright = false;
    // The background's radius in pixels of ThresholdMethod::Local; none: the picture's default.
    std::optional<std::int32_t> localRadius{};
    // An automatic threshold keeps the R + G + B of every pixel that can be body once the mask
    // is made (two bytes a pixel), for the shares of the bodies' edges.
    bool keepSums = false;
};

// The pixels that can be body under a rule, in stored coordinates: the picture as the rule sees
// it (upright or stored) less its row 0 and column 0, which are never body, within the region.
// Seen upright, row 0 and column 0 may be any two sides of the stored picture.
struct CandidateArea {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;   // one past the last column
    std::int32_t bottom = 0;  // one past the last row

    bool Empty() const { return left >= right || top >= bottom; }
    bool HasRow(std::int32_t y) const { return y >= top && y < bottom && left < right; }
    PixelBox Box() const;
};

// The candidate area of a stored picture of width x height that `orientation` turns upright.
CandidateArea CandidateAreaOf(const BodyRule& rule, std::int32_t width, std::int32_t height,
                              Orientation orientation);

// True when a pixel that can be body, of R + G + B `sum`, is body at `threshold`.
constexpr bool IsBodySum(BodyTone tone, std::int32_t sum, std::int32_t threshold) {
    return tone == BodyTone::Dark ? sum <= threshold : sum > threshold;
}

}  // namespace wirolit
