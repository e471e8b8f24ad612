// Large pictures in huge pages.
#pragma once

#include <cstddef>

namespace wirolit {

// Asks the system to back the whole huge pages inside [data, data + size) with huge pages:
// filling a large picture then takes a few hundred page faults instead of tens of thousands,
// which would otherwise be most of the time a fast reader spends, and giving it back is as
// quick. Advice only: nothing changes where the system does not take it.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace wirolit
