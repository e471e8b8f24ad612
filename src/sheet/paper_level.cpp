/*
 * Finds how bright the bare paper is across the working area, and separates body from paper by
 * each pixel's contrast to that local level. The PaperLevel constructor takes statistics of tiles,
 * picks those that look like paper, fills the others from them and builds a surface on the result,
 * along with the paper's colour. HistogramsInside and BodyAgainstPaper then read that surface row
 * by row, the first to count contrasts and colours, the second to apply a rule and write the mask.
 * Long loops run in bands of rows that count into storage of their own, merged afterwards, so that
 * the number of bands does not change the result.
 */
#include "sheet/paper_level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "detection/segmentation.h"
#include "platform/helper_bands.h"
#include "sheet/hard_shadow.h"

namespace wirolit {

namespace {

// One bin for each value from 0 to the largest R + G + B. Contrasts and colour differences are
// capped at the same maximum, so their histograms and the table of reciprocals share this size.
constexpr std::size_t kBins = kMaxChannelSum + 1;
// A band of rows is worth a thread of its own from this many pixels on.
constexpr std::int64_t kPixelsPerBand = std::int64_t{1} << 19;
// Each tile's statistics take the pixels this near it as well, so that a body's edge that runs
// along the side between two tiles leaves neither of them even.
constexpr std::int32_t kOverlap = 2;

// ceil(2^32 / level) for each level from 1: 512 sum times it, shifted down by 32, is
// floor(512 sum / level) exactly, since 512 sum < 2^19 leaves the error below 2^-13 and the
// fraction of a quotient by a level of at most 765 is at most 1 - 1/765.
constexpr std::array<std::uint64_t, kBins> kReciprocals = [] {
    std::array<std::uint64_t, kBins> out{};
    // Entry 0 stays 0, which is why the users of the table raise a level to at least 1. Rounding
    // up matters: for level 3 the entry is 1431655766, and a rounded down one would turn exact
    // quotients into the whole number below.
    for (std::uint64_t level = 1; level < kBins; ++level)
        out[level] = ((std::uint64_t{1} << 32) + level - 1) / level;
    return out;
}();

std::int32_t Contrast(std::uint32_t sum, std::int32_t level) {
    const std::uint64_t reciprocal = kReciprocals[static_cast<std::size_t>(std::max(level, 1))];
    // A sum of 300 over a level of 600 gives 256, half the paper's brightness. A sum of 300 over a
    // level of 100 would give 1536 and is capped to the last bin.
    const std::uint64_t q = (std::uint64_t{sum} * kPaperContrastOne * reciprocal) >> 32;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(q, kMaxChannelSum));
}

// ColourContrast of a spread below 2^18, exact by the same bound.
std::int32_t SpreadContrast(std::uint32_t spread, std::int32_t level) {
    const std::uint64_t reciprocal = kReciprocals[static_cast<std::size_t>(std::max(level, 1))];
    // The factor 6 is 512 * 3 / 256: the spread is in 256ths of a channel, and the paper's mean
    // channel is a third of its level. A spread of 100 channel steps, 25600, over a level of 600
    // gives 256, as 100 is half of the mean channel 200.
    const std::uint64_t q = (std::uint64_t{spread} * 6 * reciprocal) >> 32;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(q, kMaxChannelSum));
}

// The spread of a pixel's channels weighed by the paper's colour, in 256ths of a channel.
struct Spreads {
    std::int32_t red = 256, green = 256, blue = 256;

    explicit Spreads(const PaperColour& colour)
        : red(colour.Weights()[0]), green(colour.Weights()[1]), blue(colour.Weights()[2]) {}

    // Green is what the sum leaves after red and blue, so callers need just two channels beside
    // the sum. With neutral weights, red 200, sum 530 and blue 150 leave green 180, and the spread
    // is 50 * 256 = 12800.
    std::uint32_t operator()(std::int32_t r, std::int32_t sum, std::int32_t b) const {
        const std::int32_t wr = r * red, wg = (sum - r - b) * green, wb = b * blue;
        return static_cast<std::uint32_t>(std::max({wr, wg, wb}) - std::min({wr, wg, wb}));
    }
};

