/*
 * Recognises a picture's format from its first bytes and pairs it with the function that decodes
 * it. One constant table drives everything: FormatOfContent runs the entries' content tests in
 * table order and returns the first match, and FormatNames joins the names in that same order.
 * File name patterns are carried in the table but play no part in the recognition.
 */
#include "imaging/picture_formats.h"

#include <algorithm>
#include <array>

#include "imaging/bmp_reader.h"
#include "imaging/heif_reader.h"
#include "imaging/jpeg_reader.h"
#include "imaging/png_reader.h"
#include "imaging/tiff_reader.h"
#include "imaging/webp_reader.h"

namespace wirolit {

namespace {

bool StartsWith(std::span<const std::uint8_t> start, std::span<const std::uint8_t> signature) {
    // The length test comes first, so a file shorter than the signature is a mismatch and
    // std::equal never reads past its end.
    return start.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), start.begin());
}

bool IsBmp(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 2> kSignature = {'B', 'M'};
    return StartsWith(start, kSignature);
}

bool IsJpeg(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 2> kSignature = {0xFF, 0xD8};
    return StartsWith(start, kSignature);
}

bool IsPng(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                               '\r', '\n', 0x1A, '\n'};
    return StartsWith(start, kSignature);
}

// A RIFF file of the WEBP form; the four bytes between are the file's size.
bool IsWebp(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 4> kRiff = {'R', 'I', 'F', 'F'};
    static constexpr std::array<std::uint8_t, 4> kWebp = {'W', 'E', 'B', 'P'};
    // The form name takes bytes 8 to 11, hence the 12; the size must be tested before subspan(8),
    // which is undefined on a shorter span.
    return StartsWith(start, kRiff) && start.size() >= 12 && StartsWith(start.subspan(8), kWebp);
}

// Both byte orders: "II" with 42 little-endian, "MM" with 42 big-endian.
bool IsTiff(std::span<const std::uint8_t> start) {
    static constexpr std::array<std::uint8_t, 4> kIntel = {'I', 'I', 42, 0};
    static constexpr std::array<std::uint8_t, 4> kMotorola = {'M', 'M', 0, 42};
    return StartsWith(start, kIntel) || StartsWith(start, kMotorola);
}

// The adapters give each reader the signature the table needs and drop the colour output, which
// only ReadJpeg takes.
Bitmap ReadBmpFile(std::FILE* file, ColourOutput) {
    return ReadBmp(file);
}

Bitmap ReadPngFile(std::FILE* file, ColourOutput) {
    return ReadPng(file);
}

Bitmap ReadWebpFile(std::FILE* file, ColourOutput) {
    return ReadWebp(file);
}

Bitmap ReadTiffFile(std::FILE* file, ColourOutput) {
    return ReadTiff(file);
}

Bitmap ReadHeifFile(std::FILE* file, ColourOutput) {
    return ReadHeif(file);
}

// Order matters where two tests accept the same bytes, since the first match wins. AVIF and HEIF
// share a reader, so their order decides the reported format, not how the file is decoded.
constexpr std::array kFormats = {
    PictureFormat{"BMP", "*.bmp *.dib", IsBmp, ReadBmpFile},
    PictureFormat{"JPEG", "*.jpg *.jpeg *.jpe *.jfif", IsJpeg, ReadJpeg},
    PictureFormat{"PNG", "*.png", IsPng, ReadPngFile},
    PictureFormat{"WebP", "*.webp", IsWebp, ReadWebpFile},
    PictureFormat{"TIFF", "*.tif *.tiff", IsTiff, ReadTiffFile},
    // AVIF first: its files are HEIF files too.
    PictureFormat{"AVIF", "*.avif", IsAvif, ReadHeifFile},
    PictureFormat{"HEIF", "*.heic *.heif *.hif", IsHeif, ReadHeifFile},
};

}  // namespace

std::span<const PictureFormat> PictureFormats() {
    return kFormats;
}

const PictureFormat* FormatOfContent(std::span<const std::uint8_t> start) {
    for (const PictureFormat& format : kFormats) {
        // The pointer leads into the constant table, so it stays valid for the whole run and the
        // caller must not free it.
        if (format.matches(start)) return &format;
    }
    return nullptr;
}

std::string FormatNames() {
    std::string names;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        // The separator goes before each name but the first, and the last gets " or ": with seven
        // entries, i = 6 gives "BMP, JPEG, PNG, WebP, TIFF, AVIF or HEIF".
        if (i > 0) names += i + 1 == kFormats.size() ? " or " : ", ";
        names += kFormats[i].name;
    }
    return names;
}

}  // namespace wirolit
