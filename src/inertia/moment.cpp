#include "inertia/moment.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <thread>
#include <vector>

#include "inertia/work_ahead.h"
#include "platform/errors.h"
#include "platform/extended.h"

namespace wirolit {

namespace {

constexpr int kExtraBits = 11;  // 64 - 53 significant bits
constexpr std::uint64_t kLowMask = (std::uint64_t{1} << kExtraBits) - 1;
constexpr std::uint64_t kHalf = std::uint64_t{1} << (kExtraBits - 1);
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 52;
constexpr std::uint64_t kCarry = std::uint64_t{1} << 53;
constexpr std::uint64_t kFractionMask = kHiddenBit - 1;
constexpr Extended kTwoTo62 = 4611686018427387904.0L;

// The running total is added to at 80-bit precision and stored into a double after every term,
// so each addition rounds twice, first to 64 and then to 53 significant bits.
//
// Done literally, each addition goes through memory (the x87 unit cannot round to a double in a
// register), and that round trip would be most of the cost of the whole sum. While the total is
// a normal double and the sum stays in the total's binade [2^E, 2^(E+1)), both roundings are on
// fixed grids: the 80-bit sum lies on multiples of 2^(E-63), the stored double on multiples of
// 2^(E-52). The total's 53-bit significand is then kept as an integer, and a term, measured in
// units of 2^(E-63) and rounded to a whole number k of them (the first rounding; the total
// itself is a multiple of 2^11 units, so the parity of k is the parity of the sum), moves it by
// k / 2^11 rounded to nearest, ties to even (the second rounding). Every other case (a total of
// 0 or subnormal, a term of the other sign, a sum that leaves the binade, a NaN) goes through
// the checked operations.
struct Grid {
    std::uint32_t epoch = 0;  // a new number for every grid, so cached steps can tell theirs
    bool fast = false;
    Extended scale = 0;  // a term times this is its size in units, with the total's sign
};

// What a term does on a grid: the increment of the significand; with kTie when the sum lies
// halfway between two doubles; kSlow when only the checked addition can tell.
using Step = std::uint64_t;
constexpr Step kSlow = std::uint64_t{1} << 63;
constexpr Step kTie = std::uint64_t{1} << 62;
constexpr Step kUnsure = ~Step{0};

Step StepOfUnits(std::uint64_t k) {
    const std::uint64_t low = k & kLowMask;
    const Step step = (k >> kExtraBits) + (low > kHalf);
    return low == kHalf ? step | kTie : step;
}

// Nearest integer, ties to even (the unit's rounding mode), of a value in [0, 2^62).
std::uint64_t ToInteger(Extended units) {
    std::int64_t k;
    asm("fistpll %0" : "=m"(k) : "t"(units) : "st");
    return static_cast<std::uint64_t>(k);
}

// The exact step of a term. Kept out of line: the loops call it rarely, and x87 work inlined
// there would be done (or its operands loaded) for every pixel.
[[gnu::noinline]] Step StepOf(const Grid& grid, Extended term) {
    if (!grid.fast) return kSlow;
    // Exact: the scale is a power of two (a term too small for the grid becomes 0).
    const Extended units = term * grid.scale;
    if (!(units >= 0 && units < kTwoTo62)) return kSlow;
    return StepOfUnits(ToInteger(units));
}

// The step from an estimate of a term's units that is off by at most `error`, or kUnsure when
// it cannot tell. The step is k / 2^11 rounded to nearest, k the units rounded to nearest; it is
// therefore the integer nearest to units / 2^11 as long as no point halfway between two steps,
// 2^11 m + 2^10, lies within 1/2 + error of the estimate: then k lies strictly on the same side
// of each such point as the estimate, and no tie can arise. Near those points k itself decides.
constexpr double kStepsPerUnit = 0x1p-11;
// Keeps the test clear of the rounding of its own sum.
constexpr double kSureBelow = 0.5 - 0x1p-30;

Step StepOfEstimate(double units, double error) {
    if (!(units - error >= 0 && units < 0x1p52)) return kUnsure;
    // Adding 2^52 rounds to a whole number, to nearest, and leaves that number in the
    // significand's bits.
    const double steps = units * kStepsPerUnit;
    const double shifted = steps + 0x1p52;
    const double whole = shifted - 0x1p52;
    if (std::fabs(steps - whole) + (0.5 + error) * kStepsPerUnit >= kSureBelow) return kUnsure;
    return std::bit_cast<std::uint64_t>(shifted) - std::bit_cast<std::uint64_t>(0x1p52);
}

// StepOfEstimate for two estimates at once.
__m128i StepsOfEstimates(__m128d units, __m128d errors) {
    const __m128d shift = _mm_set1_pd(0x1p52);
    const __m128d perUnit = _mm_set1_pd(kStepsPerUnit);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(units, errors), _mm_setzero_pd()),
                                       _mm_cmplt_pd(units, shift));
    const __m128d steps = _mm_mul_pd(units, perUnit);
    const __m128d shifted = _mm_add_pd(steps, shift);
    const __m128d fraction = _mm_and_pd(_mm_sub_pd(steps, _mm_sub_pd(shifted, shift)), magnitude);
    const __m128d reach = _mm_mul_pd(_mm_add_pd(errors, _mm_set1_pd(0.5)), perUnit);
    const __m128i sure = _mm_castpd_si128(
        _mm_and_pd(inRange, _mm_cmplt_pd(_mm_add_pd(fraction, reach), _mm_set1_pd(kSureBelow))));
    const __m128i step = _mm_sub_epi64(_mm_castpd_si128(shifted),
                                       _mm_set1_epi64x(std::bit_cast<std::int64_t>(0x1p52)));
    return _mm_or_si128(_mm_and_si128(sure, step), _mm_andnot_si128(sure, _mm_set1_epi64x(-1)));
}

void StoreSteps(Step* steps, __m128i pair) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps), pair);
}

// Object pixels come in runs of columns [begin, end) of one row; no run crosses a multiple of
// kSegment, which bounds the lines of steps.
struct Run {
    std::int32_t begin;
    std::int32_t end;
};
constexpr std::int32_t kSegment = 1 << 16;

