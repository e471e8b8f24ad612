/*
 * Passes the system a huge-page hint for the aligned inner part of a memory block.
 */
#include "platform/huge_pages.h"

#include <cstdint>

#include <sys/mman.h>

namespace wirolit {

void AdviseHugePages(void* data, std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start rounds up and the end down to 2 MiB, so neighbouring memory stays out.
    const std::uintptr_t begin = (start + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t end = (start + size) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

}  // namespace wirolit
