// The cores of a WebAssembly program: those the browser (or Node) reports, as the threaded
// build's runtime counts them, and one in the build without threads. There is no affinity mask.
#include <algorithm>
#include <thread>

#include "platform/cores.h"

namespace wirolit {

int UsableCores() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace wirolit
