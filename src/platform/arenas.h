// The memory that the allocator keeps for threads that are gone.
#pragma once

namespace wirolit {

// Gives back to the system what the allocator's per-thread arenas keep of freed memory, after
// work on helper threads; it would otherwise pile up over many pictures.
void TrimArenas();

}  // namespace wirolit