// Joins brightness and colour into one distance from the paper, as the two legs of a right
// triangle, and keeps the side of the paper the pixel's brightness is on. Contrast 400 with colour
// 90 and grain 6 has legs 112 and 84, so a distance of 140 and a result of 372.
std::int32_t WithColour(std::int32_t contrast, std::int32_t colour, std::int32_t grain) {
    const std::int32_t beyond = colour - grain;
    // Colour within the paper's own grain says nothing, and the contrast stays exactly as it was.
    if (beyond <= 0) return contrast;
    const std::int32_t d = kPaperContrastOne - contrast;
    // Exact: a correctly rounded square root of a whole number below 2^21 never reaches the next
    // whole number above the true root.
    const auto root =
        static_cast<std::int32_t>(std::sqrt(static_cast<double>(d * d + beyond * beyond)));
    // A contrast equal to the paper's counts as the dark side, so a pure colour difference lowers
    // it. The clamp is needed since the root can exceed the room left on either side.
    return std::clamp(d >= 0 ? kPaperContrastOne - root : kPaperContrastOne + root, 0,
                      kMaxChannelSum);
}

std::int32_t Bands(std::int64_t pixels, std::int64_t most) {
    return BandsFor(pixels, kPixelsPerBand, most);
}

// The value of rank floor(q (n - 1) / 100) among the n values that `counts` counts (n > 0).
template <typename Count>
std::int32_t Percentile(const Count* counts, std::uint64_t total, std::int32_t percent) {
    // Five values at 50 per cent give rank 2, the third smallest; four at 75 give 225 / 100, so
    // rank 2 as well. A total of 0 would wrap around here, so callers rule it out first.
    const std::uint64_t rank = (total - 1) * static_cast<std::uint64_t>(percent) / 100;
    std::uint64_t seen = 0;
    for (std::size_t v = 0; v < kBins; ++v) {
        seen += counts[v];
        if (seen > rank) return static_cast<std::int32_t>(v);
    }
    // Reached just when the bins add up to less than the total passed in.
    return kMaxChannelSum;
}

// The same of a whole histogram; 0 when it counts nothing.
std::int32_t Percentile(const SumHistogram& counts, std::int32_t percent) {
    std::uint64_t total = 0;
    for (const std::uint64_t c : counts) total += c;
    return total == 0 ? 0 : Percentile(counts.data(), total, percent);
}

CandidateArea AreaOf(const PixelBox& box) {
    // The right and bottom sides are exclusive, one past the last column and row.
    return {box.x, box.y, box.x + box.width, box.y + box.height};
}

// What one tile's pixels tell of the paper.
struct Tile {
    // Counts the pixels of the overlap too, as the percentiles do, so the tiles together count
    // more pixels than the area has.
    std::uint64_t pixels = 0;
    std::int32_t low = 0;                   // the 10th percentile of R + G + B
    std::int32_t median = 0;                // the 50th
    std::int32_t high = 0;                  // the 90th
    std::array<std::uint64_t, 3> colour{};  // the red, green and blue of its own pixels
};

