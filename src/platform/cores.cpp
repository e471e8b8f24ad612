/*
 * Counts the cores in the affinity mask, or the hardware's when that call fails, with 0 raised to
 * 1.
 */
#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace wirolit {

int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace wirolit