// The entries [low, high) of a line of steps that a run covers, for the columns
// origin + direction x entry; descending when the columns grow as the entries fall.
struct Piece {
    std::int64_t low;
    std::int64_t high;
    bool descending;
    std::int64_t origin;
    std::int64_t direction;
};

// Adds a step to the significand; false when it needs the checked addition.
bool Apply(std::uint64_t& significand, Step step) {
    std::uint64_t s = significand + step;
    if (s < kCarry) [[likely]] {
        significand = s;
        return true;
    }
    if ((step & (kSlow | kTie)) != kTie) return false;
    s = significand + (step ^ kTie);
    s += s & 1;
    if (s >= kCarry) return false;
    significand = s;
    return true;
}

// The scale of the grid of a normal total with the given sign and exponent.
Extended ScaleOf(bool negative, int exponent) {
    return std::ldexp(negative ? -1.0L : 1.0L, 63 - exponent);
}

// Out of line, so that the pixel's term is not loaded in the loop for the rare case.
template <typename Pixel>
[[gnu::noinline]] Extended ExactTerm(const Pixel& pixel, std::int32_t c) {
    return pixel.TermAt(c);
}

// Visits the object pixels of one row in column order, run by run, on the adder's grid. Within a
// run, a stretch of plain steps goes to the adder in one sum; every other pixel goes by itself,
// as its step while the grid takes steps, else (or when the adder cannot take the step) as its
// exact term. False when the adder gives up on the row.
template <typename Pixel, typename Adder>
bool WalkRow(std::int32_t row, std::span<const Run> runs, Pixel& pixel, Adder& adder) {
    if (runs.empty()) return true;
    pixel.BeginRow(row);
    std::size_t i = 0;
    while (i < runs.size()) {
        // The runs of one segment share one line of steps.
        const std::int32_t segment = runs[i].begin / kSegment;
        std::size_t j = i;
        while (j < runs.size() && runs[j].begin / kSegment == segment) ++j;
        const std::int32_t first = runs[i].begin;
        const std::int32_t last = runs[j - 1].end - 1;
        for (; i < j; ++i) {
            Piece pieces[2];
            const int count = pixel.Pieces(runs[i].begin, runs[i].end, pieces);
            for (int p = 0; p < count; ++p) {
                const Piece& piece = pieces[p];
                // Entries in the order of their columns, left to right.
                std::int64_t cursor = piece.descending ? piece.high - 1 : piece.low;
                std::int64_t remaining = piece.high - piece.low;
                auto advance = [&](std::int64_t n) {
                    cursor += piece.descending ? -n : n;
                    remaining -= n;
                };
                while (remaining > 0) {
                    const Grid grid = adder.CurrentGrid();
                    if (grid.fast) {
                        pixel.Prepare(grid, first, last);
                        const auto& line = pixel.Line();
                        const std::int64_t stop = piece.descending
                                                      ? line.NextSingleDown(cursor, piece.low - 1)
                                                      : line.NextSingleUp(cursor, piece.high);
                        const std::int64_t length =
                            piece.descending ? cursor - stop : stop - cursor;
                        if (length > 0 &&
                            adder.AddPlain(piece.descending ? line.PlainSum(stop + 1, cursor + 1)
                                                            : line.PlainSum(cursor, stop))) {
                            advance(length);
                            continue;
                        }
                        if (adder.AddStep(line.At(cursor))) {
                            advance(1);
                            continue;
                        }
                    }
                    const auto c =
                        static_cast<std::int32_t>(piece.origin + piece.direction * cursor);
                    if (!adder.AddExact(ExactTerm(pixel, c))) return false;
                    advance(1);
                }
            }
        }
    }
    return true;
}

class RunningTotal {
  public:
    double Value() const {
        if (!grid_.fast) return total_;
        return std::bit_cast<double>(signAndExponent_ | (significand_ - kHiddenBit));
    }

    // Adds the terms of one row's object pixels.
    template <typename Pixel>
    void AddRow(std::int32_t row, std::span<const Run> runs, Pixel& pixel) {
        // The state lives in a local adder so that it stays in registers.
        struct Adding {
            RunningTotal& total;
            Grid grid;
            std::uint64_t significand;
            const Grid& CurrentGrid() const { return grid; }
            bool AddPlain(std::uint64_t sum) {
                if (significand + sum >= kCarry) return false;
                significand += sum;
                return true;
            }
            bool AddStep(Step step) { return Apply(significand, step); }
            bool AddExact(Extended term) {
                total.significand_ = significand;
                total = Checked(total.Value(), term, grid.epoch);
                grid = total.grid_;
                significand = total.significand_;
                return true;
            }
        } adding{*this, grid_, significand_};
        WalkRow(row, runs, pixel, adding);
        significand_ = adding.significand;
    }

    // Adds a row from its summary on the grid of `scale` (Summarising); false, with nothing
    // added, when the total is on another grid or the row would leave it.
    bool AddSummary(Extended scale, std::span<const std::uint64_t> entries) {
        if (!grid_.fast || grid_.scale != scale) return false;
        std::uint64_t s = significand_;
        for (const std::uint64_t entry : entries) {
            s += entry & ~kTie;
            if ((entry & kTie) != 0) s += s & 1;
            if (s >= kCarry) return false;
        }
        significand_ = s;
        return true;
    }

  private:
    // A fresh value keeps the object itself out of memory in the loops that add.
    [[gnu::noinline]] static RunningTotal Checked(double total, Extended term,
                                                  std::uint32_t epoch) {
        RunningTotal next;
        next.total_ = StoreDouble(Add(total, term));
        next.grid_.epoch = epoch + 1;
        next.grid_.fast = std::fpclassify(next.total_) == FP_NORMAL;
        if (!next.grid_.fast) return next;
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(next.total_);
        next.signAndExponent_ = bits & ~kFractionMask;
        next.significand_ = (bits & kFractionMask) | kHiddenBit;
        next.grid_.scale = ScaleOf(std::signbit(next.total_), std::ilogb(next.total_));
        return next;
    }

    double total_ = 0;
    Grid grid_{1};
    std::uint64_t signAndExponent_ = 0;
    std::uint64_t significand_ = 0;
};

