// Reading a picture file into a new full-resolution bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imaging/jpeg_reader.h"
#include "imaging/picture_sink.h"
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
// Reads the file with the first of PictureFormats whose signature its start matches; a file that
// none matches raises EInvalidGraphic with "<name> is not a <FormatNames()> picture".
Bitmap LoadByContent(const std::string& fileName, ColourOutput colours = ColourOutput::TrueColour);

// Loads a picture file as the window does: the reader that ChooseReader names, or by content.
Bitmap LoadPicture(const std::string& fileName, ColourOutput colours = ColourOutput::TrueColour);

// LoadPicture into `sink`, with the same choice of reader and the same errors: a JPEG file's rows
// go to the sink as they are decoded, any other picture whole once it is read.
void LoadPictureInto(const std::string& fileName, PictureSink& sink,
                     ColourOutput colours = ColourOutput::TrueColour);

// A file's bytes in memory read into `sink` as LoadPictureInto reads a file called `name`: the
// reader its name chooses, or the one their content names, with the same errors.
void LoadBytesInto(std::span<const std::uint8_t> bytes, const std::string& name, PictureSink& sink,
                   ColourOutput colours = ColourOutput::TrueColour);

}  // namespace wirolit
