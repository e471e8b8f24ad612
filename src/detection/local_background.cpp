/*
 * Estimates how bright the background is around each pixel of an area, from a percentile in each
 * tile of a coarse grid and a blend between the tile centres. The estimating constructor first
 * delegates to the other one, which fixes the grid and each column's horizontal blend, then counts
 * a histogram per tile and stores its percentile. Levels reads both to produce one row at a time,
 * working out the vertical blend on each call. Tiles are counted along the upright axes, so stored
 * rows or columns that run backwards are mirrored before a tile is looked up.
 */
#include "detection/local_background.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "detection/auto_threshold.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

// A full weight in fixed point. An across weight times a down weight is therefore in units of
// 2^-32, which the shift at the end of Levels removes.
constexpr std::int32_t kWeightOne = 1 << 16;
// A band of tile rows is worth a thread of its own from this many pixels on.
constexpr std::int64_t kPixelsPerBand = std::int64_t{1} << 20;

// Rounds to the nearest whole number of tiles, so that they stretch or shrink to fit instead of
// leaving a narrow remainder: 1000 pixels at radius 80 give 6.25, so 6 tiles of about 167. The
// clamp allows no more tiles than pixels, which keeps every tile non-empty; it needs an extent of
// at least 1.
std::int32_t TileCount(std::int32_t extent, std::int32_t radius) {
    const double tiles = std::round(static_cast<double>(extent) / (2.0 * radius));
    return static_cast<std::int32_t>(std::clamp(tiles, 1.0, static_cast<double>(extent)));
}

// The value of rank floor(q (n - 1) / 100) among the n sums the histogram counts.
std::int32_t Percentile(const std::uint32_t* counts, std::int32_t percent) {
    std::uint64_t total = 0;
    for (std::int32_t v = 0; v <= kMaxChannelSum; ++v) total += counts[v];
    // Without this return, total - 1 would wrap around for an empty histogram.
    if (total == 0) return 0;
    // Ten sums at 20 percent give 9 * 20 / 100 = 1, the second smallest; at 80 percent the rank is
    // 7, the eighth smallest.
    const std::uint64_t rank = (total - 1) * static_cast<std::uint64_t>(percent) / 100;
    std::uint64_t seen = 0;
    for (std::int32_t v = 0; v <= kMaxChannelSum; ++v) {
        seen += counts[v];
        if (seen > rank) return v;
    }
    return kMaxChannelSum;
}

// The first place of tile k of `count` over places [0, n) along an upright axis.
std::int32_t TileStart(std::int32_t n, std::int32_t count, std::int32_t k) {
    // Ten places in three tiles start at 0, 3 and 6, and k = count gives 10, the end of the last
    // tile. Neighbours share a boundary, so no place is missed or counted twice.
    return static_cast<std::int32_t>(std::int64_t{n} * k / count);
}

}  // namespace

std::int32_t DefaultBackgroundRadius(std::int32_t width, std::int32_t height) {
    return std::max(8, std::max(width, height) / 12);
}

LocalBackground::Between LocalBackground::Place(std::int32_t at, std::int32_t n,
                                                std::int32_t count) {
    const auto centre = [&](std::int32_t k) {
        // The midpoint of the tile's first and last place, hence the - 1: tile [3, 6) is centred
        // on 4.
        return 0.5 * (TileStart(n, count, k) + TileStart(n, count, k + 1) - 1);
    };
    // Weight 0 keeps the level flat beyond the outer centres. With a single tile these two returns
    // cover every place, so the search below always has a next centre to stop at.
    if (at <= centre(0)) return {0, 0};
    if (at >= centre(count - 1)) return {count - 1, 0};
    std::int32_t k = 0;
    while (centre(k + 1) <= at) ++k;
    // Ten places in three tiles have centres 1, 4 and 7.5; place 2 lies a third of the way from 1
    // to 4 and gets tile 0 with weight 21845.
    const double share = (at - centre(k)) / (centre(k + 1) - centre(k));
    return {k, static_cast<std::int32_t>(std::lround(share * kWeightOne))};
}

LocalBackground::Tiles LocalBackground::TilesOf(const CandidateArea& area, std::int32_t radius,
                                                Reversed reversed) {
    const std::int32_t width = area.right - area.left;
    const std::int32_t height = area.bottom - area.top;
    Tiles tiles;
    tiles.columns = TileCount(width, radius);
    tiles.rows = TileCount(height, radius);
    const auto lay = [](std::int32_t n, std::int32_t count, bool against) {
        std::vector<std::int32_t> of(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < count; ++k) {
            // Walks the upright places and writes at the stored index, so that uneven tile widths
            // are mirrored too: with ten reversed places in three tiles, the four-wide last tile
            // takes stored places 0 to 3.
            for (std::int32_t u = TileStart(n, count, k); u < TileStart(n, count, k + 1); ++u)
                of[static_cast<std::size_t>(against ? n - 1 - u : u)] = k;
        }
        return of;
    };
    tiles.ofColumn = lay(width, tiles.columns, reversed.columns);
    tiles.ofRow = lay(height, tiles.rows, reversed.rows);
    return tiles;
}

