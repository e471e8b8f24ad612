/*
 * Looks up the orientation entry in the first directory of the parsed block and falls back to
 * TopLeft at each step that fails.
 */
#include "imaging/exif_orientation.h"

#include "imaging/exif_block.h"

namespace wirolit {

Orientation OrientationOfExif(std::span<const std::uint8_t> exif) {
    const ExifBlock data = LoadExifBlock(exif);
    if (!data) return Orientation::TopLeft;
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components != 1 ||
        entry->data == nullptr || entry->size < 2) {
        return Orientation::TopLeft;
    }
    // The byte order decides the value: the bytes 0, 6 read as 6 in a big-endian block but as 1536
    // in a little-endian one.
    const ExifShort tag = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return OrientationFromTag(tag).value_or(Orientation::TopLeft);
}

}  // namespace wirolit