// One row's steps on a fixed grid as the plain sums between its ties and the ties themselves,
// for RunningTotal::AddSummary to take in a few additions; gives up on a row with any other
// pixel (a step too large for the grid or a term to be added exactly). An entry is a plain sum,
// or a tie's step with kTie set.
struct Summarising {
    Grid grid;
    std::vector<std::uint64_t>& entries;
    std::size_t limit;
    std::uint64_t plain = 0;  // kCarry and above: the row cannot stay on the grid

    const Grid& CurrentGrid() const { return grid; }
    bool AddPlain(std::uint64_t sum) {
        plain = std::min(plain + sum, kCarry);
        return true;
    }
    bool AddStep(Step step) {
        if ((step & kSlow) != 0) return false;
        if ((step & kTie) == 0) return AddPlain(step);
        if (plain >= kCarry || entries.size() + 2 > limit) return false;
        if (plain != 0) entries.push_back(plain);
        entries.push_back(step);
        plain = 0;
        return true;
    }
    bool AddExact(Extended) { return false; }
    bool Finish() {
        if (plain >= kCarry || entries.size() + 1 > limit) return false;
        if (plain != 0) entries.push_back(plain);
        return true;
    }
};

// The units of a squared pixel distance on a grid, as a double, for the estimates; NaN when
// the grid takes no steps or the factor has no normal double.
double UnitsPerSquaredPixel(const Grid& grid, Extended lengthSquaredTimesMass) {
    const double units = static_cast<double>(lengthSquaredTimesMass * grid.scale);
    if (!grid.fast || std::fpclassify(units) != FP_NORMAL) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return units;
}

// The black runs of a mask row, columns 1 .. width - 1.
void FindRuns(const Bitmap& mask, std::int32_t row, std::vector<Run>& runs) {
    runs.clear();
    auto push = [&](std::int32_t begin, std::int32_t end) {
        while (begin / kSegment != (end - 1) / kSegment) {
            const std::int32_t cut = (begin / kSegment + 1) * kSegment;
            runs.push_back({begin, cut});
            begin = cut;
        }
        runs.push_back({begin, end});
    };
    const std::int32_t width = mask.Width();
    if (mask.Format() != PixelFormat::Mask8) {
        std::int32_t begin = -1;
        for (std::int32_t c = 1; c < width; ++c) {
            const bool black = mask.Pixel(c, row) == 0;
            if (black && begin < 0) begin = c;
            if (!black && begin >= 0) {
                push(begin, c);
                begin = -1;
            }
        }
        if (begin >= 0) push(begin, width);
        return;
    }
    const std::uint8_t* bytes = mask.Row(row);
    bool inRun = false;
    std::int32_t begin = 0;
    // black: bit i set when column base + i is black, for the `count` columns from base.
    auto edges = [&](std::int32_t base, std::uint32_t black, int count) {
        const std::uint32_t all = (std::uint32_t{1} << count) - 1;
        if (black == (inRun ? all : 0)) return;
        std::uint32_t change = (black ^ ((black << 1) | (inRun ? 1 : 0))) & all;
        while (change != 0) {
            const std::int32_t c = base + std::countr_zero(change);
            if (inRun) {
                push(begin, c);
            } else {
                begin = c;
            }
            inRun = !inRun;
            change &= change - 1;
        }
    };
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t keep = ~std::uint32_t{1};  // column 0 never counts
    std::int32_t c = 0;
    for (; c + 16 <= width; c += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c));
        edges(c, static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))) & keep,
              16);
        keep = ~std::uint32_t{0};
    }
    if (c < width) {
        std::uint32_t black = 0;
        for (std::int32_t i = 0; c + i < width; ++i) {
            if (bytes[c + i] == 0) black |= std::uint32_t{1} << i;
        }
        edges(c, black & keep, width - c);
    }
    if (inRun) push(begin, width);
}

// The position of the bar after the n-th row of e.
void ShowRow(ProgressSink& bar, std::int64_t n, std::int32_t e) {
    bar.SetPosition(Round(Multiply(Divide(n, e), 100)));
}

// A band of rows whose runs and steps the helpers work out ahead: first its runs and an estimate
// of its terms, then, once the grid of each row is expected, its summaries.
constexpr std::int64_t kChunkWork = 1 << 16;  // columns of a chunk's rows
constexpr std::int64_t kChunkRows = 512;
constexpr std::size_t kChunkEntries = 1 << 13;
constexpr int kNoGrid = std::numeric_limits<int>::min();

struct ChunkRow {
    std::uint32_t runsEnd = 0;
    std::uint32_t entriesEnd = 0;
    double estimate = 0;     // of the sum of the row's terms
    int exponent = kNoGrid;  // of the total expected before the row, when the row should keep it
    bool summarised = false;
};

struct Chunk {
    std::int32_t begin = 0;  // rows [begin, end)
    std::int32_t end = 0;
    bool summarising = false;  // the stage the helpers are asked for
    bool scanned = false;
    std::vector<ChunkRow> rows;
    std::vector<Run> runs;
    std::vector<std::uint64_t> entries;
    double estimate = 0;
};

// A worker's scratch: its own cached steps and a row's runs.
template <typename Pixel>
struct Worker {
    Pixel pixel;
    std::vector<Run> runs;
};

// The first stage: the runs of the chunk's rows and the estimates of their terms.
template <typename Pixel>
void Scan(const Bitmap& mask, Chunk& chunk, Worker<Pixel>& worker, double termPerSquaredPixel) {
    chunk.rows.clear();
    chunk.runs.clear();
    chunk.entries.clear();
    chunk.estimate = 0;
    for (std::int32_t row = chunk.begin; row < chunk.end; ++row) {
        ChunkRow& entry = chunk.rows.emplace_back();
        if (row >= 0 && row < mask.Height()) {
            FindRuns(mask, row, worker.runs);
            chunk.runs.insert(chunk.runs.end(), worker.runs.begin(), worker.runs.end());
            for (const Run& run : worker.runs) {
                entry.estimate += worker.pixel.SquaredDistanceSum(row, run.begin, run.end);
            }
            entry.estimate *= termPerSquaredPixel;
        }
        entry.runsEnd = static_cast<std::uint32_t>(chunk.runs.size());
        chunk.estimate += entry.estimate;
    }
}

