// The paper's own level of R + G + B across the sheet's working area, and each pixel judged
// against the paper beneath it, so that light that is not even (a lamp to one side, the soft
// shadow of an arm) leaves the bodies' edges where they are.
//
// The working area's box is cut into square tiles a few millimetres a side, laid out along the
// upright picture's axes as detection/local_background lays its tiles. A tile is paper when it is
// even (the 10th percentile of R + G + B over its pixels and those within two pixels of it at
// least four fifths of the 90th: no edge of a body crosses it or runs along its side, though a
// soft shadow's edge may) and it is reached from the even tiles along the working area's outline,
// where no body lies, through even tiles whose levels (their medians) differ from their
// neighbour's by less than a quarter. A soft shadow's edge falls by a few percent from one
// tile to the next and is followed; a body, however pale, is entered only across its edge, whose
// tiles are not even, or from a tile of the paper a quarter or more above its own level. Every
// other tile (under and around a body, or a corner of the box outside the working area) takes the
// mean of its neighbours' levels, ring by ring from the paper. Between the tiles' centres the
// level runs bilinearly in fixed point. Every level is a whole value of R + G + B and every step
// an integer one, so that the levels do not depend on the threads or their order.
#pragma once

#include <cstdint>

#include "detection/auto_threshold.h"
#include "detection/body_rule.h"
#include "detection/local_background.h"
#include "platform/bitmap.h"
#include "platform/pixel_box.h"
#include "sheet/gray_picture.h"
#include "sheet/working_area.h"

namespace wirolit {

// A pixel's contrast to the paper beneath it is 512 (R + G + B) / level, rounded down and at most
// kMaxChannelSum: paper is near 512, a body's pixel below it (or, light, above it).
inline constexpr std::int32_t kPaperContrastOne = 512;

// PaperContrast's value for R + G + B `sum` over paper of `level` (a level below 1 counts as 1).
std::int32_t PaperContrast(std::int32_t sum, std::int32_t level);

class PaperLevel {
  public:
    // Estimates the paper's level over the pixels of `picture` in `spans` within `box` (their
    // Box), in tiles of about 2 x radius pixels a side; `reversed` as LocalBackground's.
    PaperLevel(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
               std::int32_t radius, LocalBackground::Reversed reversed);

    // The paper's level at columns [box.x, box.x + box.width) of row y of the box.
    void Levels(std::int32_t y, std::int32_t* levels) const { surface_.Levels(y, levels); }
    // The level at columns [begin, end) of row y, within the box's columns.
    void Levels(std::int32_t y, std::int32_t begin, std::int32_t end, std::int32_t* levels) const {
        surface_.Levels(y, begin, end, levels);
    }
    const PixelBox& Box() const { return box_; }
    // How many of the tiles were found to be paper, of how many.
    std::int32_t PaperTiles() const { return paperTiles_; }
    std::int32_t Tiles() const { return surface_.TileColumns() * surface_.TileRows(); }

  private:
    PixelBox box_;
    std::int32_t paperTiles_ = 0;
    LocalBackground surface_;
};

// The histogram of PaperContrast over the pixels of `picture` in `spans` within the paper's box,
// in bands of rows on helper threads.
SumHistogram ContrastHistogramInside(const GrayPicture& picture, const RowSpans& spans,
                                     const PaperLevel& paper);

// What makes a pixel body: its PaperContrast (relative) or its R + G + B under `tone` at
// `threshold`.
struct PaperRule {
    BodyTone tone = BodyTone::Dark;
    bool relative = true;
    std::int32_t threshold = 0;
};

struct PaperSplit {
    Bitmap mask;  // one bit a pixel, of the picture's size
    // Over the pixels classified that are not body: the median of R + G + B, and the
    // interquartile range of PaperContrast over kPaperContrastOne.
    std::int32_t level = 0;
    double spread = 0;
};

// The mask of the pixels of `picture` in `spans` and in `area` (CandidateAreaOf) that are body
// under `rule`, with the paper's level and spread, classified in bands on helper threads.
PaperSplit BodyAgainstPaper(const GrayPicture& picture, const RowSpans& spans,
                            const CandidateArea& area, const PaperLevel& paper,
                            const PaperRule& rule);

// The largest R + G + B that is body (dark) or not body (light) under threshold `contrast` of
// PaperContrast over paper of `level`: the threshold of R + G + B that the paper's own level has.
std::int32_t SumThresholdAt(std::int32_t contrast, std::int32_t level);

}  // namespace wirolit
