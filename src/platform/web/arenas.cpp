// emscripten's allocator has one heap for every thread, and a WebAssembly memory never shrinks:
// there is nothing to give back.
#include "platform/arenas.h"

namespace wirolit {

void TrimArenas() {}

}  // namespace wirolit