// The second stage: the summaries of the chunk's rows, each on the grid expected for it.
template <typename Pixel>
void Summarise(Chunk& chunk, Pixel& pixel, bool negative) {
    std::uint32_t runsBegin = 0;
    for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
        ChunkRow& row = chunk.rows[i];
        const std::size_t entriesBegin = chunk.entries.size();
        row.summarised = false;
        if (row.exponent != kNoGrid) {
            // Grids of their own for the worker's cached steps, one per exponent.
            const Grid grid{0x80000000u + static_cast<std::uint32_t>(row.exponent + 2048), true,
                            ScaleOf(negative, row.exponent)};
            Summarising adder{grid, chunk.entries, kChunkEntries};
            const std::span<const Run> runs(chunk.runs.data() + runsBegin, row.runsEnd - runsBegin);
            row.summarised =
                WalkRow(chunk.begin + static_cast<std::int32_t>(i), runs, pixel, adder) &&
                adder.Finish();
            if (!row.summarised) chunk.entries.resize(entriesBegin);
        }
        row.entriesEnd = static_cast<std::uint32_t>(chunk.entries.size());
        runsBegin = row.runsEnd;
    }
}

// SumRows with the rows worked out ahead by up to `helpers` threads, in chunks. A helper reads a
// chunk's runs and estimates its terms; the calling thread works out from the estimates the grid
// that the total should be on before each row, and a helper turns each row into a summary on
// that grid. The calling thread adds the rows in order: from the summary when the total is on
// that grid and stays there, else pixel by pixel as SumRows does. So the result, the bar and any
// error are SumRows' own; only how much the helpers save depends on the estimates.
template <typename Pixel>
double SumRowsAhead(const Bitmap& mask, std::int32_t first, std::int32_t last, std::int32_t e,
                    ProgressSink& bar, const Pixel& pixel, Extended lengthSquaredTimesMass,
                    int helpers) {
    const bool negative = lengthSquaredTimesMass < 0;
    const double termPerSquaredPixel = static_cast<double>(lengthSquaredTimesMass);
    const std::int64_t rowsPerChunk =
        std::clamp<std::int64_t>(kChunkWork / std::max(mask.Width(), 1), 1, kChunkRows);
    const int slots = 2 * helpers + 4;
    RunningTotal total;
    Pixel own = pixel;
    std::vector<Run> rowRuns;
    std::vector<Chunk> chunks(static_cast<std::size_t>(slots));
    std::vector<Worker<Pixel>> workers(static_cast<std::size_t>(helpers) + 1, {pixel, {}});
    auto chunkAt = [&](std::int64_t i) -> Chunk& {
        return chunks[static_cast<std::size_t>(i % slots)];
    };
    // Declared after what the helpers use: its destructor joins them first.
    WorkAhead ahead(slots, helpers, [&](int slot, int index) {
        Chunk& chunk = chunks[static_cast<std::size_t>(slot)];
        Worker<Pixel>& worker = workers[static_cast<std::size_t>(index)];
        if (chunk.summarising) {
            Summarise(chunk, worker.pixel, negative);
        } else {
            Scan(mask, chunk, worker, termPerSquaredPixel);
        }
    });

    // The expected grid of each row of chunk p, from the total so far and the estimates of the
    // rows between.
    auto expect = [&](std::int64_t added, std::int64_t p) {
        Chunk& chunk = chunkAt(p);
        double expected = total.Value();
        for (std::int64_t i = added; i < p; ++i) expected += chunkAt(i).estimate;
        for (ChunkRow& row : chunk.rows) {
            const double before = expected;
            expected += row.estimate;
            row.exponent = kNoGrid;
            if (std::fpclassify(before) == FP_NORMAL && std::isfinite(expected) &&
                std::ilogb(before) == std::ilogb(expected)) {
                row.exponent = std::ilogb(before);
            }
        }
    };
    auto add = [&](const Chunk& chunk, bool summarised) {
        std::uint32_t runsBegin = 0, entriesBegin = 0;
        for (std::int32_t row = chunk.begin; row < chunk.end; ++row) {
            if (!chunk.scanned) {
                // The helper could not read the rows: they are read here.
                rowRuns.clear();
                if (row >= 0 && row < mask.Height()) FindRuns(mask, row, rowRuns);
                total.AddRow(row, rowRuns, own);
            } else {
                const ChunkRow& entry = chunk.rows[static_cast<std::size_t>(row - chunk.begin)];
                const std::span<const std::uint64_t> entries(chunk.entries.data() + entriesBegin,
                                                             entry.entriesEnd - entriesBegin);
                if (!(summarised && entry.summarised &&
                      total.AddSummary(ScaleOf(negative, entry.exponent), entries))) {
                    total.AddRow(row,
                                 std::span<const Run>(chunk.runs.data() + runsBegin,
                                                      entry.runsEnd - runsBegin),
                                 own);
                }
                runsBegin = entry.runsEnd;
                entriesBegin = entry.entriesEnd;
            }
            ShowRow(bar, std::int64_t{row} - first + 1, e);
        }
    };

    // Chunks [added, expected) are being summarised, [expected, scanned) being read.
    std::int64_t added = 0, expected = 0, scanned = 0;
    std::int64_t nextRow = first;
    for (;;) {
        while (scanned < added + slots && nextRow <= last) {
            Chunk& chunk = chunkAt(scanned);
            chunk.begin = static_cast<std::int32_t>(nextRow);
            nextRow = std::min<std::int64_t>(nextRow + rowsPerChunk, std::int64_t{last} + 1);
            chunk.end = static_cast<std::int32_t>(nextRow);
            chunk.summarising = false;
            ahead.Post(static_cast<int>(scanned % slots));
            ++scanned;
        }
        // Half the chunks ahead are summarised, so that their reading is done when they come.
        while (expected < scanned && expected < added + slots / 2) {
            Chunk& chunk = chunkAt(expected);
            chunk.scanned = ahead.Take(static_cast<int>(expected % slots));
            if (!chunk.scanned) chunk.estimate = 0;
            if (chunk.scanned) {
                expect(added, expected);
                chunk.summarising = true;
                ahead.Post(static_cast<int>(expected % slots));
            }
            ++expected;
        }
        if (added == scanned) break;
        Chunk& chunk = chunkAt(added);
        add(chunk, chunk.scanned && ahead.Take(static_cast<int>(added % slots)));
        ++added;
    }
    return total.Value();
}

