#include "sheet/paper_level.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "detection/segmentation.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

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
    for (std::uint64_t level = 1; level < kBins; ++level)
        out[level] = ((std::uint64_t{1} << 32) + level - 1) / level;
    return out;
}();

std::int32_t Contrast(std::uint32_t sum, std::int32_t level) {
    const std::uint64_t reciprocal = kReciprocals[static_cast<std::size_t>(std::max(level, 1))];
    const std::uint64_t q = (std::uint64_t{sum} * kPaperContrastOne * reciprocal) >> 32;
    return static_cast<std::int32_t>(std::min<std::uint64_t>(q, kMaxChannelSum));
}

std::int32_t Bands(std::int64_t pixels, std::int64_t most) {
    return BandsFor(pixels, kPixelsPerBand, most);
}

// The value of rank floor(q (n - 1) / 100) among the n values that `counts` counts (n > 0).
template <typename Count>
std::int32_t Percentile(const Count* counts, std::uint64_t total, std::int32_t percent) {
    const std::uint64_t rank = (total - 1) * static_cast<std::uint64_t>(percent) / 100;
    std::uint64_t seen = 0;
    for (std::size_t v = 0; v < kBins; ++v) {
        seen += counts[v];
        if (seen > rank) return static_cast<std::int32_t>(v);
    }
    return kMaxChannelSum;
}

// The same of a whole histogram; 0 when it counts nothing.
std::int32_t Percentile(const SumHistogram& counts, std::int32_t percent) {
    std::uint64_t total = 0;
    for (const std::uint64_t c : counts) total += c;
    return total == 0 ? 0 : Percentile(counts.data(), total, percent);
}

CandidateArea AreaOf(const PixelBox& box) {
    return {box.x, box.y, box.x + box.width, box.y + box.height};
}

// What one tile's pixels tell of the paper.
struct Tile {
    std::uint64_t pixels = 0;
    std::int32_t low = 0;     // the 10th percentile of R + G + B
    std::int32_t median = 0;  // the 50th
    std::int32_t high = 0;    // the 90th
};

