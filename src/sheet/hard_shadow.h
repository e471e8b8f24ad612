// A thick part's hard shadow on the sheet, told from the part: paper in shadow keeps the
// paper's colour and, beside a part darker than it, is lighter than the part.
//
// Among the pixels whose colour is the paper's and whose contrast to the paper is on the body's
// side of the threshold, a hard shadow is a level of its own: a peak of their histogram lighter
// than the part's peak (a grey part's), or beside parts that are told by their colour. Its split
// is half-way between the two peaks (a little below the shadow's own when the parts are
// coloured). Pixels between that split and the threshold are then left out where they lie
// within `reach` of a part's core (the pixels darker than the split, or of another colour), unless
// they lie on a part's edge to the lit paper, within `near` of both: the edge of a part keeps the
// threshold's half-way, its edge to its shadow the split's, and a paler part far from a darker one
// stays whole.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "detection/auto_threshold.h"
#include "platform/bitmap.h"

namespace wirolit {

// The shadow's split of contrasts, from the histogram of the contrasts of the pixels of the
// paper's colour, those at most `threshold` (the body's side), and the count of the pixels on
// that side that differ from the paper in colour. None: no hard shadow is seen.
std::optional<std::int32_t> ShadowSplit(const SumHistogram& neutralContrasts,
                                        std::int32_t threshold, std::uint64_t colouredPixels);

// One bit a pixel of a picture, rows of whole 64-bit words: column x is bit x % 64 of word
// x / 64.
class BitPlane {
  public:
    BitPlane(std::int32_t width, std::int32_t height);

    std::uint64_t* Row(std::int32_t y) { return bits_.data() + Offset(y); }
    const std::uint64_t* Row(std::int32_t y) const { return bits_.data() + Offset(y); }
    static void Set(std::uint64_t* row, std::int32_t x) {
        row[x / 64] |= std::uint64_t{1} << (x % 64);
    }
    std::int32_t Words() const { return words_; }
    std::int32_t Height() const { return height_; }

    // Every pixel within `radius` columns and rows (a square) of a set one, set.
    BitPlane Grown(std::int32_t radius) const;

  private:
    std::size_t Offset(std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(words_);
    }
    std::int32_t words_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint64_t> bits_;
};

// Clears from `mask` (Mask1, body black) the shadow's pixels: those body pixels that are not
// `core` and lie within `reach` of it, unless they lie within `near` of both `core` and
// `litPaper`.
void LeaveOutShadows(Bitmap& mask, const BitPlane& core, const BitPlane& litPaper,
                     std::int32_t near, std::int32_t reach);

}  // namespace wirolit