std::vector<Tile> TileStatistics(const GrayPicture& picture, const RowSpans& spans,
                                 const PixelBox& box, const LocalBackground::Tiles& tiles) {
    // Each row of tiles covers a run of stored rows, and reads kOverlap more on each side.
    std::vector<std::int32_t> first(static_cast<std::size_t>(tiles.rows), box.height);
    // first starts at the far end and last at 0, so the minimum and maximum below settle on the
    // run of rows of each tile row, with last exclusive.
    std::vector<std::int32_t> last(static_cast<std::size_t>(tiles.rows), 0);
    for (std::int32_t v = 0; v < box.height; ++v) {
        const auto k = static_cast<std::size_t>(tiles.ofRow[static_cast<std::size_t>(v)]);
        first[k] = std::min(first[k], v);
        last[k] = std::max(last[k], v + 1);
    }
    const auto columns = static_cast<std::size_t>(tiles.columns);
    const auto tileAt = [&](std::int32_t u) {
        return static_cast<std::size_t>(tiles.ofColumn[static_cast<std::size_t>(u)]);
    };
    std::vector<Tile> out(columns * static_cast<std::size_t>(tiles.rows));
    // At most one band for each row of tiles: a row of tiles is never divided, so its histograms
    // need no merging and the bands write separate entries of the result.
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, tiles.rows);
    DoRowsInBands(0, tiles.rows, bands, [&](std::int32_t, std::int32_t from, std::int32_t to) {
        // Holds the histograms of a single row of tiles, one after the other by column, and is
        // cleared for the next row of tiles instead of being allocated again.
        std::vector<std::uint32_t> counts(columns * kBins);
        std::vector<std::uint16_t> sums(static_cast<std::size_t>(box.width));
        std::vector<std::array<std::uint64_t, 3>> colours(columns);
        for (std::int32_t k = from; k < to; ++k) {
            std::fill(counts.begin(), counts.end(), 0);
            std::fill(colours.begin(), colours.end(), std::array<std::uint64_t, 3>{});
            const auto ks = static_cast<std::size_t>(k);
            // The overlap stops at the box, as rows beyond it belong to no tile.
            const std::int32_t top = std::max(first[ks] - kOverlap, 0);
            const std::int32_t bottom = std::min(last[ks] + kOverlap, box.height);
            for (std::int32_t y = box.y + top; y < box.y + bottom; ++y) {
                const auto r = static_cast<std::size_t>(y);
                const std::int32_t begin = std::max(spans.begin[r], box.x);
                const std::int32_t end = std::min(spans.end[r], box.x + box.width);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                // Rows read for the overlap alone are another tile row's own. They count in the
                // percentiles but not in the colour, which takes each pixel once.
                const bool own = y - box.y >= first[ks] && y - box.y < last[ks];
                const std::uint8_t* reds = picture.Reds(y);
                const std::uint8_t* blues = picture.Blues(y);
                for (std::int32_t x = begin; x < end; ++x) {
                    const std::size_t sum = sums[static_cast<std::size_t>(x - begin)];
                    const std::int32_t u = x - box.x;
                    const std::size_t tile = tileAt(u);
                    // With the overlap in both directions, a pixel close to a corner counts in as
                    // many as four tiles' histograms.
                    ++counts[tile * kBins + sum];
                    if (own) {
                        std::array<std::uint64_t, 3>& c = colours[tile];
                        c[0] += reds[x];
                        c[2] += blues[x];
                        c[1] += sum - reds[x] - blues[x];
                    }
                    // A pixel near the tile's side counts in the tile beyond it too.
                    const std::size_t before = tileAt(std::max(u - kOverlap, 0));
                    // If a tile ends at column 31, column 30 looks at column 32 and counts in the
                    // next tile too, while column 29 looks at 31 and does not.
                    const std::size_t after = tileAt(std::min(u + kOverlap, box.width - 1));
                    if (before != tile) ++counts[before * kBins + sum];
                    if (after != tile) ++counts[after * kBins + sum];
                }
            }
            for (std::size_t c = 0; c < columns; ++c) {
                const std::uint32_t* mine = counts.data() + c * kBins;
                Tile& t = out[ks * columns + c];
                t.colour = colours[c];
                for (std::size_t v = 0; v < kBins; ++v) t.pixels += mine[v];
                // A tile without pixels keeps its zeros; its percentiles would have no rank to
                // look for.
                if (t.pixels == 0) continue;
                t.low = Percentile(mine, t.pixels, 10);
                t.median = Percentile(mine, t.pixels, 50);
                t.high = Percentile(mine, t.pixels, 90);
            }
        }
    });
    return out;
}

// Whether two paper levels differ by less than a quarter of the larger.
bool Near(std::int32_t a, std::int32_t b) {
    // In whole numbers, without a division: 451 is near 600, as 1804 > 1800, but 450 is not. Two
    // levels of 0 are not near each other either.
    return 4 * std::min(a, b) > 3 * std::max(a, b);
}

