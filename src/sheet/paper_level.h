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
//
// The paper tiles' pixels give the paper's colour too (sheet/paper_colour), so that a pixel is
// judged by its colour as well as its brightness against the paper beneath it, and a thick
// part's hard shadow (sheet/hard_shadow) is told from the part.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "detection/auto_threshold.h"
#include "detection/body_rule.h"
#include "detection/local_background.h"
#include "platform/bitmap.h"
#include "platform/pixel_box.h"
#include "sheet/gray_picture.h"
#include "sheet/paper_colour.h"
#include "sheet/working_area.h"

namespace wirolit {

// A pixel's contrast to the paper beneath it is 512 (R + G + B) / level, rounded down and at most
// kMaxChannelSum: paper is near 512, a body's pixel below it (or, light, above it).
inline constexpr std::int32_t kPaperContrastOne = 512;

// PaperContrast's value for R + G + B `sum` over paper of `level` (a level below 1 counts as 1).
std::int32_t PaperContrast(std::int32_t sum, std::int32_t level);
// The colour difference of a spread of channels, in 256ths of a channel, over paper of `level`:
// 6 spread / level (512 for a spread of a third of the level) rounded down, at most
// kMaxChannelSum.
std::int32_t ColourContrast(std::int32_t spread, std::int32_t level);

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
    // The paper's colour: the mean of the pixels of its tiles.
    const PaperColour& Colour() const { return colour_; }

  private:
    PixelBox box_;
    std::int32_t paperTiles_ = 0;
    PaperColour colour_;
    LocalBackground surface_;
};

// A colour difference of at most this much (an eighth of the paper's mean channel) is the
// paper's colour: well above the noise of paper and of greys, well below a coloured part's.
inline constexpr std::int32_t kNeutralColour = 64;
// With a fixed threshold under BodyTone::Auto, a colour difference above this is body.
inline constexpr std::int32_t kFixedColour = 128;

// The contrast of a pixel of PaperContrast `contrast` and colour difference `colour` to paper
// whose grain of colour (the difference that noise alone gives its pixels) is `grain`, its
// colour counted as a distance from the paper: kPaperContrastOne less the length of
// (kPaperContrastOne - contrast, colour less grain, at least 0), rounded toward the paper, on
// the side the contrast lies (the dark side at kPaperContrastOne), within 0 to kMaxChannelSum.
// Without colour beyond the grain it is the contrast itself.
std::int32_t ColouredContrast(std::int32_t contrast, std::int32_t colour, std::int32_t grain);

// The colour differences are counted in bands of kColourStep.
inline constexpr std::int32_t kColourStep = 8;
inline constexpr std::int32_t kColourBands = kMaxChannelSum / kColourStep + 1;

// What the automatic thresholds against the paper are chosen from, over the pixels of a picture
// in spans within the paper's box.
struct PaperHistograms {
    SumHistogram contrasts{};  // of PaperContrast
    SumHistogram colours{};    // of the colour difference
    // The contrasts of the pixels whose colour difference is in each band: kColourBands rows of
    // kMaxChannelSum + 1.
    std::vector<std::uint64_t> contrastsByColour;

    // The contrasts of the pixels of the paper's colour (kNeutralColour).
    SumHistogram NeutralContrasts() const;
    // The paper's grain of colour: the 75th percentile of the colour differences, as the paper
    // covers most of the working area.
    std::int32_t ColourGrain() const;
    // Of ColouredContrast under `grain`, each band's colour difference taken at its middle (the
    // contrast itself in the bands wholly within the grain).
    SumHistogram ColouredContrasts(std::int32_t grain) const;
    // How many pixels are not of the paper's colour, of contrast at most `contrastThreshold`.
    std::uint64_t Coloured(std::int32_t contrastThreshold) const;
};

// The histograms of the pixels of `picture` in `spans` within the paper's box, in bands of rows
// on helper threads.
PaperHistograms HistogramsInside(const GrayPicture& picture, const RowSpans& spans,
                                 const PaperLevel& paper);

// What makes a pixel body. Dark and Light: its PaperContrast (relative) or its R + G + B under
// `tone` at `threshold`. Auto, relative: its ColouredContrast at most `threshold` (below
// kPaperContrastOne), or as far above kPaperContrastOne as that is below it, or further (the
// sides the other way round for a threshold above kPaperContrastOne); with a fixed threshold,
// R + G + B at most `threshold` or a colour difference above kFixedColour.
struct PaperRule {
    BodyTone tone = BodyTone::Dark;
    bool relative = true;
    std::int32_t threshold = 0;
    // Auto, relative: the paper's grain of colour (ColouredContrast).
    std::int32_t colourGrain = 0;
    // A hard shadow's split of PaperContrast (sheet/hard_shadow), on the dark side: the body's
    // pixels of the paper's colour above it are shadow within `shadowReach` pixels of a part's
    // core, unless they lie within `shadowNear` of both the core and the lit paper.
    std::optional<std::int32_t> shadowSplit{};
    std::int32_t shadowNear = 1;
    std::int32_t shadowReach = 0;
};

// The dark side's threshold of a relative rule's `threshold` under `tone`: itself, or under
// Auto its mirror about kPaperContrastOne when it lies above.
std::int32_t DarkContrastOf(BodyTone tone, std::int32_t threshold);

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
