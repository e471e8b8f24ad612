#include "sheet/edge_shares.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "sheet/edge_fall.h"
#include "sheet/plane_sums.h"

namespace wirolit {

namespace {

// The body's level is taken this far inside it where it is that thick, and nearer its edge
// where it is not: a blur of 2 pixels still moves the level 4 pixels from the edge by 1 %, 6
// pixels from it by 0.1 %.
constexpr std::array<std::int32_t, 5> kLevelDepths{8, 7, 6, 5, kEdgeBand + 1};
// The fewest pixels that give a body's level at a depth, and that give it a slope across the body:
// on fewer the slope's own noise would move the edge more than the light does.
constexpr std::int64_t kLevelPixels = 32;
constexpr double kPlanePixels = 1024;
// The fewest of a body's own pixels that give its level at a depth: two of a JPEG's blocks of
// 8 x 8, so that no one block's error of its quantised levels sets the level of a thin part.
constexpr std::int64_t kBodyLevelPixels = 2 * 64;
// The rows and columns read for a body's level, at most: a large body's level is the same from
// every few pixels.
constexpr std::int32_t kLevelRows = 128;
// The levels beside an edge are contrasts to the paper's level beneath, in 1/kLevelOne: finer
// than PaperContrast's steps, since a step of the body's level of 1/512 moves a small body's area
// by some 0.3 %.
constexpr std::int32_t kLevelOne = 8192;
// A body's contrast closer to the paper's than this (of kLevelOne) gives no shares.
constexpr std::int32_t kLeastContrast = kLevelOne / 32;
// What the pixels' own squares add to the variance of the shares' spread beyond the blur's: each
// share spread over its whole square.
constexpr double kOwnVariance = 1.0 / 12;
// The paper's level beside a body is taken from the pixels this far out from it, and no nearer:
// beyond the band and most of the blur.
constexpr std::array<std::int32_t, 2> kPaperRing{kEdgeBand + 2, kEdgeBand + 5};

using Interval = std::array<std::int32_t, 2>;
using Intervals = std::vector<Interval>;

// The runs of each row of a body.
class BodyRows {
  public:
    explicit BodyRows(std::span<const BodyRun> runs) : runs_(runs) {
        top_ = runs.front()[0];
        bottom_ = runs.back()[0] + 1;
        starts_.assign(static_cast<std::size_t>(bottom_ - top_) + 1, runs.size());
        for (std::size_t i = runs.size(); i-- > 0;) {
            starts_[static_cast<std::size_t>(runs[i][0] - top_)] = i;
            left_ = std::min(left_, runs[i][1]);
            right_ = std::max(right_, runs[i][2]);
        }
        for (std::size_t r = starts_.size() - 1; r-- > 0;)
            starts_[r] = std::min(starts_[r], starts_[r + 1]);
    }

    std::int32_t Top() const { return top_; }
    std::int32_t Bottom() const { return bottom_; }
    // The widest of the body's rows and columns.
    std::int32_t Span() const { return std::max(bottom_ - top_, right_ - left_); }
    std::span<const BodyRun> Row(std::int32_t y) const {
        if (y < top_ || y >= bottom_) return {};
        const auto r = static_cast<std::size_t>(y - top_);
        return runs_.subspan(starts_[r], starts_[r + 1] - starts_[r]);
    }

