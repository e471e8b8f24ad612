#include "platform/cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace wirolit {
namespace {

// The helper pools are sized for the cores the process may run on, which a launcher narrows.
TEST(UsableCores, FollowsTheAffinityMask) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCores(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int narrowed = UsableCores();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(narrowed, 1);
}

// A limit holds on the thread that set it alone, never raises the figure past the affinity mask,
// and is lifted by 0.
TEST(UsableCores, LimitHoldsOnTheCallingThreadAlone) {
    const int all = UsableCores();
    int limitedOnOtherThread = 0;
    // The other thread ends with its limit in place.
    std::thread other([&] {
        LimitUsableCores(1);
        limitedOnOtherThread = UsableCores();
    });
    other.join();
    EXPECT_EQ(limitedOnOtherThread, 1);
    EXPECT_EQ(UsableCores(), all);

    LimitUsableCores(all + 5);
    EXPECT_EQ(UsableCores(), all);
    if (all > 1) {
        LimitUsableCores(all - 1);
        EXPECT_EQ(UsableCores(), all - 1);
    }
    LimitUsableCores(0);
    EXPECT_EQ(UsableCores(), all);
}

}  // namespace
}  // namespace wirolit
