// Reading a PNG stream through libspng into a new bitmap.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/bitmap.h"

namespace wirolit {

// The widest PNG that is read: 2^24 pixels, whatever its height.
inline constexpr std::uint32_t kMaxPngWidth = std::uint32_t{1} << 24;

// Reads the PNG at the stream's current position, which must be the start of the file, into a
// new bitmap and returns it.
//
// Storage: gray pictures (1 to 16 bits) as Indexed8 with a gray palette (R = G = B); palette
// pictures as Indexed8 with the file's colours, entries the file does not declare black; colour
// pictures as Rgb24. 16-bit samples keep their top 8 bits. Transparency, from an alpha channel or
// from the transparent colour of the file, is composed over white: a transparent background reads
// as white background. Gamma, chromaticities and colour profiles are not applied: the stored
// values are the picture. The resolution is the pHYs chunk's when it gives pixels per metre. The
// orientation is the eXIf chunk's (none: TopLeft); the rows stay as stored.
//
// Errors:
// - EInvalidGraphic: not a PNG signature, a header that is not valid, a chunk with a wrong
//   checksum or a length past the limits, damaged image data, or any other broken structure; each
//   with a short text that says which.
// - EReadError: the file ends before the picture does, or a read of the stream failed.
// - EOutOfMemory: more than kMaxBitmapPixels pixels or kMaxPngWidth columns, refused before any
//   buffer is made, or memory that ran out.
Bitmap ReadPng(std::FILE* file);

}  // namespace wirolit
