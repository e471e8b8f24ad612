// The HEIF reader of the web build, which has no HEIF library: a HEIF or AVIF file is known by
// the brands of its file type box and refused with a message of its own, instead of passing for
// a file of no known format.
#include "imaging/heif_reader.h"

#include "imaging/heif_brands.h"
#include "platform/errors.h"

namespace wirolit {

bool IsHeif(std::span<const std::uint8_t> start) {
    return NamesBrand(start, kHeifBrands);
}

bool IsAvif(std::span<const std::uint8_t> start) {
    return IsHeif(start) && NamesBrand(start, kAvifBrands);
}

Bitmap ReadHeif(std::FILE*) {
    throw EInvalidGraphic("HEIF and AVIF images are not read in the browser");
}

}  // namespace wirolit
