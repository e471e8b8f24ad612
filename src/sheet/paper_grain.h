// How even the sheet's paper looks in the working area. A printed sheet's paper is even from one
// pixel to the next; a photo of the sheet shown on a screen is not: the screen's pixel grid beats
// with the camera's into moire, and at the threshold its grain breaks into specks of body.
#pragma once

#include <cstdint>

#include "detection/body_rule.h"
#include "platform/pixel_box.h"
#include "sheet/gray_picture.h"
#include "sheet/paper_level.h"
#include "sheet/working_area.h"

namespace wirolit {

// The largest PaperGrain that is measured from.
inline constexpr double kMaxPaperGrain = 0.25;

// The mean difference of R + G + B between neighbours in a row that are both paper (not body
// under `tone` at `threshold`), over the paper's mean distance from the threshold, in every
// fourth row of `box` within `spans`; 0 when no two paper pixels are neighbours.
double PaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                  std::int32_t threshold, BodyTone tone);

// The same of each pixel's PaperContrast to `paper`, paper being what is not body under `tone`
// at that contrast's threshold `contrast`, in the paper's box.
double PaperGrain(const GrayPicture& picture, const RowSpans& spans, const PaperLevel& paper,
                  std::int32_t contrast, BodyTone tone);

// Raises SheetError (SheetFault::GrainyPaper) when PaperGrain passes kMaxPaperGrain.
void CheckPaperGrain(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                     std::int32_t threshold, BodyTone tone);
void CheckPaperGrain(const GrayPicture& picture, const RowSpans& spans, const PaperLevel& paper,
                     std::int32_t contrast, BodyTone tone);

}  // namespace wirolit
