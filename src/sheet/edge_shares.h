// A body's pixels on its edge counted by their share of it, so that a body's area and moments are
// those of the edge drawn where the photo's level is half-way between the body and the paper,
// not of whole pixels wherever the threshold cut.
//
// The edge's band is every pixel within kEdgeBand pixels (along rows, columns and diagonals) of
// both a body pixel and a pixel that is not the body's, and further on the side where a threshold
// off the half-way level left the mask's edge. A pixel of the band holds the share
//   (S - P) / (B - P),
// S its R + G + B, P the paper's level beside the body and B the body's own level, from 0 to 1 in
// steps of 1 / kShareOne; a share within the photo's grain of 0 or 1 counts as 0 or 1. Light
// that falls across the page multiplies paper and body alike, so both levels are kept as
// contrasts to the paper's level beneath (PaperLevel): the body's from its pixels deepest inside
// it, away from the blur and ringing of its edge, the paper's from a ring of pixels a little way
// out from the band, each fitted across the body as a plane. Within the band the shares add up
// to the body's area on either side of the half-way line. Blur keeps the area but spreads the
// shares, and so the second moments, by its variance, which the width of the edge's fall gives
// and which is taken away. Every other pixel of the body counts whole, as without shares.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "detection/body_rule.h"
#include "platform/bitmap.h"
#include "properties/mass_properties.h"
#include "sheet/gray_picture.h"
#include "sheet/hard_shadow.h"
#include "sheet/homography.h"
#include "sheet/paper_level.h"
#include "sheet/working_area.h"

namespace wirolit {

// How far the band reaches on either side of the edge, in pixels.
inline constexpr std::int32_t kEdgeBand = 3;

// What a body's edge is judged against: the photo's sums, the paper's level, the working area
// (no pixel outside it has a share), the mask of every body (a pixel of another body has none),
// the body's tone and, given, the pixels within kEdgeBand of a hard shadow (sheet/hard_shadow).
// The shadow is paper in less light: beside it the mask's edge is the shadow's split, half-way
// between part and shadow, and its pixels count whole, none of the shadow's; and the paper's
// level beside the body is the lit paper's, without them.
struct EdgeSurroundings {
    const GrayPicture& picture;
    const PaperLevel& paper;
    const RowSpans& spans;
    const Bitmap& mask;
    BodyTone tone = BodyTone::Dark;
    const BitPlane* nearShadow = nullptr;
};

// One run of a body: row, first column, the column after the last.
using BodyRun = std::array<std::int32_t, 3>;

// The area integrals on the sheet (under `fit`, through its lens, with its winding's sign as
// AddRunOnSheet's) of the body whose runs are `runs`, sorted by row and then column, each pixel of
// its edge's band weighted by its share. A body with no pixel deep enough inside it to give its
// level, or whose level is within a few percent of the paper's, counts its pixels whole.
// `pixels` counts the body's own pixels.
AreaMoments SharedSumsOnSheet(std::span<const BodyRun> runs, const EdgeSurroundings& around,
                              const SheetFit& fit);

}  // namespace wirolit
