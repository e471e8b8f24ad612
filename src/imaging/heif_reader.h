// Reading the primary image of a HEIF stream (HEIC, AVIF) through libheif into a new bitmap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/bitmap.h"

namespace wirolit {

// Whether a file that starts with these bytes is a HEIF file: an ISO base media file type box
// whose main brand the library knows as HEIF, or that names one of the still-image or sequence
// brands of HEIC and AVIF as its main brand or among the compatible brands at hand.
bool IsHeif(std::span<const std::uint8_t> start);
// Whether it is a HEIF file of AV1-coded images: one that names the AVIF brands.
bool IsAvif(std::span<const std::uint8_t> start);

// Reads the primary image of the HEIF file at the stream's current position (the start of the
// file) and returns it as a new Rgb24 bitmap, with the rotation, mirroring and cropping that the
// file states applied, so that the picture is upright (orientation TopLeft). Samples of more than 8
// bits keep their top 8 bits; an alpha channel is composed over white; colour profiles are not
// applied. A monochrome image is read with R = G = B. AV1 images are decoded by libaom.
//
// Errors:
// - EInvalidGraphic: a file that the library cannot parse, with no primary image, with a
//   feature or coding it does not read, or whose image data does not decode; an image of zero
//   width or height.
// - EReadError: a read of the stream failed.
// - EOutOfMemory: more than kMaxBitmapPixels pixels (before or after the transformations), a
//   size beyond the library's own limits, or any other claim that breaks the library's safety
//   limits; refused before the image is decoded.
// The library prints nothing; its messages are replaced by these short texts.
Bitmap ReadHeif(std::FILE* file);

}  // namespace wirolit
