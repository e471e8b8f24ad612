// The picture formats that open, each known by the bytes its files start with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "imaging/jpeg_reader.h"
#include "platform/bitmap.h"

namespace wirolit {

// How many bytes from the start of a file the signature tests are given at most.
inline constexpr std::size_t kSignatureBytes = 32;

struct PictureFormat {
    // The format's usual name, as the text of a refused file gives it.
    std::string_view name;
    // The file name patterns of the format, separated by spaces, for the file dialog's filter.
    std::string_view patterns;
    // Whether a file that starts with these bytes (kSignatureBytes of them, or all of a shorter
    // file) is of this format.
    bool (*matches)(std::span<const std::uint8_t> start);
    // Reads the file at the stream's position, its first byte, into a new bitmap; `colours` is
    // the storage of colour pictures on the screen at hand, for the readers that take it.
    Bitmap (*read)(std::FILE* file, ColourOutput colours);
};

// Every format that opens, in the order their signatures are tried.
std::span<const PictureFormat> PictureFormats();

// The first format whose signature the start of a file matches, or none.
const PictureFormat* FormatOfContent(std::span<const std::uint8_t> start);

// The names of every format that opens as a list for a sentence: "BMP, JPEG or PNG".
std::string FormatNames();

}  // namespace wirolit