// The levels of every tile: the paper tiles' medians, and the rest filled from them.
std::vector<std::int32_t> PaperLevels(const std::vector<Tile>& tiles, std::int32_t columns,
                                      std::int32_t rows, std::uint64_t fullTile,
                                      std::int32_t& paperTiles, PaperColour& colour) {
    // Row by row, the order in which TileStatistics stores its tiles.
    const auto at = [&](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(c);
    };
    // Has to be asked before at(), since neighbours of a tile at the rim fall outside the grid,
    // where an index would name another tile or none.
    const auto inside = [&](std::int32_t r, std::int32_t c) {
        return r >= 0 && r < rows && c >= 0 && c < columns;
    };
    // A tile with a quarter of a whole tile's pixels in the working area tells of its paper.
    const auto seen = [&](std::int32_t r, std::int32_t c) {
        return inside(r, c) && 4 * tiles[at(r, c)].pixels >= fullTile;
    };
    // The darkest tenth may lie at most a fifth below the lightest: with a 90th percentile of 600,
    // the 10th must be at least 480. A tile wholly inside a plain body passes as well, which is
    // why the levels are compared too.
    const auto even = [&](std::size_t i) { return 5 * tiles[i].low >= 4 * tiles[i].high; };
    constexpr std::array<std::array<std::int32_t, 2>, 8> kAround{
        {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};

    // The even tiles along the outline, near the median of their levels, seed the paper.
    std::vector<std::size_t> outline;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            if (!seen(r, c) || !even(at(r, c))) continue;
            // On the outline is a tile with a side, not merely a corner, towards a tile that is
            // not seen, be it outside the grid or short of pixels.
            if (!seen(r - 1, c) || !seen(r + 1, c) || !seen(r, c - 1) || !seen(r, c + 1))
                outline.push_back(at(r, c));
        }
    }
    std::vector<char> paper(tiles.size(), 0);
    std::vector<std::size_t> open;
    if (!outline.empty()) {
        std::vector<std::int32_t> levels;
        for (const std::size_t i : outline) levels.push_back(tiles[i].median);
        // A partial sort is enough to put the middle value in place; of an even number of levels
        // it is the upper of the two middle ones.
        std::nth_element(levels.begin(),
                         levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                         levels.end());
        const std::int32_t middle = levels[levels.size() / 2];
        for (const std::size_t i : outline) {
            // Drops even tiles of a body that reaches the outline, as long as paper holds the
            // median. The median is itself one of these levels, so unless it is 0 at least one
            // tile becomes a seed.
            if (Near(tiles[i].median, middle)) {
                paper[i] = 1;
                open.push_back(i);
            }
        }
    }
    // Grown through even tiles near their neighbour's level: the closure, whatever the order.
    while (!open.empty()) {
        const std::size_t i = open.back();
        open.pop_back();
        const auto r = static_cast<std::int32_t>(i / static_cast<std::size_t>(columns));
        const auto c = static_cast<std::int32_t>(i % static_cast<std::size_t>(columns));
        // The comparison is with the neighbour and not with the first seeds, so a gradual fall of
        // light is followed: 600, 460 and 350 are near step by step, though 350 is not near 600. A
        // sudden step, as at a dark body, stops the growth.
        for (const auto& [dr, dc] : kAround) {
            if (!seen(r + dr, c + dc)) continue;
            const std::size_t j = at(r + dr, c + dc);
            if (paper[j] || !even(j) || !Near(tiles[j].median, tiles[i].median)) continue;
            // Marked when pushed, not when popped, so a tile enters the list once at most and the
            // loop ends.
            paper[j] = 1;
            open.push_back(j);
        }
    }
    // No paper found even (a photo of a screen, whose grain the caller refuses): every tile
    // that tells of its pixels is taken as it is.
    if (std::find(paper.begin(), paper.end(), 1) == paper.end()) {
        // Assigns each tile afresh; those with too few pixels stay unknown and are filled from
        // their neighbours below.
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < columns; ++c) paper[at(r, c)] = seen(r, c) ? 1 : 0;
    }

    std::vector<std::int32_t> level(tiles.size(), 0);
    paperTiles = 0;
    std::array<std::uint64_t, 3> colourSums{};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!paper[i]) continue;
        level[i] = tiles[i].median;
        ++paperTiles;
        // The colour comes from the paper tiles alone, so that coloured bodies elsewhere do not
        // shift the white balance.
        for (std::size_t c = 0; c < 3; ++c) colourSums[c] += tiles[i].colour[c];
    }
    colour = PaperColour(colourSums);
    // Reached when no tile holds a quarter of a whole tile's pixels. The filling below needs at
    // least one known level to start from.
    if (paperTiles == 0) throw std::invalid_argument("no tile of the working area has pixels");
    // Ring by ring from the paper: each tile not yet known takes the rounded mean of its known
    // neighbours in the ring before.
    std::vector<char> known = paper;
    std::vector<std::size_t> ring;
    for (bool grew = true; grew;) {
        ring.clear();
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t c = 0; c < columns; ++c) {
                // known changes after the whole pass, so a tile filled in this pass is not yet a
                // source for the next one. Otherwise the levels would depend on the direction of
                // the scan.
                if (known[at(r, c)]) continue;
                std::int64_t sum = 0, n = 0;
                for (const auto& [dr, dc] : kAround) {
                    if (!inside(r + dr, c + dc) || !known[at(r + dr, c + dc)]) continue;
                    sum += level[at(r + dr, c + dc)];
                    ++n;
                }
                if (n == 0) continue;
                // Adding n / 2 first rounds to the nearest: 600 and 601 give 1202 / 2 = 601. The
                // means go no lower or higher than the levels around them.
                level[at(r, c)] = static_cast<std::int32_t>((sum + n / 2) / n);
                ring.push_back(at(r, c));
            }
        }
        for (const std::size_t i : ring) known[i] = 1;
        // The grid is connected and has a known tile, so an empty ring means that no tile is left
        // without a level.
        grew = !ring.empty();
    }
    return level;
}

}  // namespace

