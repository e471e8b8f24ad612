// A picture's body told from a background that is not even: each pixel's contrast against the
// background's own level around it (detection/local_background), split by Otsu's threshold of
// the contrasts.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "detection/body_rule.h"
#include "detection/local_background.h"
#include "detection/sum_store.h"
#include "platform/bitmap.h"
#include "platform/orientation.h"

namespace wirolit {

struct LocalSplit {
    std::int32_t threshold = 0;  // of contrast, R + G + B less the level: -765 to 765
    std::int32_t radius = 0;     // of the background's tiles, in pixels
    // The background's surface that the contrasts were measured against.
    std::optional<LocalBackground> background;
};

// Classifies every row of `area` kept in `store` into `mask` (all white, of the picture's
// `width` x `height`) against the background of `radius` (none: the picture's default): a light
// body's contrast is above the threshold, a dark body's at most it. found[y] becomes the body
// pixels of row y; each row of the store is given back once classified. Throws Exception when the
// radius is larger than the picture or the contrasts are all one.
// `turn` is the one that makes the picture as measured (upright, or as stored) from the stored
// one: the background is laid out in the picture as measured.
LocalSplit ClassifyAgainstBackground(SumStore& store, const CandidateArea& area, BodyTone tone,
                                     std::optional<std::int32_t> radius, Orientation turn,
                                     Bitmap& mask, std::vector<std::int32_t>& found);

}  // namespace wirolit