// Rows first..last: the object pixels add their terms, the bar follows each row.
template <typename Pixel>
double SumRows(const Bitmap* mask, std::int32_t first, std::int32_t last, std::int32_t e,
               ProgressSink& bar, Pixel pixel) {
    RunningTotal total;
    std::vector<Run> runs;
    std::int64_t n = 0;
    for (std::int64_t r = first; r <= last; ++r) {
        ++n;
        if (mask != nullptr && r >= 0 && r < mask->Height()) {
            const std::int32_t row = static_cast<std::int32_t>(r);
            FindRuns(*mask, row, runs);
            total.AddRow(row, runs, pixel);
        }
        ShowRow(bar, n, e);
    }
    return total.Value();
}

// Tables indexed by column stay within this many entries; wider masks compute each term.
constexpr std::int32_t kMaxTableWidth = 1 << 20;

Extended Term(Extended d, Extended lengthPerPixel, Extended massPerPixel) {
    const Extended length = d * lengthPerPixel;
    return length * length * massPerPixel;
}

std::uint64_t Squared(std::int64_t d) {
    const std::uint64_t m = static_cast<std::uint64_t>(std::llabs(d));
    return m * m;
}

// Bounds on how far the estimates of a term's units may lie from the exact units, relative to
// the estimate. Perpendicular: the two squares, their sum, the factor and the product are each
// rounded once to a double, the exact term has six 64-bit roundings: under 4.1 x 2^-53. Oblique,
// besides an error of the numerator that is not relative to it (ObliquePixel): the numerator's
// two additions, the reciprocal of the norm and the product give d within 4.04 x 2^-53 of the
// exact quotient, so d^2 within 8.1; the square, the factor and the product add three more and
// the exact term's 64-bit roundings a little: under 11.2 x 2^-53. Both are taken with room.
constexpr double kPerpendicularEstimateError = 0x1p-50;
constexpr double kObliqueEstimateError = 0x1.6ap-49;  // 22.6 x 2^-53

// Steps above this are added one by one, which keeps the sums of a line far from overflowing.
constexpr Step kLargestPlainStep = Step{1} << 40;

// The steps of entries first..last (columns, or distances from a column) on one grid, with
// running sums for whole runs.
class StepLine {
  public:
    bool Holds(std::uint32_t epoch, std::int64_t stamp) const {
        return epoch_ == epoch && stamp_ == stamp;
    }
    template <typename StepAt>
    void Build(std::uint32_t epoch, std::int64_t stamp, std::int64_t first, std::int64_t last,
               StepAt&& stepAt) {
        epoch_ = epoch;
        stamp_ = stamp;
        first_ = first;
        const std::size_t size = static_cast<std::size_t>(last - first + 1);
        steps_.resize(size);
        sums_.resize(size + 1);
        singles_.clear();
        // The running sum in a local: the arrays may alias, and reloading it would chain the
        // iterations through memory.
        std::uint64_t sum = 0;
        Step* steps = steps_.data();
        std::uint64_t* sums = sums_.data();
        sums[0] = 0;
        for (std::size_t i = 0; i < size; ++i) {
            const std::int64_t index = first + static_cast<std::int64_t>(i);
            const Step step = stepAt(index);
            steps[i] = step;
            if (step > kLargestPlainStep) [[unlikely]] {
                singles_.push_back(index);
            } else {
                sum += step;
            }
            sums[i + 1] = sum;
        }
    }
    // estimate(first, size, steps) gives the entries' steps from estimates of their units, kUnsure
    // where an estimate cannot tell; exact(i) gives the step of such an entry.
    template <typename Estimate, typename Exact>
    void BuildFromEstimates(std::uint32_t epoch, std::int64_t stamp, std::int64_t first,
                            std::int64_t last, Estimate&& estimate, Exact&& exact) {
        const std::size_t size = static_cast<std::size_t>(last - first + 1);
        steps_.resize(size);
        estimate(first, size, steps_.data());
        Build(epoch, stamp, first, last, [&](std::int64_t i) {
            const Step step = steps_[static_cast<std::size_t>(i - first)];
            return step != kUnsure ? step : exact(i);
        });
    }
    Step At(std::int64_t i) const { return steps_[static_cast<std::size_t>(i - first_)]; }
    // The increment of entries [begin, end), none of which is to be added by itself.
    std::uint64_t PlainSum(std::int64_t begin, std::int64_t end) const {
        return sums_[static_cast<std::size_t>(end - first_)] -
               sums_[static_cast<std::size_t>(begin - first_)];
    }
    // The first entry from `from` upwards to be added by itself, or `limit` when there is none
    // below it.
    std::int64_t NextSingleUp(std::int64_t from, std::int64_t limit) const {
        const auto it = std::lower_bound(singles_.begin(), singles_.end(), from);
        return it != singles_.end() && *it < limit ? *it : limit;
    }
    // The same downwards from `from`, or `limit` when there is none above it.
    std::int64_t NextSingleDown(std::int64_t from, std::int64_t limit) const {
        auto it = std::upper_bound(singles_.begin(), singles_.end(), from);
        if (it == singles_.begin()) return limit;
        --it;
        return *it > limit ? *it : limit;
    }

  private:
    std::uint32_t epoch_ = 0;
    std::int64_t stamp_ = -1;
    std::int64_t first_ = 0;
    std::vector<Step> steps_;
    std::vector<std::uint64_t> sums_;
    std::vector<std::int64_t> singles_;  // the entries to be added by themselves, ascending
};

// The factor from squared pixel distances to units, cached for the grid it was worked out on.
struct CachedFactor {
    Extended lengthSquaredTimesMass = 0;
    std::uint32_t epoch = 0;
    double factor = 0;
    double Get(const Grid& grid) {
        if (epoch != grid.epoch) {
            factor = UnitsPerSquaredPixel(grid, lengthSquaredTimesMass);
            epoch = grid.epoch;
        }
        return factor;
    }
};

