/*
 * Collects the focal length tags by passing each through one helper that turns a stored integer or
 * fraction into a double, or into nothing if its form does not fit. The tags are independent of
 * each other except for the unit, which is looked up only once a plane resolution has been found.
 * A block that cannot be loaded gives a result with no tags set.
 */
#include "imaging/exif_camera.h"

#include "imaging/exif_block.h"

namespace wirolit {

namespace {

// A single RATIONAL, SHORT or LONG entry's value; none for any other form or a zero
// denominator.
std::optional<double> Number(const ExifData* data, ExifTag tag) {
    const ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], tag);
    if (entry == nullptr || entry->components != 1 || entry->data == nullptr) return std::nullopt;
    // The getter takes a non-const pointer, hence the cast. The values are still in the block's
    // own byte order.
    const ExifByteOrder order = exif_data_get_byte_order(const_cast<ExifData*>(data));
    switch (entry->format) {
        case EXIF_FORMAT_RATIONAL: {
            // The exif_get functions take no length, so each case checks the entry's size before
            // it reads.
            if (entry->size < 8) return std::nullopt;
            const ExifRational r = exif_get_rational(entry->data, order);
            if (r.denominator == 0) return std::nullopt;
            // Without the cast the integers would divide whole: 35/10 has to give 3.5, not 3.
            return static_cast<double>(r.numerator) / r.denominator;
        }
        case EXIF_FORMAT_SRATIONAL: {
            if (entry->size < 8) return std::nullopt;
            const ExifSRational r = exif_get_srational(entry->data, order);
            if (r.denominator == 0) return std::nullopt;
            return static_cast<double>(r.numerator) / r.denominator;
        }
        case EXIF_FORMAT_SHORT:
            if (entry->size < 2) return std::nullopt;
            return exif_get_short(entry->data, order);
        case EXIF_FORMAT_SSHORT:
            if (entry->size < 2) return std::nullopt;
            return exif_get_sshort(entry->data, order);
        case EXIF_FORMAT_LONG:
            if (entry->size < 4) return std::nullopt;
            return exif_get_long(entry->data, order);
        default:
            return std::nullopt;
    }
}

}  // namespace

CameraTags CameraTagsOfExif(std::span<const std::uint8_t> exif) {
    const ExifBlock data = LoadExifBlock(exif);
    if (!data) return {};
    CameraTags tags;
    tags.focal35mm = Number(data.get(), EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM);
    tags.focalMm = Number(data.get(), EXIF_TAG_FOCAL_LENGTH);
    tags.planeXPerUnit = Number(data.get(), EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
    tags.pixelXDimension = Number(data.get(), EXIF_TAG_PIXEL_X_DIMENSION);
    if (!tags.planeXPerUnit) return tags;
    // Of the resolution: 2 inches (the default), 3 centimetres, and 4 and 5 the millimetres and
    // micrometres that some cameras write.
    const double unit = Number(data.get(), EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT).value_or(2);
    // A unit that is absent or unreadable has become 2 by now; a readable one other than 2 to 5,
    // such as 1, leaves planeUnitMm empty.
    if (unit == 2) tags.planeUnitMm = 25.4;
    if (unit == 3) tags.planeUnitMm = 10;
    if (unit == 4) tags.planeUnitMm = 1;
    if (unit == 5) tags.planeUnitMm = 0.001;
    return tags;
}

}  // namespace wirolit