std::vector<Tile> TileStatistics(const GrayPicture& picture, const RowSpans& spans,
                                 const PixelBox& box, const LocalBackground::Tiles& tiles) {
    // Each row of tiles covers a run of stored rows, and reads kOverlap more on each side.
    std::vector<std::int32_t> first(static_cast<std::size_t>(tiles.rows), box.height);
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
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, tiles.rows);
    DoRowsInBands(0, tiles.rows, bands, [&](std::int32_t, std::int32_t from, std::int32_t to) {
        std::vector<std::uint32_t> counts(columns * kBins);
        std::vector<std::uint16_t> sums(static_cast<std::size_t>(box.width));
        for (std::int32_t k = from; k < to; ++k) {
            std::fill(counts.begin(), counts.end(), 0);
            const auto ks = static_cast<std::size_t>(k);
            const std::int32_t top = std::max(first[ks] - kOverlap, 0);
            const std::int32_t bottom = std::min(last[ks] + kOverlap, box.height);
            for (std::int32_t y = box.y + top; y < box.y + bottom; ++y) {
                const auto r = static_cast<std::size_t>(y);
                const std::int32_t begin = std::max(spans.begin[r], box.x);
                const std::int32_t end = std::min(spans.end[r], box.x + box.width);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                for (std::int32_t x = begin; x < end; ++x) {
                    const std::size_t sum = sums[static_cast<std::size_t>(x - begin)];
                    const std::int32_t u = x - box.x;
                    const std::size_t tile = tileAt(u);
                    ++counts[tile * kBins + sum];
                    // A pixel near the tile's side counts in the tile beyond it too.
                    const std::size_t before = tileAt(std::max(u - kOverlap, 0));
                    const std::size_t after = tileAt(std::min(u + kOverlap, box.width - 1));
                    if (before != tile) ++counts[before * kBins + sum];
                    if (after != tile) ++counts[after * kBins + sum];
                }
            }
            for (std::size_t c = 0; c < columns; ++c) {
                const std::uint32_t* mine = counts.data() + c * kBins;
                Tile& t = out[ks * columns + c];
                for (std::size_t v = 0; v < kBins; ++v) t.pixels += mine[v];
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
    return 4 * std::min(a, b) > 3 * std::max(a, b);
}

// The levels of every tile: the paper tiles' medians, and the rest filled from them.
std::vector<std::int32_t> PaperLevels(const std::vector<Tile>& tiles, std::int32_t columns,
                                      std::int32_t rows, std::uint64_t fullTile,
                                      std::int32_t& paperTiles) {
    const auto at = [&](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(c);
    };
    const auto inside = [&](std::int32_t r, std::int32_t c) {
        return r >= 0 && r < rows && c >= 0 && c < columns;
    };
    // A tile with a quarter of a whole tile's pixels in the working area tells of its paper.
    const auto seen = [&](std::int32_t r, std::int32_t c) {
        return inside(r, c) && 4 * tiles[at(r, c)].pixels >= fullTile;
    };
    const auto even = [&](std::size_t i) { return 5 * tiles[i].low >= 4 * tiles[i].high; };
    constexpr std::array<std::array<std::int32_t, 2>, 8> kAround{
        {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};

    // The even tiles along the outline, near the median of their levels, seed the paper.
    std::vector<std::size_t> outline;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            if (!seen(r, c) || !even(at(r, c))) continue;
            if (!seen(r - 1, c) || !seen(r + 1, c) || !seen(r, c - 1) || !seen(r, c + 1))
                outline.push_back(at(r, c));
        }
    }
    std::vector<char> paper(tiles.size(), 0);
    std::vector<std::size_t> open;
    if (!outline.empty()) {
        std::vector<std::int32_t> levels;
        for (const std::size_t i : outline) levels.push_back(tiles[i].median);
        std::nth_element(levels.begin(),
                         levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                         levels.end());
        const std::int32_t middle = levels[levels.size() / 2];
        for (const std::size_t i : outline) {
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
        for (const auto& [dr, dc] : kAround) {
            if (!seen(r + dr, c + dc)) continue;
            const std::size_t j = at(r + dr, c + dc);
            if (paper[j] || !even(j) || !Near(tiles[j].median, tiles[i].median)) continue;
            paper[j] = 1;
            open.push_back(j);
        }
    }
    // No paper found even (a photo of a screen, whose grain the caller refuses): every tile
    // that tells of its pixels is taken as it is.
    if (std::find(paper.begin(), paper.end(), 1) == paper.end()) {
        for (std::int32_t r = 0; r < rows; ++r)
            for (std::int32_t c = 0; c < columns; ++c) paper[at(r, c)] = seen(r, c) ? 1 : 0;
    }

    std::vector<std::int32_t> level(tiles.size(), 0);
    paperTiles = 0;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!paper[i]) continue;
        level[i] = tiles[i].median;
        ++paperTiles;
    }
    if (paperTiles == 0) throw std::invalid_argument("no tile of the working area has pixels");
    // Ring by ring from the paper: each tile not yet known takes the rounded mean of its known
    // neighbours in the ring before.
    std::vector<char> known = paper;
    std::vector<std::size_t> ring;
    for (bool grew = true; grew;) {
        ring.clear();
        for (std::int32_t r = 0; r < rows; ++r) {
            for (std::int32_t c = 0; c < columns; ++c) {
                if (known[at(r, c)]) continue;
                std::int64_t sum = 0, n = 0;
                for (const auto& [dr, dc] : kAround) {
                    if (!inside(r + dr, c + dc) || !known[at(r + dr, c + dc)]) continue;
                    sum += level[at(r + dr, c + dc)];
                    ++n;
                }
                if (n == 0) continue;
                level[at(r, c)] = static_cast<std::int32_t>((sum + n / 2) / n);
                ring.push_back(at(r, c));
            }
        }
        for (const std::size_t i : ring) known[i] = 1;
        grew = !ring.empty();
    }
    return level;
}

}  // namespace

std::int32_t PaperContrast(std::int32_t sum, std::int32_t level) {
    return Contrast(static_cast<std::uint32_t>(std::clamp(sum, 0, kMaxChannelSum)),
                    std::min(level, kMaxChannelSum));
}

