// The rows of a moment worked out ahead on helper threads and added in order.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "inertia/mask_runs.h"
#include "inertia/row_progress.h"
#include "inertia/running_total.h"
#include "inertia/work_ahead.h"
#include "platform/bitmap.h"
#include "platform/extended.h"
#include "platform/progress.h"

namespace wirolit::moment_internal {

// Internal to moment.cpp, the one source file that includes this, so that the compiler inlines
// its loops as code of that file alone rather than as code other files may share.
namespace {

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

}  // namespace
}  // namespace wirolit::moment_internal
