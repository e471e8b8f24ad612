/*
 * Takes the out-of-memory text from a default-made EOutOfMemory, without throwing it.
 */
#include "measure/memory_limit.h"

#include "platform/errors.h"

namespace wirolit {

std::string OutOfMemoryText() {
    return EOutOfMemory().Message();
}

}  // namespace wirolit
