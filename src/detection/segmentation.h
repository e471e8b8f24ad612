// Threshold segmentation of the working picture into the black-on-white mask.
#pragma once

#include <cstdint>

#include "platform/bitmap.h"
#include "platform/progress.h"

namespace wirolit {

// The blank mask of a freshly loaded picture: all white, in the storage the mask always has.
Bitmap BlankMask(std::int32_t width, std::int32_t height);

// Every pixel of rows 1..H-1, columns 1..W-1 whose R + G + B is at most `threshold` becomes black
// in `mask`, every other visited pixel white; row 0 and column 0 are never touched. The counts
// are updated in place; the bar is set after every row and to 0 at the end. Large pictures are
// classified in bands of rows on helper threads first; the numbers and the bar then follow the
// rows in order, exactly as a scan pixel by pixel leaves them after each row. A mask smaller than
// the source is written as far as it reaches.
void DetectObject(const Bitmap& source, Bitmap& mask, std::int32_t threshold,
                  std::int32_t& objectPixelCount, std::int32_t& firstObjectRow,
                  std::int32_t& lastObjectRow, ProgressSink& bar);

}  // namespace wirolit