std::int32_t PaperContrast(std::int32_t sum, std::int32_t level) {
    // Brings both arguments into the table's range from above; Contrast itself raises a level
    // below 1.
    return Contrast(static_cast<std::uint32_t>(std::clamp(sum, 0, kMaxChannelSum)),
                    std::min(level, kMaxChannelSum));
}

std::int32_t ColouredContrast(std::int32_t contrast, std::int32_t colour, std::int32_t grain) {
    // With the three values held to 0 to 765, the squares in WithColour add up to less than 2^20,
    // well within its exact range.
    return WithColour(std::clamp(contrast, 0, kMaxChannelSum),
                      std::clamp(colour, 0, kMaxChannelSum), std::clamp(grain, 0, kMaxChannelSum));
}

std::int32_t DarkContrastOf(BodyTone tone, std::int32_t threshold) {
    if (tone != BodyTone::Auto || threshold < kPaperContrastOne) return threshold;
    // Mirrors a threshold on the light side to the dark one: 600 becomes 423. BodyAgainstPaper
    // mirrors it back with the same formula, so that contrasts above 600 are its light side. The 1
    // makes the two sides equally far: 423 and 601 are both 89 from 512.
    return 2 * kPaperContrastOne - 1 - threshold;
}

std::int32_t ColourContrast(std::int32_t spread, std::int32_t level) {
    // The upper bound keeps the spread where multiplying by the reciprocal is exact, and a
    // negative spread counts as 0.
    return SpreadContrast(static_cast<std::uint32_t>(std::clamp(spread, 0, (1 << 18) - 1)),
                          std::min(level, kMaxChannelSum));
}

PaperLevel::PaperLevel(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                       std::int32_t radius, LocalBackground::Reversed reversed)
    : box_(box), surface_(AreaOf(box), radius, reversed, [&] {
          // Runs while surface_ is being built and also writes paperTiles_ and colour_. Both must
          // therefore be declared before surface_; otherwise colour_ would be constructed after it
          // and fall back to neutral weights. The tiles are asked for with the same area, radius
          // and order as surface_, so that the levels fit its grid.
          const LocalBackground::Tiles tiles =
              LocalBackground::TilesOf(AreaOf(box), radius, reversed);
          const std::vector<Tile> statistics = TileStatistics(picture, spans, box, tiles);
          // The mean size of a tile, in whole pixels: a box of 1000 by 800 in 10 by 8 tiles gives
          // 10000, and a tile then needs 2500 pixels to be seen.
          const std::uint64_t fullTile =
              (static_cast<std::uint64_t>(box.width) * static_cast<std::uint64_t>(box.height)) /
              (static_cast<std::uint64_t>(tiles.columns) * static_cast<std::uint64_t>(tiles.rows));
          return PaperLevels(statistics, tiles.columns, tiles.rows, fullTile, paperTiles_, colour_);
      }()) {}