  private:
    std::span<const BodyRun> runs_;
    std::int32_t top_ = 0;
    std::int32_t bottom_ = 0;
    std::int32_t left_ = INT32_MAX;
    std::int32_t right_ = INT32_MIN;
    std::vector<std::size_t> starts_;  // the first run of each row, and the end
};

bool Black(const Bitmap& mask, std::int32_t x, std::int32_t y) {
    return (mask.Row(y)[x >> 3] >> (x & 7)) & 1;
}

bool NearShadow(const EdgeSurroundings& around, std::int32_t x, std::int32_t y) {
    return around.nearShadow && (around.nearShadow->Row(y)[x >> 6] >> (x & 63)) & 1;
}

// a := a and b, both sorted and disjoint.
void Intersect(Intervals& a, const Intervals& b, Intervals& scratch) {
    scratch.clear();
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::int32_t from = std::max(a[i][0], b[j][0]);
        const std::int32_t to = std::min(a[i][1], b[j][1]);
        if (from < to) scratch.push_back({from, to});
        if (a[i][1] < b[j][1]) {
            ++i;
        } else {
            ++j;
        }
    }
    a.swap(scratch);
}

// The columns of row y whose every pixel within `depth` is the body's: within `depth` rows and
// columns (a square), or, `round`, within the distance `depth` (a disc).
void Eroded(const BodyRows& rows, std::int32_t y, std::int32_t depth, bool round, Intervals& out,
            Intervals& shrunk, Intervals& scratch) {
    out.clear();
    for (std::int32_t dy = -depth; dy <= depth; ++dy) {
        std::int32_t across = depth;
        while (round && across * across + dy * dy > depth * depth) --across;
        shrunk.clear();
        for (const BodyRun& run : rows.Row(y + dy))
            if (run[2] - run[1] > 2 * across) shrunk.push_back({run[1] + across, run[2] - across});
        if (dy == -depth) {
            out.swap(shrunk);
        } else {
            Intersect(out, shrunk, scratch);
        }
        if (out.empty()) return;
    }
}

// The columns of row y within `reach` of a pixel of the body.
void Dilated(const BodyRows& rows, std::int32_t y, std::int32_t reach, Intervals& out) {
    out.clear();
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
        for (const BodyRun& run : rows.Row(y + dy)) out.push_back({run[1] - reach, run[2] + reach});
    std::sort(out.begin(), out.end());
    std::size_t kept = 0;
    for (const Interval& interval : out) {
        if (kept > 0 && interval[0] <= out[kept - 1][1]) {
            out[kept - 1][1] = std::max(out[kept - 1][1], interval[1]);
        } else {
            out[kept++] = interval;
        }
    }
    out.resize(kept);
}

// a := a less b (b within a), both sorted and disjoint, and within [from, to).
void Subtract(Intervals& a, const Intervals& b, std::int32_t from, std::int32_t to) {
    Intervals out;
    std::size_t j = 0;
    for (const auto& [begin, end] : a) {
        std::int32_t at = std::max(begin, from);
        const std::int32_t stop = std::min(end, to);
        while (at < stop) {
            while (j < b.size() && b[j][1] <= at) ++j;
            const std::int32_t next = j < b.size() ? std::min(std::max(b[j][0], at), stop) : stop;
            if (next > at) out.push_back({at, next});
            at = j < b.size() && b[j][0] < stop ? std::max(b[j][1], next) : stop;
        }
    }
    a.swap(out);
}

// The contrast in 1/kLevelOne of R + G + B `sum` over paper of `level`.
std::int32_t Contrast(std::int32_t sum, std::int32_t level) {
    return static_cast<std::int32_t>(std::int64_t{sum} * kLevelOne / std::max(level, 1));
}

// A level across a body, as a contrast to the paper's level beneath: a plane through the
// pixels it was fitted to, about the body's middle, and their spread (the interquartile range)
// and number.
struct Level {
    double at = 0;
    double alongX = 0;
    double alongY = 0;
    PlanePoint centre;
    double spread = 0;
    std::int64_t pixels = 0;

