// An EXIF block read by libexif, for the tags that the readers take from it (the orientation,
// the camera's focal length).
#pragma once

#include <libexif/exif-data.h>

#include <cstdint>
#include <memory>
#include <span>

namespace wirolit {

struct ExifDataDeleter {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifBlock = std::unique_ptr<ExifData, ExifDataDeleter>;

// `exif` as libexif reads it, the entries as the file has them (none added for being
// mandatory). The block is taken as each format stores it: with the "Exif\0\0" header of a JPEG
// APP1 segment in front of the TIFF header, or starting straight with the TIFF header, as PNG's
// eXIf and WebP's EXIF chunks do. None when the block is too large for the library or memory
// runs out; a damaged block gives what it holds whole.
ExifBlock LoadExifBlock(std::span<const std::uint8_t> exif);

}  // namespace wirolit