SumHistogram PaperHistograms::NeutralContrasts() const {
    SumHistogram out{};
    for (std::size_t band = 0; band < static_cast<std::size_t>(kColourBands); ++band) {
        // Compares the band's highest colour, so a band that straddles the limit is left out
        // whole. The bands rise in colour, so the first one beyond ends the loop.
        if (static_cast<std::int32_t>(band + 1) * kColourStep - 1 > kNeutralColour) break;
        for (std::size_t v = 0; v < kBins; ++v) out[v] += contrastsByColour[band * kBins + v];
    }
    return out;
}

std::int32_t PaperHistograms::ColourGrain() const {
    // Three quarters of the pixels are no more coloured than this, so coloured bodies that cover a
    // small part of the area hardly move it.
    return Percentile(colours, 75);
}

// Repeats ColouredContrast on the counts instead of the pixels, so another grain can be tried
// without reading the picture again. The price is that a band's colours are all taken as its
// middle one.
SumHistogram PaperHistograms::ColouredContrasts(std::int32_t grain) const {
    SumHistogram out{};
    for (std::size_t band = 0; band < static_cast<std::size_t>(kColourBands); ++band) {
        const std::int32_t first = static_cast<std::int32_t>(band) * kColourStep;
        // A band wholly within the grain is given colour 0, which leaves its contrasts unchanged.
        const std::int32_t colour = first + kColourStep - 1 <= grain
                                        ? 0
                                        : std::min(first + kColourStep / 2, kMaxChannelSum);
        for (std::size_t v = 0; v < kBins; ++v) {
            const std::uint64_t n = contrastsByColour[band * kBins + v];
            // Spares the square root for the empty cells.
            if (n == 0) continue;
            out[static_cast<std::size_t>(
                WithColour(static_cast<std::int32_t>(v), colour, grain))] += n;
        }
    }
    return out;
}

std::uint64_t PaperHistograms::Coloured(std::int32_t contrastThreshold) const {
    std::uint64_t n = 0;
    for (std::size_t band = 0; band < static_cast<std::size_t>(kColourBands); ++band) {
        // The exact complement of the bands that NeutralContrasts adds up, so a pixel is in one of
        // the two and not in both.
        if (static_cast<std::int32_t>(band + 1) * kColourStep - 1 <= kNeutralColour) continue;
        // The threshold itself is included; a negative one counts nothing.
        for (std::int32_t v = 0; v <= std::min(contrastThreshold, kMaxChannelSum); ++v)
            n += contrastsByColour[band * kBins + static_cast<std::size_t>(v)];
    }
    return n;
}

