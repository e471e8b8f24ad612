/*
 * Brings an EXIF block to the one form libexif parses, with the six-byte header in front, then
 * checks the orientation entry of the first directory before decoding it. Each check that fails
 * gives TopLeft.
 */
#include "imaging/exif_orientation.h"

#include <libexif/exif-data.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <vector>

namespace wirolit {

namespace {

constexpr std::array<std::uint8_t, 6> kExifHeader = {'E', 'x', 'i', 'f', 0, 0};

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

Orientation OrientationOfExifSegment(std::span<const std::uint8_t> segment) {
    // The library takes the length as an unsigned int, so the cast below would cut a longer one
    // short.
    if (segment.size() > std::numeric_limits<unsigned int>::max()) return Orientation::TopLeft;
    const std::unique_ptr<ExifData, ExifDataDeleter> data(exif_data_new());
    if (!data) return Orientation::TopLeft;
    // As the file has it: the library would otherwise add the entries it takes for mandatory.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), segment.data(), static_cast<unsigned int>(segment.size()));
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    // exif_get_short reads two bytes with no length of its own, so format, count and size are
    // settled first.
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 ||
        entry->data == nullptr || entry->size < 2) {
        return Orientation::TopLeft;
    }
    // The value follows the block's own byte order: bytes 00 06 are 6 in big-endian order but 1536
    // in little-endian.
    const ExifShort tag = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return OrientationFromTag(tag).value_or(Orientation::TopLeft);
}

}  // namespace

Orientation OrientationOfExif(std::span<const std::uint8_t> exif) {
    // The library reads a block only behind the header of the JPEG segment.
    if (exif.size() >= kExifHeader.size() &&
        std::equal(kExifHeader.begin(), kExifHeader.end(), exif.begin())) {
        return OrientationOfExifSegment(exif);
    }
    std::vector<std::uint8_t> segment(kExifHeader.begin(), kExifHeader.end());
    segment.insert(segment.end(), exif.begin(), exif.end());
    return OrientationOfExifSegment(segment);
}

}  // namespace wirolit
