#include "platform/helper_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

namespace wirolit {
namespace {

// Whether this program can start a thread at all (a WebAssembly build without threads cannot).
bool ThreadsStart() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Each band once, all done on return, band 0 on the calling thread and the others beside it, or
// on the calling thread too where no thread can be started.
TEST(DoInBands, DoesEveryBandOnceAndReturnsWhenAllAreDone) {
    for (const std::int32_t bands : {0, 1, 2, 7, 16}) {
        std::vector<std::atomic<int>> done(static_cast<std::size_t>(bands));
        std::mutex guard;
        std::set<std::thread::id> threads;
        std::thread::id firstBand;
        DoInBands(bands, [&](std::int32_t band) {
            ++done[static_cast<std::size_t>(band)];
            const std::lock_guard lock(guard);
            threads.insert(std::this_thread::get_id());
            if (band == 0) firstBand = std::this_thread::get_id();
        });
        for (const std::atomic<int>& d : done) EXPECT_EQ(d, 1) << bands << " bands";
        if (bands > 0) {
            EXPECT_EQ(firstBand, std::this_thread::get_id());
        }
        const std::int32_t expected = ThreadsStart() ? bands : std::min(bands, 1);
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(expected)) << bands << " bands";
    }
}

// The bands cover the rows once, in order and as evenly as whole rows allow.
TEST(DoRowsInBands, SplitsTheRowsIntoEvenBandsInOrder) {
    for (const auto& [top, bottom, bands] :
         {std::array{0, 10, 3}, std::array{5, 6, 1}, std::array{7, 107, 16}, std::array{3, 3, 2}}) {
        std::vector<std::array<std::int32_t, 2>> seen(static_cast<std::size_t>(bands));
        DoRowsInBands(top, bottom, bands, [&](std::int32_t band, std::int32_t b, std::int32_t e) {
            // No lock is needed, as each band writes its own element.
            seen[static_cast<std::size_t>(band)] = {b, e};
        });
        std::int32_t next = top;
        for (const auto& [b, e] : seen) {
            EXPECT_EQ(b, next) << top << ".." << bottom << " in " << bands;
            // Sizes may differ by one row at most: 10 rows in 3 bands give 3 or 4 each, 100 rows
            // in 16 give 6 or 7, and no rows in 2 give two empty bands.
            EXPECT_LE(e - b, (bottom - top + bands - 1) / bands);
            EXPECT_GE(e - b, (bottom - top) / bands);
            next = e;
        }
        EXPECT_EQ(next, bottom);
    }
}

}  // namespace
}  // namespace wirolit