PaperHistograms HistogramsInside(const GrayPicture& picture, const RowSpans& spans,
                                 const PaperLevel& paper) {
    const PixelBox& box = paper.Box();
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, box.height);
    const Spreads spreadOf(paper.Colour());
    const std::size_t cells = static_cast<std::size_t>(kColourBands) * kBins;
    std::vector<std::vector<std::uint32_t>> counts(static_cast<std::size_t>(bands));
    DoRowsInBands(
        box.y, box.y + box.height, bands,
        [&](std::int32_t band, std::int32_t top, std::int32_t bottom) {
            std::vector<std::uint32_t>& mine = counts[static_cast<std::size_t>(band)];
            // One block for both counts: first the table of contrasts by band of colour, then,
            // from cells on, the histogram of the exact colours. It is allocated by the band
            // itself, so one that never ran stays empty and is skipped in the merging.
            mine.assign(cells + kBins, 0);
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(box.width));
            std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
            for (std::int32_t y = top; y < bottom; ++y) {
                const auto r = static_cast<std::size_t>(y);
                const std::int32_t begin = std::max(spans.begin[r], box.x);
                const std::int32_t end = std::min(spans.end[r], box.x + box.width);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                paper.Levels(y, levels.data());
                const std::uint8_t* reds = picture.Reds(y);
                const std::uint8_t* blues = picture.Blues(y);
                for (std::int32_t x = begin; x < end; ++x) {
                    const std::int32_t sum = sums[static_cast<std::size_t>(x - begin)];
                    const std::int32_t level = levels[static_cast<std::size_t>(x - box.x)];
                    const std::int32_t contrast = Contrast(static_cast<std::uint32_t>(sum), level);
                    const std::int32_t colour =
                        SpreadContrast(spreadOf(reds[x], sum, blues[x]), level);
                    // The colour picks the row of the table and the contrast the column, so
                    // kColourBands times kColourStep has to exceed the largest colour difference.
                    ++mine[static_cast<std::size_t>(colour / kColourStep) * kBins +
                           static_cast<std::size_t>(contrast)];
                    ++mine[cells + static_cast<std::size_t>(colour)];
                }
            }
        });
    PaperHistograms out;
    out.contrastsByColour.assign(cells, 0);
    for (const std::vector<std::uint32_t>& mine : counts) {
        if (mine.empty()) continue;
        for (std::size_t i = 0; i < cells; ++i) out.contrastsByColour[i] += mine[i];
        for (std::size_t i = 0; i < kBins; ++i) out.colours[i] += mine[cells + i];
    }
    // Summed from the table rather than counted by pixel, as each pixel is in exactly one band of
    // colour.
    for (std::size_t band = 0; band < static_cast<std::size_t>(kColourBands); ++band)
        for (std::size_t v = 0; v < kBins; ++v)
            out.contrasts[v] += out.contrastsByColour[band * kBins + v];
    return out;
}