struct Scale {
    Extended lengthPerPixel;
    Extended massPerPixel;
    Extended TermOf(Extended d) const { return Term(d, lengthPerPixel, massPerPixel); }
};

// A kind whose steps are worked out afresh for each row, over the columns of its runs: by
// Derived's Stepper(grid), which gives the step of a column on a grid, unless Derived builds its
// line itself.
template <typename Derived>
struct RowLine {
    StepLine line;
    std::int64_t rowStamp = 0;

    void NewRow() { ++rowStamp; }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        // One segment's runs per stamp: first identifies the segment within the row.
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        line.Build(grid.epoch, stamp, first, last, static_cast<Derived&>(*this).Stepper(grid));
    }
    const StepLine& Line() const { return line; }
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        pieces[0] = {begin, end, false, 0, 1};
        return 1;
    }
};

// About the sum of (x - c)^2 over the columns c in [begin, end), from their centre so that
// nothing cancels.
double CentredSquares(double x, std::int32_t begin, std::int32_t end) {
    const double n = static_cast<double>(end - begin);
    const double offset = x - (static_cast<double>(begin) + static_cast<double>(end - 1)) / 2;
    return n * offset * offset + n * (n * n - 1) / 12;
}

// sqrt((ax - c)^2 + (ay - r)^2). Both squares stay below 2^62.4 (the mask has at most 2^28
// rows and columns), so their sum is exact. Within a row the step depends on |ax - c| only, so
// the line holds the steps by that distance, and columns on both sides of the axis share them.
struct PerpendicularPixel : RowLine<PerpendicularPixel> {
    Scale scale;
    CachedFactor factor;
    std::int64_t ax, ay;
    std::uint64_t dy2 = 0;

    PerpendicularPixel(Scale s, CachedFactor f, std::int64_t x, std::int64_t y)
        : scale(s), factor(f), ax(x), ay(y) {}
    void BeginRow(std::int32_t r) {
        NewRow();
        dy2 = Squared(ay - r);
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        const std::int64_t left = ax - first;
        const std::int64_t right = last - ax;
        const std::int64_t nearest =
            left >= 0 && right >= 0 ? 0 : std::min(std::llabs(left), std::llabs(right));
        const std::int64_t farthest = std::max(std::llabs(left), std::llabs(right));
        const double f = factor.Get(grid);
        const double dy = static_cast<double>(dy2);
        line.BuildFromEstimates(
            grid.epoch, stamp, nearest, farthest,
            [f, dy](std::int64_t firstDistance, std::size_t size, Step* steps) {
                const __m128d factors = _mm_set1_pd(f);
                const __m128d dys = _mm_set1_pd(dy);
                const __m128d relative = _mm_set1_pd(kPerpendicularEstimateError);
                const double d0 = static_cast<double>(firstDistance);
                __m128d d = _mm_set_pd(d0 + 1, d0);
                std::size_t i = 0;
                for (; i + 2 <= size; i += 2) {
                    const __m128d u = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(d, d), dys), factors);
                    StoreSteps(steps + i, StepsOfEstimates(u, _mm_mul_pd(u, relative)));
                    d = _mm_add_pd(d, _mm_set1_pd(2));
                }
                for (; i < size; ++i) {
                    const double x = d0 + static_cast<double>(i);
                    const double units = (x * x + dy) * f;
                    steps[i] = StepOfEstimate(units, units * kPerpendicularEstimateError);
                }
            },
            [&](std::int64_t d) { return StepOf(grid, TermOfDistance(d)); });
    }
    // Columns left of the axis, by falling distance, then the axis column and those right of it.
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        const std::int64_t split = std::clamp<std::int64_t>(ax, begin, end);
        int count = 0;
        if (split > begin) pieces[count++] = {ax - split + 1, ax - begin + 1, true, ax, -1};
        if (end > split) pieces[count++] = {split - ax, end - ax, false, ax, 1};
        return count;
    }
    // About the sum of d^2 over the columns [begin, end) of row r, for the expected totals.
    double SquaredDistanceSum(std::int32_t r, std::int32_t begin, std::int32_t end) const {
        const double dy = static_cast<double>(ay - r);
        return static_cast<double>(end - begin) * dy * dy +
               CentredSquares(static_cast<double>(ax), begin, end);
    }
    Extended TermOfDistance(std::int64_t d) const {
        return scale.TermOf(std::sqrt(static_cast<Extended>(Squared(d) + dy2)));
    }
    Extended TermAt(std::int32_t c) const { return TermOfDistance(ax - c); }
};

// k c as the exact sum of two doubles.
struct SplitProduct {
    double high;
    double low;
};

SplitProduct SlopeTimes(double k, std::int32_t c) {
    const double high = k * c;
    return {high, std::fma(k, static_cast<double>(c), -high)};
}

// (k c - r + q) / sqrt(k k + 1). The exact term takes k c from an 80-bit table; the estimates
// take the numerator's real value from k c and q - r split into pairs of doubles, which keeps
// their error relative to the numerator itself rather than to the sizes of k c, r and q.
struct ObliquePixel : RowLine<ObliquePixel> {
    Scale scale;
    CachedFactor factor;
    Extended k, q, norm;
    double reciprocal;  // 1 / norm
    const Extended* slopeTimesColumn;
    const double* slopeTimesColumnHigh;  // k c = high + low exactly
    const double* slopeTimesColumnLow;
    std::size_t tableSize;
    double largestSlopeTimesColumn;  // at least |k c| for every column
    Extended row = 0;
    double offsetHigh = 0, offsetLow = 0;  // q - r
    double numeratorError = 0;             // the part of the estimate's error not relative to it

