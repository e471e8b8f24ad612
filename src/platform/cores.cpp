/*
 * Counts the cores in the calling thread's affinity mask, or those the standard library reports if
 * that query fails, and caps the count by a limit kept separately for each thread.
 */
#include "platform/cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace wirolit {

namespace {

thread_local int coreLimit = 0;

int AllowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int UsableCores() {
    const int allowed = AllowedCores();
    return coreLimit > 0 ? std::min(allowed, coreLimit) : allowed;
}

void LimitUsableCores(int cores) {
    // Zero or less lifts the limit.
    coreLimit = std::max(cores, 0);
}

}  // namespace wirolit
