// The orientation tag of an EXIF block, read through libexif.
#pragma once

#include <cstdint>
#include <span>

#include "platform/orientation.h"

namespace wirolit {

// The orientation that the first image directory of `exif` records. The block is taken as each
// format stores it: with the "Exif\0\0" header of a JPEG APP1 segment in front of the TIFF
// header, or starting straight with the TIFF header, as PNG's eXIf and WebP's EXIF chunks do. A
// block that is damaged, truncated or absurd, one with no orientation tag as a single SHORT, and
// a tag outside 1 to 8 all give TopLeft: the picture is taken as stored. An entry that the block
// holds whole is read even where the directory around it is cut short or claims more entries
// than the block holds. Only the bytes of `exif` are read.
Orientation OrientationOfExif(std::span<const std::uint8_t> exif);

}  // namespace wirolit
