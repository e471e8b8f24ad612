// How many processor cores this process may run on.
#pragma once

namespace wirolit {

// The cores of the process's affinity mask (at least 1), which a launcher such as taskset can
// narrow, or fewer where the calling thread is limited to a share of them (LimitUsableCores);
// every pool of helper threads is sized from this one figure.
int UsableCores();

// Limits what UsableCores gives on the calling thread to at most `cores` from now on; 0 or less
// lifts the limit. A thread that does one of several pieces of work at once keeps the helpers of
// its piece to its share of the machine this way, while the system still runs it on whichever
// core is free.
void LimitUsableCores(int cores);

}  // namespace wirolit
