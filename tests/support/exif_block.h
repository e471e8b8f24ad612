// EXIF blocks written in code for the orientation tests and the fuzz seeds: a TIFF header and a
// first image directory holding the orientation, in either byte order, with fields to damage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace wirolit::testing {

struct ExifRecipe {
    bool bigEndian = false;
    std::uint32_t value = 6;
    std::uint16_t type = 3;  // SHORT; 4 (LONG) stores the value in four bytes
    std::uint32_t directoryOffset = 8;
    // The directory's count of entries as written; 0 counts the entries really there.
    std::uint16_t claimedEntries = 0;
    // A camera maker's name and a sub-directory of EXIF fields with an exposure time, around
    // the orientation, as camera files have them.
    bool cameraFields = false;
};

inline void PutExifValue(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes,
                         bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The block as PNG and WebP keep it, starting with the TIFF header.
inline std::vector<std::uint8_t> ExifBlock(const ExifRecipe& r) {
    const bool be = r.bigEndian;
    std::vector<std::uint8_t> b = be ? std::vector<std::uint8_t>{'M', 'M', 0, 42}
                                     : std::vector<std::uint8_t>{'I', 'I', 42, 0};
    const auto put = [&](std::uint32_t value, int bytes) { PutExifValue(b, value, bytes, be); };
    const std::uint16_t entries = r.cameraFields ? 3 : 1;
    // The data after the first directory: the maker's name, then the sub-directory and its
    // exposure time.
    const std::uint32_t after = 8 + 2 + 12u * entries + 4;
    const std::uint32_t subDirectory = after + 8;
    put(r.directoryOffset, 4);
    put(r.claimedEntries != 0 ? r.claimedEntries : entries, 2);
    if (r.cameraFields) {
        put(0x010F, 2), put(2, 2), put(8, 4), put(after, 4);  // Make, ASCII
    }
    put(0x0112, 2), put(r.type, 2), put(1, 4);
    if (r.type == 3) {
        put(r.value, 2), put(0, 2);
    } else {
        put(r.value, 4);
    }
    if (r.cameraFields) {
        put(0x8769, 2), put(4, 2), put(1, 4), put(subDirectory, 4);  // the EXIF sub-directory
    }
    put(0, 4);  // no next directory
    if (r.cameraFields) {
        b.insert(b.end(), {'W', 'i', 'r', 'o', 'l', 'i', 't', 0});
        put(1, 2);
        put(0x829A, 2), put(5, 2), put(1, 4), put(subDirectory + 2 + 12 + 4, 4);  // RATIONAL
        put(0, 4);
        put(1, 4), put(125, 4);
    }
    return b;
}

// The block behind the header of a JPEG APP1 segment.
inline std::vector<std::uint8_t> WithExifHeader(const std::vector<std::uint8_t>& block) {
    constexpr std::uint8_t kHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    std::vector<std::uint8_t> b(sizeof kHeader + block.size());
    std::copy(std::begin(kHeader), std::end(kHeader), b.begin());
    std::copy(block.begin(), block.end(), b.begin() + sizeof kHeader);
    return b;
}

}  // namespace wirolit::testing
