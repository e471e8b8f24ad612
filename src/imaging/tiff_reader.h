// Reading the first page of a TIFF stream through libtiff into a new bitmap.
#pragma once

#include <cstdio>

#include "platform/bitmap.h"

namespace wirolit {

// Reads the first image of the TIFF at the stream's current position (the start of the file)
// into a new bitmap and returns it. Strips and tiles, pixels interleaved or in separate planes,
// and every compression the library decodes (none, LZW, Deflate, PackBits, CCITT G3 and G4,
// JPEG among them) are read; later pages are ignored.
//
// Storage:
// - gray (black or white as zero): 1 bit as Indexed1, 4 bits as Indexed4, 2 and 8 bits as
//   Indexed8, each with a palette of equally spaced grays (reversed where white is zero);
//   16 bits as Indexed8 with the top 8 bits of each sample;
// - palette: 1 and 4 bits as Indexed1/Indexed4, 2 and 8 bits as Indexed8, with the file's
//   colour map (16-bit entries keep their top 8 bits; a map whose entries all stay below 256
//   was written with 8-bit entries and is taken as it is);
// - RGB at 8 or 16 bits a sample, and JPEG-compressed YCbCr as the library converts it to RGB:
//   Rgb24, 16-bit samples keeping their top 8 bits;
// - an alpha sample (associated or not) is composed over white, and a gray picture with alpha
//   stays gray (Indexed8); other extra samples are ignored.
// Colour profiles are not applied. Row 0 is the first row stored; the orientation tag is the
// picture's orientation (missing or outside 1 to 8: TopLeft).
//
// Resolution: XResolution and YResolution (YResolution missing or 0: the same as X) in pixels per
// metre, for a ResolutionUnit of inch (the default) or centimetre; none for unit "none".
//
// Errors:
// - EInvalidGraphic: a header or first directory that cannot be read; a picture of zero width or
//   height; a colour model, depth, sample format or compression that is not read; image data
//   that is damaged, lies past the end of the file, or is too short for its picture with the
//   compression it names.
// - EReadError: a read of the stream failed.
// - EOutOfMemory: more than kMaxBitmapPixels pixels, or a decoded size that does not fit, refused
//   before any buffer for the pixels is made.
// The library prints nothing; its messages are replaced by these short texts.
Bitmap ReadTiff(std::FILE* file);

}  // namespace wirolit
