// Reading a picture file into a new full-resolution bitmap.
#pragma once

#include <string>
#include <string_view>

#include "imaging/jpeg_reader.h"
#include "platform/bitmap.h"

namespace wirolit {

enum class ReaderChoice { Bmp, Jpeg, ByContent };

// The reader for a file name, from its extension text: the part of the whole path from its
// first "." to the end. ".bmp" and ".BMP" choose the BMP reader, ".jpg" and ".JPG" the JPEG
// reader; any other text, or none, reads the file by its content.
ReaderChoice ChooseReader(std::string_view fileName);

// Each reader builds a new bitmap; on failure it throws and nothing else changes. A name that
// cannot be opened, or that is no regular file (a folder, a named pipe, a device), raises
// EFOpenError with "Cannot open file <name>"; a read that fails raises EReadError. `colours`
// says how a colour JPEG is stored (see ReadJpeg).
Bitmap LoadBmpFile(const std::string& fileName);
Bitmap LoadJpegFile(const std::string& fileName, ColourOutput colours = ColourOutput::TrueColour);
// "BM" at the start reads as BMP, 0xFF 0xD8 as JPEG; anything else is refused.
Bitmap LoadByContent(const std::string& fileName, ColourOutput colours = ColourOutput::TrueColour);

}  // namespace wirolit
