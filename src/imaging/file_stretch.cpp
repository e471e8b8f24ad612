/*
 * Measures what is left of a stream and returns to where it started.
 */
#include "imaging/file_stretch.h"

#include "platform/errors.h"

namespace wirolit {

FileStretch StretchFromHere(std::FILE* file) {
    FileStretch stretch;
    stretch.base = ftello(file);
    if (stretch.base < 0 || fseeko(file, 0, SEEK_END) != 0) throw EReadError();
    const off_t end = ftello(file);
    // An end before the base would wrap to a huge unsigned size.
    if (end < stretch.base || fseeko(file, stretch.base, SEEK_SET) != 0) throw EReadError();
    stretch.size = static_cast<std::uint64_t>(end - stretch.base);
    return stretch;
}

}  // namespace wirolit
