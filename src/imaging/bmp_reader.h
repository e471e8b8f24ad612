// Reading a Windows BMP stream into a new bitmap that keeps the file's own depth.
#pragma once

#include <cstdio>

#include "platform/bitmap.h"

namespace wirolit {

// Reads a Windows BMP from the stream's current position, which must be the start of the file,
// into a new bitmap and returns it. A stream that is already at its end reads as an empty
// picture (0 x 0).
//
// Storage: 1, 4 and 8 bits as Indexed1/4/8 with the colour table (undeclared entries black),
// 16 bits as Rgb16 and 32 bits as Rgb32 with the file's channel masks (5-5-5 and
// 0xFF0000/0xFF00/0xFF when the file gives none), 24 bits as Rgb24.
//
// Errors:
// - EInvalidGraphic: the file does not start with "BM"; a plane count other than 1; an unknown
//   header size, bit count or compression, or a compression that does not fit the bit count;
//   a width of 0 or less; a height of 0 or -2^31.
// - EReadError: the file ends inside the file header, the info header, the channel masks or the
//   colour table (including the part of a declared table that the depth does not use); any read
//   that fails, wherever it is.
// - EOutOfMemory: more than kMaxBitmapPixels pixels, refused before the pixels are allocated.
//
// Pixel data is never an error: what the file lacks (a short file, a pixel offset past the end,
// an RLE stream without its end mark, pixels that RLE deltas skip) stays as zero bytes, that is
// palette index 0, or black in the 16-, 24- and 32-bit formats. RLE runs and deltas that leave
// the row or the picture are clipped. A pixel offset of 0, or one that points into the headers
// or the colour table, is taken to mean that the pixels follow the colour table.
Bitmap ReadBmp(std::FILE* file);

}  // namespace wirolit
