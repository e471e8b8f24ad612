// The threaded web flavour's allocator of the marker search: blocks as malloc's (aligned, of the
// size asked, calloc's zeroed and realloc's kept, whether new or handed out again), and all of
// them given back once a thread holds none, on several threads at once.
#include "sheet/web/marker_memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

bool Aligned(const void* block) {
    return reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t) == 0;
}

TEST(MarkerMemory, BlocksAreMallocsWhetherNewOrKept) {
    // A block stays handed out throughout, so that freed ones are kept for the next.
    void* const held = wirolit_marker_malloc(8);
    for (const std::size_t size :
         {std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{4000}, std::size_t{16384},
          std::size_t{16385}, std::size_t{1} << 20}) {
        for (int round = 0; round < 2; ++round) {
            auto* const bytes = static_cast<unsigned char*>(wirolit_marker_malloc(size));
            ASSERT_NE(bytes, nullptr);
            EXPECT_TRUE(Aligned(bytes)) << size;
            std::memset(bytes, 0xa5, size);
            wirolit_marker_free(bytes);

            auto* const zeroed = static_cast<unsigned char*>(wirolit_marker_calloc(size, 1));
            ASSERT_NE(zeroed, nullptr);
            EXPECT_EQ(std::vector<unsigned char>(zeroed, zeroed + size),
                      std::vector<unsigned char>(size, 0))
                << size;

            for (std::size_t i = 0; i < size; ++i) zeroed[i] = static_cast<unsigned char>(i * 7);
            auto* const grown =
                static_cast<unsigned char*>(wirolit_marker_realloc(zeroed, 3 * size));
            ASSERT_NE(grown, nullptr);
            EXPECT_TRUE(Aligned(grown));
            bool kept = true;
            for (std::size_t i = 0; i < size; ++i)
                kept = kept && grown[i] == static_cast<unsigned char>(i * 7);
            EXPECT_TRUE(kept) << size;
            std::memset(grown, 1, 3 * size);
            wirolit_marker_free(grown);
        }
    }
    char* const copy = wirolit_marker_strdup("tag36h11");
    EXPECT_STREQ(copy, "tag36h11");
    wirolit_marker_free(copy);
    EXPECT_EQ(wirolit_marker_calloc(SIZE_MAX / 2, 3), nullptr);
    wirolit_marker_free(held);
}

TEST(MarkerMemory, EveryBlockIsGivenBackWhenAThreadHoldsNone) {
    const auto churn = [](int seed) {
        std::vector<void*> live;
        for (int i = 0; i < 20000; ++i) {
            const std::size_t size = static_cast<std::size_t>((i * 7919 + seed) % 70000);
            if (i % 3 == 2 && !live.empty()) {
                live.back() = wirolit_marker_realloc(live.back(), size);
            } else if (i % 5 == 4 && !live.empty()) {
                wirolit_marker_free(live.back());
                live.pop_back();
            } else {
                live.push_back(wirolit_marker_malloc(size));
            }
        }
        for (void* block : live) wirolit_marker_free(block);
    };
    // The threads start together, their stacks and their first use of the allocator (which
    // registers the thread's farewell) behind them, and stay until the count is taken.
    constexpr int kThreads = 5;
    std::atomic<bool> go{false}, leave{false};
    std::atomic<int> ready{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 1; t <= kThreads; ++t) {
        threads.emplace_back([&, t] {
            wirolit_marker_free(wirolit_marker_malloc(1));
            ++ready;
            while (!go) std::this_thread::yield();
            churn(t);
            ++done;
            while (!leave) std::this_thread::yield();
        });
    }
    while (ready < kThreads) std::this_thread::yield();
    const int before = mallinfo().uordblks;
    go = true;
    churn(0);
    while (done < kThreads) std::this_thread::yield();
    EXPECT_EQ(mallinfo().uordblks, before);
    leave = true;
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
