/*
 * Brings an EXIF block into the one form libexif accepts and parses it: a block that lacks the
 * header is first copied behind one, any other is loaded from the caller's bytes.
 */
#include "imaging/exif_block.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace wirolit {

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};

ExifBlock LoadSegment(std::span<const std::uint8_t> segment) {
    if (segment.size() > std::numeric_limits<unsigned int>::max()) return nullptr;
    ExifBlock data(exif_data_new());
    if (!data) return nullptr;
    // Must come before the load, which otherwise ends by correcting the entries to the
    // specification.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), segment.data(), static_cast<unsigned int>(segment.size()));
    return data;
}

}  // namespace

ExifBlock LoadExifBlock(std::span<const std::uint8_t> exif) {
    // The library reads a block only behind the header of the JPEG segment.
    if (exif.size() >= kExifHeader.size() &&
        std::equal(kExifHeader.begin(), kExifHeader.end(), exif.begin())) {
        return LoadSegment(exif);
    }
    std::vector<std::uint8_t> segment(kExifHeader.begin(), kExifHeader.end());
    segment.insert(segment.end(), exif.begin(), exif.end());
    // libexif keeps its own copies of the values, so the result may outlive this local vector.
    return LoadSegment(segment);
}

}  // namespace wirolit
