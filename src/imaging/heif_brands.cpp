/*
 * Tests the main brand at byte 8 first, then the compatible brands in four-byte steps until the
 * box or the given bytes end.
 */
#include "imaging/heif_brands.h"

#include <algorithm>
#include <cstring>

namespace wirolit {

bool NamesBrand(std::span<const std::uint8_t> start, std::span<const std::string_view> brands) {
    if (start.size() < 12 || std::memcmp(start.data() + 4, "ftyp", 4) != 0) return false;
    const auto named = [&](std::size_t at) {
        const std::string_view brand(reinterpret_cast<const char*>(start.data() + at), 4);
        return std::find(brands.begin(), brands.end(), brand) != brands.end();
    };
    if (named(8)) return true;
    const std::size_t boxSize = std::uint32_t{start[0]} << 24 | std::uint32_t{start[1]} << 16 |
                                std::uint32_t{start[2]} << 8 | start[3];
    const std::size_t end = std::min(boxSize, start.size());
    // Bytes 12 to 15 hold the minor version and are skipped. A box of 24 bytes, all at hand, gives
    // the slots 16 and 20; one below 20 gives none.
    for (std::size_t at = 16; at + 4 <= end; at += 4) {
        if (named(at)) return true;
    }
    return false;
}

}  // namespace wirolit
