// Decoding a JPEG stream through libjpeg into a new bitmap.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "imaging/picture_sink.h"
#include "platform/bitmap.h"

namespace wirolit {

// How a colour file is stored: with the decoded colours, or, for a screen of 8 bits per pixel or
// fewer, quantised to 236 colours by the library's two-pass quantiser with Floyd-Steinberg
// dithering, into Indexed8 with the quantiser's colour map as the palette.
enum class ColourOutput { TrueColour, Palette };

// The storage of colour files for a screen of `bitsPerPixel` bits (bits per pixel times planes).
ColourOutput ColourOutputForScreen(int bitsPerPixel);

// Decodes the JPEG at the stream's current position in full and returns it as a new bitmap.
//
// Decoding: full size, the floating-point inverse DCT, fancy upsampling and block smoothing,
// a progressive file in one go; warnings are ignored, and a file that ends early is decoded as
// far as it goes with the rest filled by the library.
//
// Storage: a one-component (grayscale) file becomes Indexed8, quantised by the one-pass
// quantiser to 236 equally spaced gray levels with Floyd-Steinberg dithering, the levels as the
// palette's gray colours; a three-component file becomes Rgb24 with the decoded red, green and
// blue, or Indexed8 under ColourOutput::Palette; a four-component file (CMYK, or YCCK converted to
// CMYK by the library) becomes Rgb24, each channel (255 - ink) x (255 - black ink) / 255, where a
// file with an Adobe marker stores its values inverted (255 - ink), whatever the colour output (the
// library quantises no ink).
//
// Orientation: that of the first APP1 segment holding EXIF (none: TopLeft); rows stay as stored.
//
// Errors:
// - EJPEG: any fatal decoder error, with the library's message code as numbered in libjpeg
//   release 6a (52 for a stream that does not start with 0xFF 0xD8, 41 for an empty one); a code
//   that release 6a lacks keeps the installed library's number.
// - EInvalidGraphic: a file with a component count other than 1, 3 and 4.
// - EReadError: a read of the stream failed (not the end of the file, which the library handles).
// - EOutOfMemory: more than kMaxBitmapPixels pixels, refused before the decoder's buffers are
//   allocated.
//
// Speed: a baseline colour file in one interleaved scan, read from a regular file (or from memory,
// see ReadJpegBytesInto), of a megapixel or more, decodes in bands of rows on up to as many
// threads as there are usable cores, each band exactly as the decoding of the whole picture gives
// it. Other files take one pass.
Bitmap ReadJpeg(std::FILE* file, ColourOutput colours = ColourOutput::TrueColour);

// ReadJpeg in at most `bands` bands whatever the picture's size (1: on the calling thread alone);
// 0 chooses as ReadJpeg does.
Bitmap ReadJpegInBands(std::FILE* file, ColourOutput colours, int bands);

// ReadJpeg (in at most `bands` bands, as ReadJpegInBands) into `sink`: the same rows, with the
// same errors. A failed decoding may leave rows unwritten.
void ReadJpegInto(std::FILE* file, ColourOutput colours, PictureSink& sink, int bands = 0);

// ReadJpegInto for a stream that reads `bytes` from memory (as fmemopen opens them), standing at
// its offset into them: the bands read the bytes where they lie, so that the bytes decode in
// bands exactly when a file of them would, to the same rows with the same errors.
void ReadJpegBytesInto(std::FILE* stream, std::span<const std::uint8_t> bytes, ColourOutput colours,
                       PictureSink& sink, int bands = 0);

// The number that libjpeg release 6a gives the installed library's message code, found by the
// code's name; a code that release 6a lacks keeps its own number.
int Release6aMessageCode(int installedCode);

}  // namespace wirolit
