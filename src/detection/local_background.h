// The background's own level across a picture whose light is not even, for a threshold that
// follows it: the level of R + G + B that the background has at each pixel, estimated at a scale
// larger than the bodies.
//
// The candidate area is cut into square tiles about 2 x radius pixels a side. In each tile the
// background's level is a percentile of the tile's R + G + B: the 20th under light bodies, which
// lie above a darker background, and the 80th under dark ones, so that bodies covering up to four
// fifths of a tile leave its level to the background. Between the tiles' centres the level runs
// bilinearly, and beyond the outer centres it stays level: a smooth surface through the
// background, from which the picture is measured as contrast (R + G + B less the level).
// Levels are whole values of R + G + B, so that the contrast, its histogram and the
// classification are exact integers. The tiles and the weights between them are laid out along
// the upright picture's axes, so that a picture measured upright has the levels of the same
// picture turned upright and stored so.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "detection/body_rule.h"

namespace wirolit {

// The radius of a picture that names none: the twelfth of its longer side, at least 8 pixels.
std::int32_t DefaultBackgroundRadius(std::int32_t width, std::int32_t height);

class LocalBackground {
  public:
    // The sums of row y at the area's columns [left, right), into `sums`.
    using RowSource = std::function<void(std::int32_t y, std::uint16_t* sums)>;

    // Which way the stored picture's columns and rows run in the upright picture: against its
    // axes (reversed) or along them.
    struct Reversed {
        bool columns = false;
        bool rows = false;
    };

    // The tiles of an area about 2 x radius pixels a side, counted along the upright axes: the
    // tile of each stored column and each stored row of the area.
    struct Tiles {
        std::int32_t columns = 1;
        std::int32_t rows = 1;
        std::vector<std::int32_t> ofColumn;  // the area's columns, left to right as stored
        std::vector<std::int32_t> ofRow;     // the area's rows, top to bottom as stored
    };
    static Tiles TilesOf(const CandidateArea& area, std::int32_t radius, Reversed reversed);

    // Estimates the levels of `area` (not empty) from the rows that `rows` gives, every row of
    // the area once, in bands on helper threads where the area is large.
    LocalBackground(const CandidateArea& area, std::int32_t radius, BodyTone tone,
                    Reversed reversed, const RowSource& rows);

    // The surface through `levels`, one for each tile of TilesOf(area, radius, reversed), by
    // rows of tiles and then columns.
    LocalBackground(const CandidateArea& area, std::int32_t radius, Reversed reversed,
                    std::vector<std::int32_t> levels);

    // The background's level at each column [left, right) of row y of the area.
    void Levels(std::int32_t y, std::int32_t* levels) const;
    // The level at each column [begin, end) of row y, a part of the area's [left, right).
    void Levels(std::int32_t y, std::int32_t begin, std::int32_t end, std::int32_t* levels) const;

    std::int32_t TileColumns() const { return columns_; }
    std::int32_t TileRows() const { return rows_; }

  private:
    // Where place `at` of [0, n), counted along the upright axis, lies between the tiles'
    // centres: the tile before it and the weight of the tile after it, in 1/65536.
    struct Between {
        std::int32_t tile = 0;
        std::int32_t weight = 0;
    };
    static Between Place(std::int32_t at, std::int32_t n, std::int32_t count);

    CandidateArea area_;
    Reversed reversed_;
    std::int32_t columns_ = 1;
    std::int32_t rows_ = 1;
    std::vector<std::int32_t> levels_;  // of each tile, by the stored rows and columns' tiles
    std::vector<Between> alongRow_;     // for each column of the area
};

}  // namespace wirolit