LocalBackground::LocalBackground(const CandidateArea& area, std::int32_t radius, Reversed reversed,
                                 std::vector<std::int32_t> levels)
    : area_(area),
      reversed_(reversed),
      columns_(TileCount(area.right - area.left, radius)),
      rows_(TileCount(area.bottom - area.top, radius)),
      levels_(std::move(levels)) {
    // Levels indexes by tile row and column without checking, so a grid of another size has to be
    // refused here.
    if (levels_.size() != static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_))
        throw std::invalid_argument("the levels are not those of the area's tiles");
    const std::int32_t width = area.right - area.left;
    alongRow_.resize(static_cast<std::size_t>(width));
    // The horizontal blend is the same for every row, so it is worked out once per column and
    // kept.
    for (std::int32_t x = 0; x < width; ++x) {
        const std::int32_t u = reversed.columns ? width - 1 - x : x;
        alongRow_[static_cast<std::size_t>(x)] = Place(u, width, columns_);
    }
}

// Delegates with zeros of the right count, which pass the size check, and overwrites them below.
LocalBackground::LocalBackground(const CandidateArea& area, std::int32_t radius, BodyTone tone,
                                 Reversed reversed, const RowSource& rows)
    : LocalBackground(area, radius, reversed,
                      std::vector<std::int32_t>(
                          static_cast<std::size_t>(TileCount(area.right - area.left, radius)) *
                          static_cast<std::size_t>(TileCount(area.bottom - area.top, radius)))) {
    const std::int32_t width = area.right - area.left;
    const std::int32_t height = area.bottom - area.top;
    const std::vector<std::int32_t> tileOfColumn = TilesOf(area, radius, reversed).ofColumn;

    // Light bodies lie above their background, dark ones below it.
    const std::int32_t percent = tone == BodyTone::Light ? 20 : 80;
    const std::int64_t pixels = std::int64_t{width} * height;
    const std::int32_t bands = BandsFor(pixels, kPixelsPerBand, rows_);
    constexpr std::size_t kBins = kMaxChannelSum + 1;
    // Bands are cut between rows of tiles, so one band sees all the pixels of a tile and writes
    // its level alone; no lock or merging is needed. The row source may be called from several
    // bands at once.
    DoRowsInBands(0, rows_, bands, [&](std::int32_t, std::int32_t first, std::int32_t last) {
        std::vector<std::uint32_t> counts(static_cast<std::size_t>(columns_) * kBins);
        std::vector<std::uint16_t> sums(static_cast<std::size_t>(width));
        for (std::int32_t k = first; k < last; ++k) {
            std::fill(counts.begin(), counts.end(), 0);
            // Tile row k's places along the upright axis, and so its stored rows.
            std::int32_t top = TileStart(height, rows_, k);
            std::int32_t bottom = TileStart(height, rows_, k + 1);
            // Mirroring turns the start into the end, hence the swap: of 10 rows in three tiles,
            // upright rows [0, 3) become stored rows [7, 10).
            if (reversed.rows) {
                std::swap(top, bottom);
                top = height - top;
                bottom = height - bottom;
            }
            for (std::int32_t y = area.top + top; y < area.top + bottom; ++y) {
                rows(y, sums.data());
                for (std::int32_t x = 0; x < width; ++x) {
                    const auto tile =
                        static_cast<std::size_t>(tileOfColumn[static_cast<std::size_t>(x)]);
                    ++counts[tile * kBins + sums[static_cast<std::size_t>(x)]];
                }
            }
            for (std::int32_t c = 0; c < columns_; ++c) {
                levels_[static_cast<std::size_t>(k) * static_cast<std::size_t>(columns_) +
                        static_cast<std::size_t>(c)] =
                    Percentile(counts.data() + static_cast<std::size_t>(c) * kBins, percent);
            }
        }
    });
}

void LocalBackground::Levels(std::int32_t y, std::int32_t* levels) const {
    Levels(y, area_.left, area_.right, levels);
}

void LocalBackground::Levels(std::int32_t y, std::int32_t begin, std::int32_t end,
                             std::int32_t* levels) const {
    const std::int32_t height = area_.bottom - area_.top;
    const std::int32_t v = reversed_.rows ? area_.bottom - 1 - y : y - area_.top;
    const Between down = Place(v, height, rows_);
    // The last tile row has none after it; its weight is 0 there, and the clamp merely keeps the
    // index in range.
    const std::int32_t below = std::min(down.tile + 1, rows_ - 1);
    const auto level = [&](std::int32_t row, std::int32_t column) {
        return std::int64_t{
            levels_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                    static_cast<std::size_t>(column)]};
    };
    for (std::int32_t x = begin - area_.left; x < end - area_.left; ++x) {
        const Between across = alongRow_[static_cast<std::size_t>(x)];
        const std::int32_t right = std::min(across.tile + 1, columns_ - 1);
        const std::int64_t upper = level(down.tile, across.tile) * (kWeightOne - across.weight) +
                                   level(down.tile, right) * across.weight;
        const std::int64_t lower = level(below, across.tile) * (kWeightOne - across.weight) +
                                   level(below, right) * across.weight;
        const std::int64_t both = upper * (kWeightOne - down.weight) + lower * down.weight;
        // Adding half of 2^32 before the shift rounds to the nearest whole level: 300 and 400 with
        // an across weight of 16384 give 325. The sums need 64 bits, since a level alone times
        // 2^32 exceeds 32.
        levels[x - (begin - area_.left)] =
            static_cast<std::int32_t>((both + (std::int64_t{1} << 31)) >> 32);
    }
}

}  // namespace wirolit