    double At(std::int32_t x, std::int32_t y) const {
        return at + alongX * (x - centre.x) + alongY * (y - centre.y);
    }
};

// The level of the pixels that `pick` gives, every `stride` rows of [first, last) and columns (the
// mask's black pixels left out when `paperOnly`), each pixel's contrast as `seen` takes it: the
// plane of least squares through those within three interquartile ranges of the mean of their
// middle half, so that the light's own fall across a body, and the paper's level beneath as far as
// it misses it, leave the edge where it is. A plane that the pixels do not hold (all on one line)
// is level.
template <typename Pick, typename Seen>
Level LevelOf(const EdgeSurroundings& around, std::int32_t first, std::int32_t last,
              std::int32_t stride, bool paperOnly, PlanePoint centre, const Pick& pick,
              const Seen& seen) {
    struct Sample {
        std::int32_t x;
        std::int32_t y;
        std::int32_t contrast;
    };
    std::vector<Sample> samples;
    std::vector<std::uint16_t> sums;
    std::vector<std::int32_t> levels;
    Intervals picked;
    for (std::int32_t y = std::max(first, 0); y < std::min(last, around.picture.height);
         y += stride) {
        pick(y, picked);
        for (const auto& [begin, end] : picked) {
            const auto n = static_cast<std::size_t>(end - begin);
            sums.resize(n);
            levels.resize(n);
            around.picture.Sums(y, begin, end, sums.data());
            around.paper.Levels(y, begin, end, levels.data());
            // Every `stride` columns too, on one grid across the rows.
            for (auto i = static_cast<std::size_t>((stride - begin % stride) % stride); i < n;
                 i += static_cast<std::size_t>(stride)) {
                const std::int32_t x = begin + static_cast<std::int32_t>(i);
                // A body's pixel is not the paper's, nor is a shadow's the lit paper's.
                if (paperOnly && (Black(around.mask, x, y) || NearShadow(around, x, y))) continue;
                samples.push_back({x, y, seen(x, y, Contrast(sums[i], levels[i]))});
            }
        }
    }
    Level level;
    level.centre = centre;
    level.pixels = static_cast<std::int64_t>(samples.size());
    const std::size_t from = samples.size() / 4;
    const std::size_t to = samples.size() - samples.size() / 4;
    if (to <= from) return level;
    std::vector<std::int32_t> contrasts(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) contrasts[i] = samples[i].contrast;
    const auto at = [&](std::size_t k) {
        return contrasts.begin() + static_cast<std::ptrdiff_t>(k);
    };
    std::nth_element(at(0), at(from), at(contrasts.size()));
    const std::int32_t lower = contrasts[from];
    std::nth_element(at(from), at(to - 1), at(contrasts.size()));
    double middle = 0;
    for (std::size_t k = from; k < to; ++k) middle += contrasts[k];
    middle /= static_cast<double>(to - from);
    level.at = middle;
    level.spread = contrasts[to - 1] - lower;
    const double reach = 3 * level.spread + 1;
    // The normal equations of c = a + b dx + d dy.
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0, sc = 0, sxc = 0, syc = 0;
    for (const Sample& sample : samples) {
        const double c = sample.contrast;
        if (std::abs(c - middle) > reach) continue;
        const double dx = sample.x - centre.x, dy = sample.y - centre.y;
        n += 1;
        sx += dx;
        sy += dy;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
        sc += c;
        sxc += dx * c;
        syc += dy * c;
    }
    const double m[3][3] = {{n, sx, sy}, {sx, sxx, sxy}, {sy, sxy, syy}};
    const double v[3] = {sc, sxc, syc};
    const auto det3 = [](const double(&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double det = det3(m);
    // Pixels spread over at least a few pixels both ways hold a plane.
    if (n < kPlanePixels || !(det > 1e-6 * n * sxx * syy)) return level;
    double solved[3];
    for (int k = 0; k < 3; ++k) {
        double replaced[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) replaced[r][c] = c == k ? v[r] : m[r][c];
        solved[k] = det3(replaced) / det;
    }
    level.at = solved[0];
    level.alongX = solved[1];
    level.alongY = solved[2];
    // The grain: the spread of the pixels about the plane, not across it.
    std::vector<double> off;
    for (const Sample& sample : samples)
        if (std::abs(sample.contrast - middle) <= reach)
            off.push_back(sample.contrast - level.At(sample.x, sample.y));
    const auto place = [&](std::size_t k) { return off.begin() + static_cast<std::ptrdiff_t>(k); };
    const std::size_t low = off.size() / 4, high = off.size() - 1 - off.size() / 4;
    std::nth_element(place(0), place(low), place(off.size()));
    const double below = off[low];
    std::nth_element(place(low), place(high), place(off.size()));
    level.spread = off[high] - below;
    return level;
}

// The paper's and the body's own levels beside its edge, and which way the body lies from the
// paper: +1 light, -1 dark.
struct EdgeLevels {
    Level paper;
    Level body;
    double toward = -1;
    // Shares within these of 0 (the paper's side) or of kShareOne (the body's) are the grain of
    // the photo, not the edge, and count as 0 and kShareOne: clamped alone, the grain of either
    // side would add to it.
    std::int32_t paperGrain = 0;
    std::int32_t bodyGrain = 0;
};

// How much of a pixel at (x, y) the body's mask covers once blurred by a Gaussian of standard
// deviation `spread` pixels: 1 deep inside a thick body, less on a thin ring, whose own level the
// blur of both its outlines keeps short of the body's.
class BlurredMask {
  public:
    BlurredMask(const BodyRows& rows, double spread) : rows_(rows) {
        reach_ = static_cast<std::int32_t>(std::ceil(3 * spread));
        weights_.resize(static_cast<std::size_t>(2 * reach_ + 1));
        prefix_.assign(weights_.size() + 1, 0);
        for (std::int32_t d = -reach_; d <= reach_; ++d) {
            const auto i = static_cast<std::size_t>(d + reach_);
            weights_[i] = spread > 0 ? std::exp(-0.5 * d * d / (spread * spread)) : (d == 0);
            prefix_[i + 1] = prefix_[i] + weights_[i];
        }
    }

    double Covered(std::int32_t x, std::int32_t y) const {
        double covered = 0;
        for (std::int32_t dy = -reach_; dy <= reach_; ++dy) {
            double across = 0;
            for (const BodyRun& run : rows_.Row(y + dy)) {
                const std::int32_t from = std::max(run[1], x - reach_);
                const std::int32_t to = std::min(run[2], x + reach_ + 1);
                if (from < to)
                    across += prefix_[static_cast<std::size_t>(to - x + reach_)] -
                              prefix_[static_cast<std::size_t>(from - x + reach_)];
            }
            covered += weights_[static_cast<std::size_t>(dy + reach_)] * across;
        }
        return covered / (prefix_.back() * prefix_.back());
    }

  private:
    const BodyRows& rows_;
    std::int32_t reach_ = 0;
    std::vector<double> weights_;
    std::vector<double> prefix_;  // the sums of weights_ before each of them
};

// The body's level: that of its pixels deepest inside it, each seen through the edge's blur of
// standard deviation `blur` pixels (none when 0) as the blurred mask covers it, so that the level
// of a ring too thin for the blur to leave it a plateau is the body's own. The paper's: that of
// the pixels a little way out from the band, beyond the edge's blur (the paper's level beneath
// when they are too few). None when the body is too thin for its level or too close to the
// paper's.
std::optional<EdgeLevels> LevelsOf(const BodyRows& rows, const EdgeSurroundings& around,
                                   PlanePoint centre, double blur) {
    const std::int32_t stride = std::max(1, (rows.Span() + kLevelRows - 1) / kLevelRows);
    Intervals shrunk, scratch, inside;
    EdgeLevels levels;
    levels.toward = around.tone == BodyTone::Light ? 1 : -1;
    struct Ring {
        const BodyRows& rows;
        const RowSpans& spans;
        Intervals& inside;
        void operator()(std::int32_t y, Intervals& out) const {
            Dilated(rows, y, kPaperRing[1], out);
            Dilated(rows, y, kPaperRing[0], inside);
            Subtract(out, inside, spans.begin[static_cast<std::size_t>(y)],
                     spans.end[static_cast<std::size_t>(y)]);
        }
    };
    const auto asSeen = [](std::int32_t, std::int32_t, std::int32_t contrast) { return contrast; };
    levels.paper = LevelOf(around, rows.Top() - kPaperRing[1], rows.Bottom() + kPaperRing[1],
                           stride, true, centre, Ring{rows, around.spans, inside}, asSeen);
    if (levels.paper.pixels < kLevelPixels) {
        levels.paper = Level{};
        levels.paper.at = kLevelOne;
    }
    struct Deep {
        const BodyRows& rows;
        std::int32_t depth;
        Intervals& shrunk;
        Intervals& scratch;
        void operator()(std::int32_t y, Intervals& out) const {
            Eroded(rows, y, depth, true, out, shrunk, scratch);
        }
    };
    const BlurredMask blurred(rows, blur);
    const auto unblurred = [&](std::int32_t x, std::int32_t y, std::int32_t contrast) {
        const double paper = levels.paper.At(x, y);
        return static_cast<std::int32_t>(
            std::lround(paper + (contrast - paper) / blurred.Covered(x, y)));
    };
    bool found = false;
    for (const std::int32_t depth : kLevelDepths) {
        levels.body = LevelOf(around, rows.Top() + depth, rows.Bottom() - depth, stride, false,
                              centre, Deep{rows, depth, shrunk, scratch}, unblurred);
        if (levels.body.pixels >= kBodyLevelPixels) {
            found = true;
            break;
        }
    }
    if (!found) return std::nullopt;
    const double apart = levels.toward * (levels.body.at - levels.paper.at);
    if (apart < kLeastContrast) return std::nullopt;
    const auto grain = [&](const Level& level) {
        // 2.5 standard deviations of the grain, 1.35 of which are its interquartile range.
        return static_cast<std::int32_t>(std::min<double>(
            std::lround(kShareOne * 2.5 / 1.35 * level.spread / apart), kShareOne / 4));
    };
    levels.paperGrain = grain(levels.paper);
    levels.bodyGrain = grain(levels.body);
    return levels;
}

// The fraction of the way from the paper's level to the body's of a pixel at (x, y) of
// R + G + B `sum` over paper of `level`, unclamped.
double Fraction(std::int32_t x, std::int32_t y, std::int32_t sum, std::int32_t level,
                const EdgeLevels& edge) {
    const double contrast = static_cast<double>(sum) * kLevelOne / std::max(level, 1);
    const double paper = edge.paper.At(x, y);
    return (contrast - paper) / (edge.body.At(x, y) - paper);
}

// The same fraction as a share, in 1/kShareOne.
std::uint16_t Share(double fraction, const EdgeLevels& edge) {
    const double share = std::round(fraction * kShareOne);
    if (!(share > edge.paperGrain)) return 0;
    if (share >= kShareOne - edge.bodyGrain) return kShareOne;
    return static_cast<std::uint16_t>(share);
}

std::int64_t Length(const Intervals& intervals) {
    std::int64_t n = 0;
    for (const auto& [begin, end] : intervals) n += end - begin;
    return n;
}

// The body's outline: its length in pixels, by Crofton's formula (the crossings of the rows, the
// columns and both diagonals through the pixels' centres, each family at its spacing), and how
// much further than a pixel a step of a pixel along a row, a column or a diagonal reaches across
// it on average, |cos| + |sin| of its normal's direction: the rows' and the columns' crossings
// over its length.
struct Outline {
    double length = 0;
    double across = 1;
};

Outline OutlineOf(const BodyRows& rows) {
    Intervals above, below, shifted, scratch;
    double rowCrossings = 0, columnCrossings = 0, diagonalCrossings = 0;
    for (std::int32_t y = rows.Top() - 1; y < rows.Bottom(); ++y) {
        above.clear();
        below.clear();
        for (const BodyRun& run : rows.Row(y)) above.push_back({run[1], run[2]});
        for (const BodyRun& run : rows.Row(y + 1)) below.push_back({run[1], run[2]});
        rowCrossings += 2.0 * static_cast<double>(below.size());
        const std::int64_t both = Length(above) + Length(below);
        shifted = above;
        Intersect(shifted, below, scratch);
        columnCrossings += static_cast<double>(both - 2 * Length(shifted));
        for (const std::int32_t step : {-1, 1}) {
            shifted = above;
            for (Interval& interval : shifted) {
                interval[0] += step;
                interval[1] += step;
            }
            Intersect(shifted, below, scratch);
            diagonalCrossings += static_cast<double>(both - 2 * Length(shifted));
        }
    }
    Outline outline;
    outline.length = std::numbers::pi / 8 *
                     (rowCrossings + columnCrossings + diagonalCrossings / std::numbers::sqrt2);
    if (outline.length > 0) outline.across = (rowCrossings + columnCrossings) / outline.length;
    return outline;
}

// The blur spreads a body's shares beyond its outline, and its second moments by the blur's
// variance in each direction times its area, which this takes away. An edge blurred by a
// Gaussian of standard deviation s has f (1 - f) summing to s / sqrt(pi) across it; the photo's
// blur is the same in every direction, and on the sheet it is seen through the fit's Jacobian at
// the body's centroid (picture pixels). Where only the `shared` part of the outline counts by
// shares (beside a shadow the mask's pixels count whole, unspread), that part of it is taken.
void RemoveBlur(AreaMoments& sums, const SheetFit& fit, PlanePoint centre, const EdgeFall& fall,
                double shared) {
    const double variance = shared * (fall.variance + kOwnVariance);
    const Homography& h = fit.pictureToSheet;
    const auto& m = h.m;
    const PlanePoint pinHole = fit.lens.Undistort(centre);
    const double w = h.Denominator(pinHole);
    const PlanePoint at = h.Map(pinHole);
    // d(sheet) / d(pin-hole picture): rows x and y of the sheet, columns x and y of the picture.
    double jxx = (m[0] - at.x * m[6]) / w, jxy = (m[1] - at.x * m[7]) / w;
    double jyx = (m[3] - at.y * m[6]) / w, jyy = (m[4] - at.y * m[7]) / w;
    if (!fit.lens.Straight()) {
        // Times d(pin-hole) / d(photo), the lens's inverse by central differences of a pixel.
        const PlanePoint px = fit.lens.Undistort({centre.x + 0.5, centre.y});
        const PlanePoint mx = fit.lens.Undistort({centre.x - 0.5, centre.y});
        const PlanePoint py = fit.lens.Undistort({centre.x, centre.y + 0.5});
        const PlanePoint my = fit.lens.Undistort({centre.x, centre.y - 0.5});
        const double uxx = px.x - mx.x, uxy = py.x - my.x;
        const double uyx = px.y - mx.y, uyy = py.y - my.y;
        const double ixx = jxx * uxx + jxy * uyx, ixy = jxx * uxy + jxy * uyy;
        const double iyx = jyx * uxx + jyy * uyx, iyy = jyx * uxy + jyy * uyy;
        jxx = ixx;
        jxy = ixy;
        jyx = iyx;
        jyy = iyy;
    }
    const Extended area = sums.area;
    sums.sumXX -= area * static_cast<Extended>(variance * (jxx * jxx + jxy * jxy));
    sums.sumYY -= area * static_cast<Extended>(variance * (jyx * jyx + jyy * jyy));
    sums.sumXY -= area * static_cast<Extended>(variance * (jxx * jyx + jxy * jyy));
}

}  // namespace

AreaMoments SharedSumsOnSheet(std::span<const BodyRun> runs, const EdgeSurroundings& around,
                              const SheetFit& fit) {
    AreaMoments sums;
    if (runs.empty()) return sums;
    const BodyRows rows(runs);
    // The body's pixels and their middle, in picture pixels.
    std::int64_t pixels = 0;
    double columns = 0, rowsSum = 0;
    for (const auto& [y, begin, end] : runs) {
        pixels += end - begin;
        columns += (static_cast<double>(begin) + end - 1) * (end - begin) / 2;
        rowsSum += static_cast<double>(y) * (end - begin);
    }
    const PlanePoint centre{columns / static_cast<double>(pixels),
                            rowsSum / static_cast<double>(pixels)};
    std::optional<EdgeLevels> edge = LevelsOf(rows, around, centre, 0);
    if (!edge) {
        for (const auto& [y, begin, end] : runs) AddRunOnSheet(sums, fit, y, begin, end);
        return sums;
    }

    // The band reaches `inside` pixels into the mask and `outside` out of it. Besides the sums:
    // the sum over the band of f (1 - f), f each pixel's unclamped fraction, which per length of
    // the outline is the width of the edge's fall, from which its blur is known; how much more
    // the band's shares are than its pixels of the body; and the band's pixels, and those of them
    // away from a shadow, whose part of the outline the fall and the gain are of.
    struct Band {
        AreaMoments sums;
        double fall = 0;
        double gain = 0;
        std::int64_t pixels = 0;
        std::int64_t lit = 0;
        std::int32_t inside = 0;
        std::int32_t outside = 0;
    };
    const auto sumWith = [&](std::int32_t inside, std::int32_t outside) {
        Band band;
        band.inside = inside;
        band.outside = outside;
        Intervals inner, near, shrunk, scratch;
        std::vector<std::uint16_t> pixelSums;
        std::vector<std::int32_t> levels;
        std::vector<std::uint16_t> shares;
        const std::int32_t first = std::max(rows.Top() - outside, 0);
        const std::int32_t last = std::min(rows.Bottom() + outside, around.picture.height);
        for (std::int32_t y = first; y < last; ++y) {
            Eroded(rows, y, inside, false, inner, shrunk, scratch);
            for (const auto& [begin, end] : inner) AddRunOnSheet(band.sums, fit, y, begin, end);
            // Near the body and not inside it, within the working area.
            Dilated(rows, y, outside, near);
            Subtract(near, inner, around.spans.begin[static_cast<std::size_t>(y)],
                     around.spans.end[static_cast<std::size_t>(y)]);
            const std::span<const BodyRun> own = rows.Row(y);
            std::size_t ownAt = 0;
            for (const auto& [begin, end] : near) {
                const auto n = static_cast<std::size_t>(end - begin);
                pixelSums.resize(n);
                levels.resize(n);
                shares.resize(n);
                around.picture.Sums(y, begin, end, pixelSums.data());
                around.paper.Levels(y, begin, end, levels.data());
                for (std::int32_t x = begin; x < end; ++x) {
                    while (ownAt < own.size() && own[ownAt][2] <= x) ++ownAt;
                    const bool ours = ownAt < own.size() && own[ownAt][1] <= x;
                    const auto i = static_cast<std::size_t>(x - begin);
                    // Another body's pixel is none of this one's.
                    if (!ours && Black(around.mask, x, y)) {
                        shares[i] = 0;
                        continue;
                    }
                    // Beside a shadow a pixel is the mask's.
                    ++band.pixels;
                    if (NearShadow(around, x, y)) {
                        shares[i] = ours ? kShareOne : 0;
                        continue;
                    }
                    ++band.lit;
                    const double f = Fraction(x, y, pixelSums[i], levels[i], *edge);
                    shares[i] = Share(f, *edge);
                    // Far beyond either level a pixel is the photo's fault, not the edge's fall.
                    const double within = f > -1 ? (f < 2 ? f : 2) : -1;
                    band.fall += within * (1 - within);
                    band.gain += static_cast<double>(shares[i]) / kShareOne - (ours ? 1 : 0);
                }
                AddSharesOnSheet(band.sums, fit, y, begin, shares);
            }
        }
        return band;
    };
    const Outline shape = OutlineOf(rows);
    const double outline = shape.length;
    // The part of the outline away from a shadow, as the band's pixels there are of its pixels.
    const auto litOutline = [&](const Band& band) {
        return band.pixels > 0
                   ? outline * static_cast<double>(band.lit) / static_cast<double>(band.pixels)
                   : 0;
    };
    const auto bandOf = [&] {
        Band band = sumWith(kEdgeBand, kEdgeBand);
        // A threshold off the half-way level puts the mask's edge off the shares' edge by the gain
        // over the outline's length: the band reaches that much further to the half-way side, so
        // that it still spans the edge's fall on both sides.
        if (const double lit = litOutline(band); lit > 0) {
            const auto off = static_cast<std::int32_t>(std::lround(band.gain / lit));
            if (off != 0) {
                const std::int32_t further = std::min(std::abs(off), kEdgeBand);
                band = sumWith(kEdgeBand + (off < 0 ? further : 0),
                               kEdgeBand + (off > 0 ? further : 0));
            }
        }
        return band;
    };
    // The edge's fall as the band sees it, from its reach either side of the half-way line
    // across the outline.
    const auto fallOf = [&](const Band& band, double lit) {
        const double off = band.gain / lit;
        return FallWithin(band.fall / lit, band.inside * shape.across + off,
                          band.outside * shape.across - off);
    };
    Band band = bandOf();
    // The width of the edge's fall gives the blur's spread: where that blur leaves the body's
    // deepest pixels short of its level (a thin ring), the level through the blur's model and the
    // band again.
    if (const double lit = litOutline(band); lit > 0) {
        const std::optional<EdgeLevels> seen =
            LevelsOf(rows, around, centre, fallOf(band, lit).spread);
        if (!seen) {
            for (const auto& [y, begin, end] : runs) AddRunOnSheet(sums, fit, y, begin, end);
            return sums;
        }
        // The level's own step, 1 / kLevelOne of the paper's.
        if (std::abs(seen->body.at - edge->body.at) >= 1) {
            edge = seen;
            band = bandOf();
        }
    }
    sums = band.sums;
    sums.pixels = pixels;
    if (const double lit = litOutline(band); lit > 0)
        RemoveBlur(sums, fit, centre, fallOf(band, lit), lit / outline);
    return sums;
}

}  // namespace wirolit
