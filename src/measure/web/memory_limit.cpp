// The web build's out-of-memory text names the pictures' limit and the page's memory, which
// WebAssembly's own maximum bounds (cmake/web.cmake).
#include "measure/memory_limit.h"

#include <emscripten/heap.h>

#include <cstdint>
#include <string>

#include "platform/bitmap.h"
#include "platform/errors.h"

namespace wirolit {

std::string OutOfMemoryText() {
    return EOutOfMemory().Message() + ": the page measures pictures of up to 2^28 pixels (" +
           std::to_string(kMaxBitmapPixels) + ") in at most " +
           std::to_string((std::uint64_t{emscripten_get_heap_max()} + (1 << 19)) >> 20) +
           " MiB of WebAssembly memory";
}

}  // namespace wirolit
