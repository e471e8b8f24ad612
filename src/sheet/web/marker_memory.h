// The allocator of the marker search in the threaded web flavour. The AprilTag library takes and
// gives back small blocks by the million (its sort of a cluster's points takes a scratch block at
// every level), and the tiles are searched on threads at once: through the one lock of the web's
// allocator the threads spent most of their time waiting for each other, the search of a
// 24-megapixel picture's six tiles taking longer than that of all six on one thread.
// scripts/build-web builds the library's calls of malloc, calloc, realloc, free and strdup as
// calls of these. Each thread cuts the small blocks it hands out from slabs of its own, keeps
// those given back in lists by size to hand out again, and gives its slabs back to the allocator
// as soon as it holds none of the library's blocks (a search's detector, its pictures and its
// detections freed), and when it ends. A block is given back on the thread that took it, as the
// library's are: a detector lives and dies in one tile's search, on one thread.
#pragma once

#include <cstddef>

extern "C" {
void* wirolit_marker_malloc(std::size_t size);
void* wirolit_marker_calloc(std::size_t count, std::size_t size);
void* wirolit_marker_realloc(void* block, std::size_t size);
void wirolit_marker_free(void* block);
char* wirolit_marker_strdup(const char* text);
}
