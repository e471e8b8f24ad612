// Reading a WebP stream through libwebp into a new bitmap.
#pragma once

#include <cstdio>

#include "platform/bitmap.h"

namespace wirolit {

// Reads the WebP at the stream's current position, which must be the start of the file, into a
// new bitmap and returns it.
//
// Storage: Rgb24 with the colours as the library decodes them (lossy pictures with its default
// fancy upsampling). Transparency is composed over white, so a transparent background reads as
// white background. An animation gives its first frame on the whole canvas. Colour profiles are
// not applied. WebP has no resolution of its own, so the picture has none. The orientation is
// that of the EXIF chunk (none: TopLeft); the rows stay as stored.
//
// Errors:
// - EInvalidGraphic: not a RIFF WebP file, damaged image data, a feature the library does not
//   decode, each with a short text that says which.
// - EReadError: the file ends before the picture does, or a read of the stream failed.
// - EOutOfMemory: more than kMaxBitmapPixels pixels (of the canvas), refused before any buffer
//   for the pixels is made, or memory that ran out.
Bitmap ReadWebp(std::FILE* file);

}  // namespace wirolit