    ObliquePixel(Scale s, CachedFactor f, Extended slope, Extended intercept, Extended n,
                 const Extended* table, const double* tableHigh, const double* tableLow,
                 std::size_t size, std::int32_t width)
        : scale(s),
          factor(f),
          k(slope),
          q(intercept),
          norm(n),
          reciprocal(static_cast<double>(1 / n)),
          slopeTimesColumn(table),
          slopeTimesColumnHigh(tableHigh),
          slopeTimesColumnLow(tableLow),
          tableSize(size),
          largestSlopeTimesColumn(std::fabs(static_cast<double>(slope)) * width) {}
    void BeginRow(std::int32_t r) {
        NewRow();
        row = r;
        const Extended offset = q - row;
        offsetHigh = static_cast<double>(offset);
        offsetLow = static_cast<double>(offset - offsetHigh);
        // The exact numerator rounds three times at 80 bits, and q - r once more here: each off
        // by at most 2^-64 of |k c| + |r| + |q|. The floor covers products below the normal range.
        const double size = (largestSlopeTimesColumn + std::fabs(static_cast<double>(row)) +
                             std::fabs(static_cast<double>(q))) *
                            (1 + 0x1p-50);
        numeratorError = 1.01 * (4.1 * 0x1p-64 * size + 0x1p-1000) * reciprocal;
    }
    Extended Numerator(std::int32_t c) const {
        const Extended kc = static_cast<std::size_t>(c) < tableSize ? slopeTimesColumn[c]
                                                                    : k * static_cast<Extended>(c);
        return kc - row + q;
    }
    Extended TermAt(std::int32_t c) const { return scale.TermOf(Numerator(c) / norm); }
    // About the sum of d^2 over the columns [begin, end) of row r, for the expected totals.
    double SquaredDistanceSum(std::int32_t r, std::int32_t begin, std::int32_t end) const {
        const double slope = static_cast<double>(k);
        const double n = static_cast<double>(end - begin);
        // k c - r + q = k (c - centre) + k centre - r + q.
        const double centre = (static_cast<double>(begin) + static_cast<double>(end - 1)) / 2;
        const double atCentre = slope * centre - r + static_cast<double>(q);
        return (n * atCentre * atCentre + slope * slope * n * (n * n - 1) / 12) /
               (slope * slope + 1);
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        const std::int64_t stamp = rowStamp * kSegment * 2 + first / kSegment;
        if (line.Holds(grid.epoch, stamp)) return;
        const double f = factor.Get(grid);
        // With d off by at most rho |d| + delta, d^2 is off by 2 rho d^2 + 2 delta |d| + delta^2
        // and a little more; the relative part is in kObliqueEstimateError.
        const double linear = 2.1 * numeratorError * f;
        const double constant = 1.1 * numeratorError * numeratorError * f;
        line.BuildFromEstimates(
            grid.epoch, stamp, first, last,
            [&](std::int64_t firstColumn, std::size_t size, Step* steps) {
                std::size_t i = 0;
                if (static_cast<std::size_t>(firstColumn) + size <= tableSize) {
                    const double* high = slopeTimesColumnHigh + firstColumn;
                    const double* low = slopeTimesColumnLow + firstColumn;
                    const __m128d offsetHighs = _mm_set1_pd(offsetHigh);
                    const __m128d offsetLows = _mm_set1_pd(offsetLow);
                    const __m128d reciprocals = _mm_set1_pd(reciprocal);
                    const __m128d factors = _mm_set1_pd(f);
                    const __m128d relative = _mm_set1_pd(kObliqueEstimateError);
                    const __m128d linears = _mm_set1_pd(linear);
                    const __m128d constants = _mm_set1_pd(constant);
                    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
                    for (; i + 2 <= size; i += 2) {
                        const __m128d numerator =
                            _mm_add_pd(_mm_add_pd(_mm_loadu_pd(high + i), offsetHighs),
                                       _mm_add_pd(_mm_loadu_pd(low + i), offsetLows));
                        const __m128d d = _mm_mul_pd(numerator, reciprocals);
                        const __m128d u = _mm_mul_pd(_mm_mul_pd(d, d), factors);
                        const __m128d error = _mm_add_pd(
                            _mm_mul_pd(u, relative),
                            _mm_add_pd(_mm_mul_pd(_mm_and_pd(d, magnitude), linears), constants));
                        StoreSteps(steps + i, StepsOfEstimates(u, error));
                    }
                }
                for (; i < size; ++i) {
                    const std::int32_t c =
                        static_cast<std::int32_t>(firstColumn) + static_cast<std::int32_t>(i);
                    const SplitProduct kc =
                        static_cast<std::size_t>(c) < tableSize
                            ? SplitProduct{slopeTimesColumnHigh[c], slopeTimesColumnLow[c]}
                            : SlopeTimes(static_cast<double>(k), c);
                    const double numerator = (kc.high + offsetHigh) + (kc.low + offsetLow);
                    const double d = numerator * reciprocal;
                    const double units = d * d * f;
                    steps[i] = StepOfEstimate(
                        units, units * kObliqueEstimateError + (std::fabs(d) * linear + constant));
                }
            },
            [&](std::int64_t c) { return StepOf(grid, TermAt(static_cast<std::int32_t>(c))); });
    }
};

// |ax - c|: one term per column. Their steps are worked out once per grid for the whole width
// when the mask is narrow enough for a table, else for each row like the other kinds.
struct VerticalPixel : RowLine<VerticalPixel> {
    Scale scale;
    std::int64_t ax;
    std::vector<Extended> terms;
    std::int32_t width;

    VerticalPixel(Scale s, std::int64_t x, std::int32_t w) : scale(s), ax(x), width(w) {
        if (w > kMaxTableWidth) return;
        terms.resize(static_cast<std::size_t>(std::max(w, 0)));
        for (std::int32_t c = 0; c < w; ++c) terms[c] = scale.TermOf(std::llabs(ax - c));
    }
    void BeginRow(std::int32_t) {
        if (terms.empty()) NewRow();
    }
    void Prepare(const Grid& grid, std::int32_t first, std::int32_t last) {
        if (terms.empty()) return RowLine::Prepare(grid, first, last);
        if (line.Holds(grid.epoch, 0)) return;
        line.Build(grid.epoch, 0, 1, width - 1, [&](std::int64_t c) {
            return StepOf(grid, terms[static_cast<std::size_t>(c)]);
        });
    }
    Extended TermAt(std::int32_t c) const {
        if (!terms.empty()) return terms[c];
        return scale.TermOf(std::llabs(ax - c));
    }
    auto Stepper(const Grid& grid) {
        return [this, &grid](std::int64_t c) {
            return StepOf(grid, TermAt(static_cast<std::int32_t>(c)));
        };
    }
};

