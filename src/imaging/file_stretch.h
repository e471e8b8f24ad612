// The bytes of an open file that a reader reads through its library's own input callbacks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>

namespace wirolit {

// From where the file stands when the reader starts to the file's end.
struct FileStretch {
    off_t base = 0;
    std::uint64_t size = 0;
};

// The stretch from the file's current position; the position is left where it was. Throws
// EReadError when the file cannot be sought.
FileStretch StretchFromHere(std::FILE* file);

}  // namespace wirolit
