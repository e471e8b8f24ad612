/*
 * Asks the C library's allocator to release free memory, with no padding kept.
 */
#include "platform/arenas.h"

#include <malloc.h>

namespace wirolit {

void TrimArenas() {
    malloc_trim(0);
}

}  // namespace wirolit
