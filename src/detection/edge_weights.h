// A body's pixels on its edge counted by their share of it without the sheet, from the R + G + B
// that an automatic threshold keeps for each pixel that can be body, so that the body's area and
// moments are those of the edge drawn half-way between its own level and the background's.
//
// The band is every pixel within kEdgeReach pixels (along rows, columns and diagonals) of both
// the body and the background beside it. A pixel of the band weighs
//   (S - P) / (B - P),
// S its R + G + B, P the background's level beside the body and B the body's own level, from 0
// to 1 in steps of 1 / kWeightOne; a weight within the grain of 0 or 1 counts as 0 or 1, so that
// the noise of either side is not clamped into the area. B is the mean of the middle half of the
// body's pixels deepest inside it (kDeepest pixels in, or as deep as it goes down to kShallowest);
// P is the background's surface where one is known (auto:local), and otherwise the mean of the
// middle half of a ring kRingNear to kRingFar pixels out, other bodies' pixels left out. Every
// other pixel of the body weighs 1, every pixel of another body 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "detection/body_rule.h"
#include "platform/bitmap.h"
#include "platform/pixel_box.h"
#include "platform/run_sums.h"

namespace wirolit {

inline constexpr std::int32_t kWeightOne = 256;
inline constexpr std::int32_t kEdgeReach = 3;
// How far the band reaches on the half-way side of a mask's edge that the threshold left off
// half-way (the band's weights then differ from its body pixels by half a pixel or more of the
// outline's length); the ring moves out with it.
inline constexpr std::int32_t kWideReach = 6;
inline constexpr std::int32_t kDeepest = 8;
inline constexpr std::int32_t kShallowest = 4;
inline constexpr std::int32_t kRingNear = 5;
inline constexpr std::int32_t kRingFar = 8;

// What a body's edge is judged against: the R + G + B of every pixel of the picture as stored,
// row by row (`width` a row), the pixels that can be body (no other pixel weighs), the mask of
// every body; and, where it is known, the background's level at each pixel.
struct EdgeScene {
    std::span<const std::uint16_t> sums;
    std::int32_t width = 0;
    PixelBox candidates;
    const Bitmap& mask;
    // The level at columns [begin, end) of row y, into levels[0 .. end - begin).
    std::function<void(std::int32_t y, std::int32_t begin, std::int32_t end, std::int32_t* levels)>
        background;
};

// One run of a body: row, first column, the column after the last.
using EdgeRun = std::array<std::int32_t, 3>;

// The sums of the body whose runs are `runs` (in any order), each pixel weighted by its share in
// 1 / kWeightOne: every sum is kWeightOne times that of whole pixels where the body has no edge
// to weigh. A body with no pixel kShallowest deep, with no background beside it, or whose level
// is within 3 % of the background's counts its pixels whole (times kWeightOne).
MaskSums WeightedSums(std::span<const EdgeRun> runs, const EdgeScene& scene);

}  // namespace wirolit