PaperLevel::PaperLevel(const GrayPicture& picture, const RowSpans& spans, const PixelBox& box,
                       std::int32_t radius, LocalBackground::Reversed reversed)
    : box_(box), surface_(AreaOf(box), radius, reversed, [&] {
          const LocalBackground::Tiles tiles =
              LocalBackground::TilesOf(AreaOf(box), radius, reversed);
          const std::vector<Tile> statistics = TileStatistics(picture, spans, box, tiles);
          const std::uint64_t fullTile =
              (static_cast<std::uint64_t>(box.width) * static_cast<std::uint64_t>(box.height)) /
              (static_cast<std::uint64_t>(tiles.columns) * static_cast<std::uint64_t>(tiles.rows));
          return PaperLevels(statistics, tiles.columns, tiles.rows, fullTile, paperTiles_);
      }()) {}

SumHistogram ContrastHistogramInside(const GrayPicture& picture, const RowSpans& spans,
                                     const PaperLevel& paper) {
    const PixelBox& box = paper.Box();
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, box.height);
    std::vector<SumHistogram> histograms(static_cast<std::size_t>(bands));
    DoRowsInBands(box.y, box.y + box.height, bands,
                  [&](std::int32_t band, std::int32_t top, std::int32_t bottom) {
                      SumHistogram& mine = histograms[static_cast<std::size_t>(band)];
                      std::vector<std::uint16_t> sums(static_cast<std::size_t>(box.width));
                      std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
                      for (std::int32_t y = top; y < bottom; ++y) {
                          const auto r = static_cast<std::size_t>(y);
                          const std::int32_t begin = std::max(spans.begin[r], box.x);
                          const std::int32_t end = std::min(spans.end[r], box.x + box.width);
                          if (end <= begin) continue;
                          picture.Sums(y, begin, end, sums.data());
                          paper.Levels(y, levels.data());
                          for (std::int32_t x = begin; x < end; ++x) {
                              ++mine[static_cast<std::size_t>(
                                  Contrast(sums[static_cast<std::size_t>(x - begin)],
                                           levels[static_cast<std::size_t>(x - box.x)]))];
                          }
                      }
                  });
    SumHistogram histogram{};
    for (const SumHistogram& h : histograms)
        for (std::size_t i = 0; i < kBins; ++i) histogram[i] += h[i];
    return histogram;
}

PaperSplit BodyAgainstPaper(const GrayPicture& picture, const RowSpans& spans,
                            const CandidateArea& area, const PaperLevel& paper,
                            const PaperRule& rule) {
    if (spans.begin.size() != static_cast<std::size_t>(picture.height))
        throw std::invalid_argument("the spans are not those of the picture's rows");
    const PixelBox& box = paper.Box();
    PaperSplit split;
    split.mask = BlankMask(picture.width, picture.height);
    const std::int32_t top = std::max(area.top, box.y);
    const std::int32_t bottom = std::min(area.bottom, box.y + box.height);
    const std::int32_t bands = Bands(std::int64_t{box.width} * box.height, bottom - top);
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
                const std::int32_t begin = std::max(spans.begin[r], area.left);
                const std::int32_t end = std::min(spans.end[r], area.right);
                if (end <= begin) continue;
                picture.Sums(y, begin, end, sums.data());
                paper.Levels(y, levels.data());
                std::uint8_t* bits = split.mask.Row(y);
                for (std::int32_t x = begin; x < end; ++x) {
                    const std::int32_t sum = sums[static_cast<std::size_t>(x - begin)];
                    const std::int32_t contrast =
                        Contrast(static_cast<std::uint32_t>(sum),
                                 levels[static_cast<std::size_t>(x - box.x)]);
                    if (IsBodySum(rule.tone, rule.relative ? contrast : sum, rule.threshold)) {
                        bits[x / 8] = static_cast<std::uint8_t>(bits[x / 8] | 1u << (x % 8));
                    } else {
                        ++ofSums[static_cast<std::size_t>(sum)];
                        ++ofContrasts[static_cast<std::size_t>(contrast)];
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
    split.level = Percentile(sumsOfPaper[0], 50);
    split.spread = static_cast<double>(Percentile(contrastsOfPaper[0], 75) -
                                       Percentile(contrastsOfPaper[0], 25)) /
                   kPaperContrastOne;
    return split;
}

std::int32_t SumThresholdAt(std::int32_t contrast, std::int32_t level) {
    const std::int64_t l = std::max(level, 1);
    const std::int64_t sum = ((std::int64_t{contrast} + 1) * l - 1) / kPaperContrastOne;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, 0, kMaxChannelSum));
}

}  // namespace wirolit
