#include "inertia/work_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace wirolit {
namespace {

constexpr int kSlots = 4;

// Chunk n squares n in its slot; the chunks listed in `failing` throw instead. Each worker checks
// that it never runs two chunks at once.
struct Squares {
    std::vector<std::int64_t> input = std::vector<std::int64_t>(kSlots);
    std::vector<std::int64_t> output = std::vector<std::int64_t>(kSlots);
    std::vector<std::int64_t> failing;
    std::vector<std::atomic<int>> busy = std::vector<std::atomic<int>>(16);
    std::atomic<bool> overlapped{false};
    std::atomic<int> largestWorker{0};

    void Work(int slot, int worker) {
        if (busy[static_cast<std::size_t>(worker)].fetch_add(1) != 0) overlapped = true;
        int seen = largestWorker.load();
        while (worker > seen && !largestWorker.compare_exchange_weak(seen, worker)) {
        }
        const std::int64_t n = input[static_cast<std::size_t>(slot)];
        busy[static_cast<std::size_t>(worker)].fetch_sub(1);
        for (const std::int64_t f : failing) {
            if (f == n) throw std::runtime_error("chunk failed");
        }
        output[static_cast<std::size_t>(slot)] = n * n;
    }
};

// Posts chunks 0 .. count - 1 keeping every slot busy and takes them in order: the squares, or
// -1 for a chunk reported as not done.
std::vector<std::int64_t> RunSquares(Squares& squares, int helpers, std::int64_t count) {
    std::vector<std::int64_t> results;
    WorkAhead ahead(kSlots, helpers, [&](int slot, int worker) { squares.Work(slot, worker); });
    std::int64_t posted = 0;
    auto post = [&] {
        const int slot = static_cast<int>(posted % kSlots);
        squares.input[static_cast<std::size_t>(slot)] = posted;
        squares.output[static_cast<std::size_t>(slot)] = 0;
        ahead.Post(slot);
        ++posted;
    };
    while (posted < count && posted < kSlots) post();
    for (std::int64_t taken = 0; taken < count; ++taken) {
        const int slot = static_cast<int>(taken % kSlots);
        const bool done = ahead.Take(slot);
        results.push_back(done ? squares.output[static_cast<std::size_t>(slot)] : -1);
        if (posted < count) post();
    }
    return results;
}

TEST(WorkAhead, EveryChunkIsDoneAndTakenInOrderWithAnyNumberOfHelpers) {
    for (const int helpers : {0, 1, 3, 8}) {
        SCOPED_TRACE(helpers);
        Squares squares;
        const std::vector<std::int64_t> results = RunSquares(squares, helpers, 500);
        ASSERT_EQ(results.size(), 500u);
        for (std::int64_t n = 0; n < 500; ++n) EXPECT_EQ(results[n], n * n);
        EXPECT_FALSE(squares.overlapped);
        EXPECT_LE(squares.largestWorker, helpers);
    }
}

TEST(WorkAhead, AChunkWhoseWorkThrowsIsReportedAsNotDone) {
    for (const int helpers : {0, 2}) {
        SCOPED_TRACE(helpers);
        Squares squares;
        squares.failing = {0, 7, 8, 99};
        const std::vector<std::int64_t> results = RunSquares(squares, helpers, 100);
        for (std::int64_t n = 0; n < 100; ++n) {
            const bool fails = n == 0 || n == 7 || n == 8 || n == 99;
            EXPECT_EQ(results[n], fails ? -1 : n * n) << n;
        }
    }
}

TEST(WorkAhead, ChunksNeverTakenAreDroppedWhenItEnds) {
    // The helpers are joined although chunks are still waiting; the work they did ran to its end.
    std::atomic<int> started{0}, finished{0};
    {
        WorkAhead ahead(kSlots, 2, [&](int, int) {
            ++started;
            ++finished;
        });
        for (int slot = 0; slot < kSlots; ++slot) ahead.Post(slot);
    }
    EXPECT_EQ(started.load(), finished.load());
    EXPECT_LE(started.load(), kSlots);
}

}  // namespace
}  // namespace wirolit
