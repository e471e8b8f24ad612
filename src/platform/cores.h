// How many processor cores this process may run on.
#pragma once

namespace wirolit {

// The cores of the process's affinity mask (at least 1), which a launcher such as taskset can
// narrow; every pool of helper threads is sized from this one figure.
int UsableCores();

}  // namespace wirolit