// |ay - r|: one term per row, so a run's increment is its length times the row's step.
struct HorizontalPixel {
    Scale scale{};
    std::int64_t ay = 0;
    Extended term = 0;
    std::uint32_t epoch = 0;
    Step step = 0;

    void BeginRow(std::int32_t r) {
        term = scale.TermOf(std::llabs(ay - r));
        epoch = 0;
    }
    void Prepare(const Grid& grid, std::int32_t, std::int32_t) {
        if (epoch == grid.epoch) return;
        step = StepOf(grid, term);
        epoch = grid.epoch;
    }
    // The same step for every column.
    struct UniformLine {
        Step step;
        Step At(std::int64_t) const { return step; }
        std::uint64_t PlainSum(std::int64_t begin, std::int64_t end) const {
            return static_cast<std::uint64_t>(end - begin) * step;
        }
        std::int64_t NextSingleUp(std::int64_t from, std::int64_t limit) const {
            return step > kLargestPlainStep ? from : limit;
        }
        std::int64_t NextSingleDown(std::int64_t from, std::int64_t limit) const {
            return step > kLargestPlainStep ? from : limit;
        }
    };
    UniformLine Line() const { return {step}; }
    int Pieces(std::int32_t begin, std::int32_t end, Piece* pieces) const {
        pieces[0] = {begin, end, false, 0, 1};
        return 1;
    }
    Extended TermAt(std::int32_t) const { return term; }
};

// Below this many visited pixels the calling thread alone is quicker. More helpers than this
// gain little on a machine that also runs other work, and a chunk keeps only one busy.
constexpr std::int64_t kPixelsForHelpers = std::int64_t{1} << 18;
constexpr int kMaxHelpers = 8;

int HelpersFor(const Bitmap* mask, std::int32_t first, std::int32_t last) {
    if (mask == nullptr) return -1;
    const std::int64_t rows =
        std::min<std::int64_t>(last, mask->Height() - 1) - std::max<std::int64_t>(first, 0) + 1;
    const std::int64_t visited = std::max<std::int64_t>(rows, 0) * (mask->Width() - 1);
    if (visited < kPixelsForHelpers) return -1;
    const std::int64_t cores = std::thread::hardware_concurrency();
    const auto helpers =
        static_cast<int>(std::min<std::int64_t>({cores - 1, kMaxHelpers, visited / kChunkWork}));
    // Without a helper, working ahead would only add to the caller's work.
    return helpers > 0 ? helpers : -1;
}

}  // namespace

double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar) {
    return ComputeMoment(mask, objectPixelCount, firstObjectRow, lastObjectRow, mass,
                         referenceLength, axis, displayScale, bar,
                         HelpersFor(mask, firstObjectRow, lastObjectRow));
}

double ComputeMoment(const Bitmap* mask, std::int32_t objectPixelCount, std::int32_t firstObjectRow,
                     std::int32_t lastObjectRow, double mass, double referenceLength,
                     const AxisPlacement& axis, double displayScale, ProgressSink& bar,
                     int helperThreads) {
    const std::int32_t ax = RoundTo32(Divide(axis.x, displayScale));
    const std::int32_t ay = RoundTo32(Divide(axis.y, displayScale));
    const Extended massPerPixel = StoreDouble(Divide(mass, objectPixelCount));
    const std::int32_t e = static_cast<std::int32_t>(
        std::llabs(std::int64_t{firstObjectRow} - std::int64_t{lastObjectRow}));
    const Extended lengthPerPixel = StoreDouble(Divide(referenceLength, e));
    if (lastObjectRow < firstObjectRow) {
        bar.SetPosition(0);
        return 0;
    }

    if (massPerPixel == 0 || lengthPerPixel == 0) {
        // Every term is a zero, and 0 plus a zero of either sign is +0: only the bar moves.
        SumRows(nullptr, firstObjectRow, lastObjectRow, e, bar, HorizontalPixel{});
        bar.SetPosition(0);
        return 0;
    }

    const Scale scale{lengthPerPixel, massPerPixel};
    const CachedFactor factor{lengthPerPixel * lengthPerPixel * massPerPixel};
    const std::int32_t width = mask != nullptr ? mask->Width() : 0;
    const std::size_t tableSize = width <= kMaxTableWidth ? static_cast<std::size_t>(width) : 0;
    // The kinds whose rows cost most may have their steps worked out ahead.
    auto sumRowsAhead = [&](const auto& pixel) {
        if (helperThreads < 0 || mask == nullptr || mask->Width() > kSegment) {
            return SumRows(mask, firstObjectRow, lastObjectRow, e, bar, pixel);
        }
        return SumRowsAhead(*mask, firstObjectRow, lastObjectRow, e, bar, pixel,
                            factor.lengthSquaredTimesMass, helperThreads);
    };
    double total = 0;
    switch (axis.kind) {
        case akPerpendicular:
            total = sumRowsAhead(PerpendicularPixel(scale, factor, ax, ay));
            break;
        case akVertical:
            total = SumRows(mask, firstObjectRow, lastObjectRow, e, bar,
                            VerticalPixel(scale, ax, width));
            break;
        case akHorizontal:
            total =
                SumRows(mask, firstObjectRow, lastObjectRow, e, bar, HorizontalPixel{scale, ay});
            break;
        case akOblique: {
            const Extended k = axis.slope;
            const Extended norm = std::sqrt(k * k + 1);
            std::vector<Extended> slopeTimesColumn(tableSize);
            std::vector<double> slopeTimesColumnHigh(tableSize), slopeTimesColumnLow(tableSize);
            for (std::size_t c = 0; c < tableSize; ++c) {
                slopeTimesColumn[c] = k * static_cast<Extended>(c);
                const SplitProduct kc = SlopeTimes(axis.slope, static_cast<std::int32_t>(c));
                slopeTimesColumnHigh[c] = kc.high;
                slopeTimesColumnLow[c] = kc.low;
            }
            total = sumRowsAhead(ObliquePixel(scale, factor, k,
                                              Divide(axis.intercept, displayScale), norm,
                                              slopeTimesColumn.data(), slopeTimesColumnHigh.data(),
                                              slopeTimesColumnLow.data(), tableSize, width));
            break;
        }
    }
    bar.SetPosition(0);
    return total;
}

}  // namespace wirolit