PaperSplit BodyAgainstPaper(const GrayPicture& picture, const RowSpans& spans,
                            const CandidateArea& area, const PaperLevel& paper,
                            const PaperRule& rule) {
    // The rows below index the spans by the picture's own y, so a list of another length would be
    // read wrongly or past its end.
    if (spans.begin.size() != static_cast<std::size_t>(picture.height))
        throw std::invalid_argument("the spans are not those of the picture's rows");
    const PixelBox& box = paper.Box();
    PaperSplit split;
    split.mask = BlankMask(picture.width, picture.height);
    const std::int32_t top = std::max(area.top, box.y);
    const std::int32_t bottom = std::min(area.bottom, box.y + box.height);
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, bottom - top);
    const bool anyTone = rule.tone == BodyTone::Auto;
    // Shadows are darker than the paper, so a rule for light bodies has none to leave out. They
    // also need contrasts, which a threshold on plain sums does not use.
    const bool shadows = rule.relative && rule.shadowSplit && rule.tone != BodyTone::Light;
    const bool colours = anyTone || shadows;
    const Spreads spreadOf(paper.Colour());
    // Auto, relative: as light as the dark side's threshold is dark, or lighter.
    const std::int32_t darkThreshold = DarkContrastOf(rule.tone, rule.threshold);
    // With 412 on the dark side this is 611, and body is 412 and below or 612 and above, both 100
    // from the paper's 512.
    const std::int32_t lightThreshold = 2 * kPaperContrastOne - 1 - darkThreshold;
    // The parts' cores and the lit paper, for the shadows.
    BitPlane core(shadows ? picture.width : 0, shadows ? picture.height : 0);
    // Without shadows the planes have no size, and their rows are not asked for.
    BitPlane lit(shadows ? picture.width : 0, shadows ? picture.height : 0);
    // The paper's R + G + B and contrasts, for each band.
    std::vector<SumHistogram> sumsOfPaper(static_cast<std::size_t>(bands));
    std::vector<SumHistogram> contrastsOfPaper(static_cast<std::size_t>(bands));
    DoRowsInBands(
        top, std::max(top, bottom), bands,
        [&](std::int32_t band, std::int32_t from, std::int32_t to) {
            SumHistogram& ofSums = sumsOfPaper[static_cast<std::size_t>(band)];
            SumHistogram& ofContrasts = contrastsOfPaper[static_cast<std::size_t>(band)];
            std::vector<std::uint16_t> sums(static_cast<std::size_t>(box.width));
            std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
            for (std::int32_t y = from; y < to; ++y) {
                const auto r = static_cast<std::size_t>(y);
                // Clipped to the area and not to the box, while sums and levels hold the box's
                // width: the area's columns have to lie within the paper's box.
                const std::int32_t begin = std::max(spans.begin[r], area.left);
                const std::int32_t end = std::min(spans.end[r], area.right);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                paper.Levels(y, levels.data());
                const std::uint8_t* reds = picture.Reds(y);
                const std::uint8_t* blues = picture.Blues(y);
                std::uint8_t* bits = split.mask.Row(y);
                std::uint64_t* cores = shadows ? core.Row(y) : nullptr;
                std::uint64_t* paperBits = shadows ? lit.Row(y) : nullptr;
                for (std::int32_t x = begin; x < end; ++x) {
                    const std::int32_t sum = sums[static_cast<std::size_t>(x - begin)];
                    const std::int32_t level = levels[static_cast<std::size_t>(x - box.x)];
                    const std::int32_t contrast = Contrast(static_cast<std::uint32_t>(sum), level);
                    const std::int32_t value = rule.relative ? contrast : sum;
                    std::int32_t colour = 0;
                    // Left at 0 when neither the rule nor the shadows look at colour.
                    if (colours) colour = SpreadContrast(spreadOf(reds[x], sum, blues[x]), level);
                    bool body = false;
                    if (!anyTone) {
                        body = IsBodySum(rule.tone, value, rule.threshold);
                    } else if (rule.relative) {
                        // Here colour widens the distance from the paper, so a bright coloured
                        // body can pass the dark threshold that its brightness alone would miss.
                        const std::int32_t c = WithColour(contrast, colour, rule.colourGrain);
                        body = c <= darkThreshold || c > lightThreshold;
                    } else {
                        // On plain sums there is no common scale for the two, so colour has a
                        // fixed limit of its own.
                        body = sum <= rule.threshold || colour > kFixedColour;
                    }
                    if (body) {
                        // Eight pixels to a byte, lowest bit first: column 10 is bit 2 of byte 1.
                        bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | 1u << (x % 8));
                        // A shadow makes the paper darker without colouring it. A body pixel that
                        // is dark enough, coloured or at least as light as the paper is thus taken
                        // for a part's core; the rest may be shadow.
                        if (shadows && (contrast <= *rule.shadowSplit || colour > kNeutralColour ||
                                        contrast >= kPaperContrastOne))
                            BitPlane::Set(cores, x);
                    } else {
                        // Counted before the shadows are left out, so what LeaveOutShadows changes
                        // in the mask does not enter the level or the spread.
                        ++ofSums[static_cast<std::size_t>(sum)];
                        ++ofContrasts[static_cast<std::size_t>(contrast)];
                        if (shadows) BitPlane::Set(paperBits, x);
                    }
                }
            }
        });
    for (std::size_t b = 1; b < sumsOfPaper.size(); ++b) {
        for (std::size_t i = 0; i < kBins; ++i) {
            sumsOfPaper[0][i] += sumsOfPaper[b][i];
            contrastsOfPaper[0][i] += contrastsOfPaper[b][i];
        }
    }
    // Waits for the bands to finish, since a shadow and the part it belongs to can lie in
    // different ones.
    if (shadows) LeaveOutShadows(split.mask, core, lit, rule.shadowNear, rule.shadowReach);
    split.level = Percentile(sumsOfPaper[0], 50);
    // The middle half of the paper's contrasts, as a share of the paper's level: quartiles of 500
    // and 524 give 24 / 512, about 0.047. Without paper pixels the percentiles are 0, and so are
    // level and spread.
    split.spread = static_cast<double>(Percentile(contrastsOfPaper[0], 75) -
                                       Percentile(contrastsOfPaper[0], 25)) /
                   kPaperContrastOne;
    return split;
}

std::int32_t SumThresholdAt(std::int32_t contrast, std::int32_t level) {
    const std::int64_t l = std::max(level, 1);
    // The largest sum whose contrast does not pass the given one, the inverse of the rounding down
    // in Contrast. For contrast 400 at level 600 it is 240599 / 512 = 469: a sum of 469 has
    // contrast 400, and 470 already has 401.
    const std::int64_t sum = ((std::int64_t{contrast} + 1) * l - 1) / kPaperContrastOne;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, kMaxChannelSum));
}

}  // namespace wirolit
