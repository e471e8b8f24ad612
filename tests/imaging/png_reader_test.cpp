/*
 * Tests the PNG reader in two ways. Pictures of different layouts are made, either by ImageMagick
 * or from a recipe by a test encoder, then read here and compared pixel by pixel with
 * ImageMagick's own decoding over white. Damaged and oversized files are built by changing the
 * chunks or bytes of one small valid file, and the text of the resulting error is compared; an
 * empty text stands for a picture that was read. Both halves hand the file to the reader as a
 * stream over memory. The damage tests address chunks by index, so they depend on the chunk order
 * of that small file.
 */
#include "imaging/png_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/png_writer.h"
#include "support/read_failure.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::PngChunk;
using testing::PngRecipe;
using testing::ScratchFolder;

// The stream reads the caller's buffer in place, so `bytes` must live until ReadPng returns. The
// const_cast only satisfies the signature of fmemopen: a stream opened with "rb" does not write to
// its buffer.
Bitmap ReadPngBytes(const Bytes& bytes) {
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::runtime_error("fmemopen failed");
    return ReadPng(file.get());
}

// Pixels run row by row from the top, so pixel (x, y) is at y * width + x.
struct Reference {
    int width = 0;
    int height = 0;
    std::vector<ColourValue> pixels;
};

// ImageMagick's decoding of `png`, composed over white, from its 16-bit samples: their top 8
// bits for 16-bit files, whose samples are cut to 8 bits before anything else, else the nearest
// 8-bit value (the 16-bit value of an 8-bit sample is exactly 257 times it; of a sample composed
// over white, what the composition gives).
Reference DecodeWithImageMagick(const ScratchFolder& folder, const std::string& png, bool topByte) {
    const std::string out = folder.File("reference.ppm");
    // 16 bits are asked for at every depth, so that the reduction to 8 bits happens below, under
    // this test's control. -alpha remove blends with the background before -alpha off drops the
    // channel; in the other order the colours would stay unblended.
    if (testing::Run("convert '" + png +
                     "' -background white -alpha remove -alpha off -depth 16 'ppm:" + out + "'") !=
        0) {
        throw std::runtime_error("convert failed for " + png);
    }
    const Bytes bytes = testing::ReadBytes(out);
    std::istringstream header(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxValue = 0;
    Reference reference;
    header >> magic >> reference.width >> reference.height >> maxValue;
    // P6 with a maximum of 65535 means three samples of two bytes for each pixel, high byte first.
    // The loop below would misread any other kind.
    if (magic != "P6" || maxValue != 65535) throw std::runtime_error("unexpected PPM header");
    // Exactly one whitespace byte ends the header and the samples start right after it. Skipping
    // all whitespace instead could swallow samples that look like it.
    std::size_t at = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t count = static_cast<std::size_t>(reference.width) * reference.height;
    if (bytes.size() < at + count * 6) throw std::runtime_error("short PPM");
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t rgb[3];
        for (std::uint32_t& sample : rgb) {
            const std::uint32_t value = std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
            // An 8-bit sample of 100 arrives as 25700, and (25700 + 128) / 257 gives 100 again. A
            // 16-bit sample of 0x12FF is cut to 0x12, where rounding would give 0x13.
            sample = topByte ? value >> 8 : (value + 128) / 257;
            at += 2;
        }
        reference.pixels.push_back(MakeColour(rgb[0], rgb[1], rgb[2]));
    }
    return reference;
}

// Gives the 13 data bytes of IHDR, which follow the 8-byte signature, the 4-byte length and the
// 4-byte type, hence 16 to 29. Within them byte 8 is the bit depth, byte 9 the colour type and
// byte 12 the interlace method. The file must have at least 29 bytes.
std::vector<std::uint8_t> HeaderOf(const Bytes& png) {
    return std::vector<std::uint8_t>(png.begin() + 16, png.begin() + 29);
}

// One file and what is expected of it. The depth, colour type and interlacing are checked against
// the file itself, so an encoder that picks another layout fails the test instead of leaving the
// named layout untested. `storage` is the format the Bitmap must have.
struct ReferenceCase {
    const char* name;
    // Makes the file in the folder and returns its path.
    std::function<std::string(const ScratchFolder&)> make;
    std::uint8_t depth;
    std::uint8_t colourType;
    bool interlaced;
    PixelFormat storage;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReferenceCase. Failure messages then show the case's name.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

// Neither side is a multiple of 8, so rows of 1, 2 or 4 bits a pixel end in a partly used byte: 37
// pixels of 1 bit take 5 bytes and leave 3 bits over. When interlaced, the first pass is 5 x 3
// pixels, its last blocks incomplete.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// A colour picture with gradients, edges and noise, as a PPM for the encoder.
std::string ColourPpm(const ScratchFolder& folder) {
    const std::string path = folder.File("source.ppm");
    testing::WritePnm(path, testing::TexturedPicture(kWidth, kHeight));
    return path;
}

// A body on a background that fades from opaque to transparent, with a hole through the body,
// as a PAM with alpha for the encoder.
std::string CutOutPam(const ScratchFolder& folder) {
    std::string text = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " +
                       std::to_string(kHeight) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes bytes(text.begin(), text.end());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The body covers columns 9 to 27 and rows 5 to 17, less the hole in columns 16 to 19.
            // Elsewhere alpha follows x, from 0 in the first column to 36 * 255 / 37 = 248 in the
            // last, so the blend meets opaque, partly transparent and wholly transparent pixels.
            const bool body = x > 8 && x < 28 && y > 4 && y < 18 && !(x > 15 && x < 20);
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(x * 7), 40,
                                       static_cast<std::uint8_t>(200 - y * 3),
                                       static_cast<std::uint8_t>(body ? 255 : x * 255 / kWidth)});
        }
    }
    const std::string path = folder.File("source.pam");
    testing::WriteBytes(path, bytes);
    return path;
}

// The sum in the loop reaches 36 * 1777 + 22 * 913 = 84058 and wraps at 65536 in the cast. The
// wrap leaves the low 16 bits alone, so each low byte is still 0xF0 or more. At x = 1, y = 0 the
// value is 0x06F1: cut, it is 6; rounded, it would be 7.
std::string Gray16Pgm(const ScratchFolder& folder) {
    std::string text =
        "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
    Bytes bytes(text.begin(), text.end());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Low bytes that would round the top byte up if the reader rounded.
            const auto v = static_cast<std::uint16_t>((x * 1777 + y * 913) | 0x00F0);
            // A PGM whose maximum is above 255 stores the high byte first.
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 0xFF)});
        }
    }
    const std::string path = folder.File("source.pgm");
    testing::WriteBytes(path, bytes);
    return path;
}

// Returns a maker that does its work only when the test calls it with a folder; it captures copies
// because the arguments are gone by then. The options are joined to the quoted path without a
// space, so they must end in a format prefix such as "PNG24:", which the shell makes one word with
// the path.
std::function<std::string(const ScratchFolder&)> Convert(
    std::function<std::string(const ScratchFolder&)> source, std::string options) {
    return [=](const ScratchFolder& folder) {
        const std::string png = folder.File("picture.png");
        if (testing::Run("convert '" + source(folder) + "' " + options + "'" + png + "'") != 0)
            throw std::runtime_error("convert " + options + " failed");
        return png;
    };
}

// A file of the recipe with pattern samples, which `finish` may change.
std::function<std::string(const ScratchFolder&)> Written(
    std::function<PngRecipe()> recipe, std::function<void(PngRecipe&)> finish = {}) {
    // The samples come after the recipe because their number follows from its size, depth and
    // colour type, and `finish` comes last because it may rework them. Samples that `recipe` sets
    // itself are overwritten.
    return [=](const ScratchFolder& folder) {
        PngRecipe r = recipe();
        r.samples = testing::PngPatternSamples(r);
        // Calling an empty std::function throws, so the default has to be skipped.
        if (finish) finish(r);
        const std::string png = folder.File("picture.png");
        testing::WriteBytes(png, testing::EncodePng(r));
        return png;
    };
}

PngRecipe Recipe(std::uint8_t colourType, std::uint8_t depth, bool interlaced = false) {
    PngRecipe r;
    r.width = kWidth;
    r.height = kHeight;
    r.colourType = colourType;
    r.depth = depth;
    r.interlaced = interlaced;
    return r;
}

// A palette of every entry the depth allows, some of them partly or wholly transparent.
PngRecipe PaletteRecipe(std::uint8_t depth, bool interlaced, bool transparent) {
    // The casts wrap at 256. Entry 2 is (106, 221, 182) with alpha 194, and entry 3 has alpha 291
    // - 256 = 35. Entry 0 has alpha 0, which makes it the wholly transparent one. Green falls
    // below zero from entry 16 on, at depth 8 only, and wraps too.
    PngRecipe r = Recipe(3, depth, interlaced);
    for (int i = 0; i < (1 << depth); ++i) {
        r.palette.insert(r.palette.end(), {static_cast<std::uint8_t>(i * 53),
                                           static_cast<std::uint8_t>(255 - i * 17),
                                           static_cast<std::uint8_t>(i * 91)});
        if (transparent) r.transparency.push_back(static_cast<std::uint8_t>(i * 97));
    }
    return r;
}

// The first pixel's colour becomes the file's transparent colour, and every seventh pixel takes
// it too. Sample values are whole bytes at these depths: 8 or 16 bits.
void TransparentFirstPixel(PngRecipe& r) {
    // The size of a whole pixel: 3 for RGB at 8 bits, 6 for RGB at 16 bits, 2 for gray at 16 bits.
    const std::size_t bytes =
        static_cast<std::size_t>(testing::PngChannels(r.colourType)) * (r.depth / 8);
    const Bytes first(r.samples.begin(), r.samples.begin() + static_cast<std::ptrdiff_t>(bytes));
    // 37 pixels a row is no multiple of seven, so the marked pixels shift columns from row to row.
    // The bound keeps the copy from running past the last sample.
    for (std::size_t at = 0; at + bytes <= r.samples.size(); at += 7 * bytes)
        std::copy(first.begin(), first.end(), r.samples.begin() + static_cast<std::ptrdiff_t>(at));
    // tRNS holds each channel as 16 bits; 8-bit samples in the low byte.
    r.transparency.clear();
    // Steps by one sample. A first pixel of 10, 20, 30 at 8 bits gives 0 10 0 20 0 30; at 16 bits
    // both bytes are copied in file order.
    for (std::size_t c = 0; c < bytes; c += r.depth / 8) {
        r.transparency.push_back(r.depth == 16 ? first[c] : 0);
        r.transparency.push_back(r.depth == 16 ? first[c + 1] : first[c]);
    }
}

class PngMatchesReferenceDecoder : public ::testing::TestWithParam<ReferenceCase> {
  protected:
    ScratchFolder folder_;
};

// The order matters: the file's header is checked before its pixels, so that a fixture of the
// wrong kind is not mistaken for a reader error, and the sizes are checked before any pixel is
// looked up.
TEST_P(PngMatchesReferenceDecoder, PixelsAreTheReferenceDecodersComposedOverWhite) {
    const ReferenceCase& c = GetParam();
    const std::string png = c.make(folder_);
    const Bytes bytes = testing::ReadBytes(png);
    // The fixture is the kind of file the case names.
    const std::vector<std::uint8_t> header = HeaderOf(bytes);
    ASSERT_EQ(header[8], c.depth);
    ASSERT_EQ(header[9], c.colourType);
    ASSERT_EQ(header[12], c.interlaced ? 1 : 0);

    const Bitmap picture = ReadPngBytes(bytes);
    ASSERT_EQ(picture.Width(), kWidth);
    ASSERT_EQ(picture.Height(), kHeight);
    EXPECT_EQ(picture.Format(), c.storage);
    const Reference reference = DecodeWithImageMagick(folder_, png, c.depth == 16);
    // The lookup below takes kWidth as the reference's row length; with another width it would
    // pair up the wrong pixels.
    ASSERT_EQ(reference.width, kWidth);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const ColourValue expected = reference.pixels[static_cast<std::size_t>(y) * kWidth + x];
            // Every wrong pixel is counted, but only the first three are printed. The count must
            // stay behind the &&, or matching pixels would be counted too.
            if (picture.Pixel(x, y) != expected && ++differing <= 3) {
                ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex
                              << picture.Pixel(x, y) << " instead of " << expected;
            }
        }
    }
    EXPECT_EQ(differing, 0);
    // Colour types 0 and 4 are gray without and with alpha. White blended into gray is still gray,
    // so the three channels must stay equal.
    if (c.colourType == 0 || c.colourType == 4) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const ColourValue p = picture.Pixel(x, y);
                ASSERT_TRUE(RedOf(p) == GreenOf(p) && GreenOf(p) == BlueOf(p)) << "gray stays gray";
            }
        }
    }
}

// Gray and palette files are expected as Indexed8 at every depth listed, from 1 to 16 bits, and
// with alpha or a transparent colour too; RGB and RGBA are expected as Rgb24. The case names
// become parts of test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, PngMatchesReferenceDecoder,
    ::testing::Values(
        ReferenceCase{"Rgb8", Convert(ColourPpm, "PNG24:"), 8, 2, false, PixelFormat::Rgb24},
        ReferenceCase{"Gray16", Convert(Gray16Pgm, "-depth 16 PNG:"), 16, 0, false,
                      PixelFormat::Indexed8},
        ReferenceCase{"Palette8", Convert(ColourPpm, "-colors 16 PNG8:"), 8, 3, false,
                      PixelFormat::Indexed8},
        ReferenceCase{"InterlacedRgb8", Convert(ColourPpm, "-interlace PNG PNG24:"), 8, 2, true,
                      PixelFormat::Rgb24},
        ReferenceCase{"CutOutRgba8", Convert(CutOutPam, "PNG32:"), 8, 6, false, PixelFormat::Rgb24},
        ReferenceCase{"Rgb16", Written([] { return Recipe(2, 16); }), 16, 2, false,
                      PixelFormat::Rgb24},
        ReferenceCase{"Gray1", Written([] { return Recipe(0, 1); }), 1, 0, false,
                      PixelFormat::Indexed8},
        ReferenceCase{"Gray2Interlaced", Written([] { return Recipe(0, 2, true); }), 2, 0, true,
                      PixelFormat::Indexed8},
        ReferenceCase{"Gray4", Written([] { return Recipe(0, 4); }), 4, 0, false,
                      PixelFormat::Indexed8},
        ReferenceCase{"Gray16Interlaced", Written([] { return Recipe(0, 16, true); }), 16, 0, true,
                      PixelFormat::Indexed8},
        ReferenceCase{"GrayAlpha8", Written([] { return Recipe(4, 8); }), 8, 4, false,
                      PixelFormat::Indexed8},
        ReferenceCase{"RgbaInterlaced", Written([] { return Recipe(6, 8, true); }), 8, 6, true,
                      PixelFormat::Rgb24},
        ReferenceCase{"Palette2", Written([] { return PaletteRecipe(2, false, false); }), 2, 3,
                      false, PixelFormat::Indexed8},
        ReferenceCase{"Palette4InterlacedTransparent",
                      Written([] { return PaletteRecipe(4, true, true); }), 4, 3, true,
                      PixelFormat::Indexed8},
        ReferenceCase{"GrayTransparentColour", Written([] {
                          PngRecipe r = Recipe(0, 4);
                          // A gray tRNS is one 16-bit value, high byte first. This one names level
                          // 7 of the 16 that 4 bits allow, so samples of 7 come out white.
                          r.transparency = {0, 7};
                          return r;
                      }),
                      4, 0, false, PixelFormat::Indexed8},
        ReferenceCase{"RgbTransparentColour",
                      Written([] { return Recipe(2, 8); }, TransparentFirstPixel), 8, 2, false,
                      PixelFormat::Rgb24},
        ReferenceCase{"Rgb16TransparentColour",
                      Written([] { return Recipe(2, 16); }, TransparentFirstPixel), 16, 2, false,
                      PixelFormat::Rgb24},
        ReferenceCase{"Gray16TransparentColour",
                      Written([] { return Recipe(0, 16); }, TransparentFirstPixel), 16, 0, false,
                      PixelFormat::Indexed8}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

TEST(PngReader, PaletteAndGrayPicturesKeepTheirColoursAsPalette) {
    PngRecipe palette = PaletteRecipe(8, false, false);
    palette.width = 2;
    palette.height = 1;
    palette.palette.resize(3 * 3);  // three entries
    // Index 2 is the last of the three entries; 200 lies past them.
    palette.samples = {2, 200};
    const Bitmap indexed = ReadPngBytes(testing::EncodePng(palette));
    // Entry 2 by the formulas of PaletteRecipe: 2 * 53, 255 - 2 * 17 and 2 * 91.
    EXPECT_EQ(indexed.Pixel(0, 0), MakeColour(106, 221, 182));
    // An index past the file's palette reads as black, as undeclared entries do in every reader.
    EXPECT_EQ(indexed.Pixel(1, 0), clBlack);
    // The stored index is still 200, so the black comes from the lookup and not from a changed
    // index.
    EXPECT_EQ(indexed.Row(0)[1], 200);
}

TEST(PngReader, ResolutionComesFromPixelsPerMetre) {
    struct Case {
        std::optional<std::array<std::uint32_t, 2>> perUnit;
        std::uint8_t unit;
        std::optional<std::array<double, 2>> expected;
    };
    // Unit 1 is the metre, so the numbers pass through unchanged and can be compared exactly as
    // doubles. A zero on one axis discards both, and a file without the chunk has no resolution.
    const std::vector<Case> cases = {
        {std::array<std::uint32_t, 2>{11811, 5906}, 1, std::array<double, 2>{11811, 5906}},
        {std::array<std::uint32_t, 2>{2, 1}, 0, std::nullopt},  // the aspect ratio only
        {std::array<std::uint32_t, 2>{0, 3000}, 1, std::nullopt},
        {std::nullopt, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        PngRecipe r = Recipe(0, 8);
        r.width = 2;
        r.height = 2;
        r.samples = {1, 2, 3, 4};
        r.pixelsPerUnit = c.perUnit;
        r.unit = c.unit;
        const Bitmap picture = ReadPngBytes(testing::EncodePng(r));
        // Stops the test on a mismatch, so that the lines below do not dereference an empty
        // optional.
        ASSERT_EQ(picture.FileResolution().has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(picture.FileResolution()->x, (*c.expected)[0]);
            EXPECT_EQ(picture.FileResolution()->y, (*c.expected)[1]);
        }
    }
}

// --- Hostile files -------------------------------------------------------------------------

// The message of the error that reading raises, "" for a picture; reading must end quickly.
std::string ErrorOf(const Bytes& bytes) {
    return testing::FailureOf([&] { ReadPngBytes(bytes); });
}

// These texts are compared whole, so rewording a message in the reader means changing it here as
// well.
const std::string kShort = "EReadError: Stream read error";
const std::string kTooLarge = "EOutOfMemory: Out of memory";
const std::string kBadHeader = "EInvalidGraphic: PNG header is not valid";
const std::string kBadChecksum = "EInvalidGraphic: PNG chunk has a wrong checksum";
const std::string kBadData = "EInvalidGraphic: PNG image data is damaged";
const std::string kLargeChunk = "EInvalidGraphic: PNG chunk is too large";

// A small picture with every kind of chunk the reader meets, its data in three IDAT chunks.
PngRecipe Small() {
    // The 256 entries of depth 8 are cut to four, and i % 4 keeps every index inside them. The
    // chunks come out as IHDR, PLTE, tRNS, pHYs, tEXt at 0 to 4, the IDAT chunks from 5 on and
    // IEND last. The damage cases rely on these positions.
    PngRecipe r = PaletteRecipe(8, false, true);
    r.width = 6;
    r.height = 5;
    r.palette.resize(4 * 3);
    r.transparency.resize(4);
    r.samples = Bytes(30);
    for (std::size_t i = 0; i < r.samples.size(); ++i) r.samples[i] = i % 4;
    r.pixelsPerUnit = std::array<std::uint32_t, 2>{3000, 3000};
    r.beforeImage = {{"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'p', 'a', 'r', 't'}}};
    // Such short pieces split the compressed stream, so the reader has to carry on inflating
    // across chunk borders.
    r.idatBytes = 8;
    return r;
}

void SetBigEndian32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    // Shifts by 24, 16, 8 and 0: the value 0x0106 is written as 00 00 01 06.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The file of `chunks` with chunk `index`'s length field set to `length`, its bytes as they were.
Bytes WithLength(const std::vector<PngChunk>& chunks, std::size_t index, std::uint32_t length) {
    Bytes png = testing::EncodePng(chunks);
    // The offsets are found while the length is still right; afterwards the field no longer leads
    // to the next chunk. A PNG checksum covers the type and the data but not the length, so it
    // stays correct and only the length is wrong.
    SetBigEndian32(png, testing::PngChunkOffsets(png)[index], length);
    return png;
}

std::vector<PngChunk> WithHeader(std::uint32_t width, std::uint32_t height) {
    // Only IHDR changes. The image data is still that of 6 x 5 pixels, so a larger size that
    // passes the limits must fail later, when the data runs out.
    std::vector<PngChunk> chunks = testing::PngChunks(Small());
    chunks[0].data = testing::PngHeaderData(width, height, 8, 3, false);
    return chunks;
}

TEST(PngHostileFiles, FileCutAnywhereIsAShortFile) {
    const Bytes whole = testing::EncodePng(Small());
    const std::vector<std::size_t> chunks = testing::PngChunkOffsets(whole);
    ASSERT_GE(chunks.size(), 9u) << "IHDR PLTE tRNS pHYs tEXt, at least three IDAT, IEND";
    // Every chunk boundary, and a cut inside the length, the type, the data and the checksum
    // of each chunk.
    std::vector<std::size_t> cuts = {0, 4, 8};
    // The last offset is the end of the file, so the loop covers IEND too. Offset 2 falls in the
    // length, 6 in the type and 9 in the data where there is more than a byte of it; 2 bytes
    // before the next chunk is inside the checksum. IEND has no data, so its cuts at 9 and 10
    // leave length and type whole and still give a picture.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
        for (const std::size_t into : {0, 2, 6, 9})
            if (chunks[i] + into < chunks[i + 1]) cuts.push_back(chunks[i] + into);
        cuts.push_back(chunks[i + 1] - 2);
    }
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const std::string error = ErrorOf(Bytes(whole.begin(), whole.begin() + cut));
        // The library does not insist on the end mark's own checksum.
        EXPECT_EQ(error, cut >= chunks[chunks.size() - 2] + 8 ? "" : kShort);
    }
}

// A zTXt chunk's data whose text inflates to a gigabyte.
Bytes TextBomb() {
    // The keyword, its closing zero and a zero for the compression method, as zTXt lays them out;
    // the zlib stream follows.
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes bomb = testing::DeflateWithZeros({}, std::size_t{1} << 30);
    text.insert(text.end(), bomb.begin(), bomb.end());
    return text;
}

TEST(PngHostileFiles, EachBrokenStructureGivesItsError) {
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    const PngRecipe small = Small();
    const std::vector<PngChunk> chunks = testing::PngChunks(small);
    // Flips the lowest bit of the byte `from` bytes into the chunk, where 8 is the first data
    // byte. In IHDR byte 10 belongs to the width, which would turn from 6 into 262, yet the
    // checksum must be what is reported.
    const auto flipped = [&](std::size_t chunk, std::size_t from) {
        Bytes png = testing::EncodePng(chunks);
        png[testing::PngChunkOffsets(png)[chunk] + from] ^= 0x01;
        return png;
    };
    // Inserts before the chunk now at `at`, in a copy, so that cases do not affect each other.
    // Position 4 is between pHYs and tEXt.
    const auto withChunk = [&](std::size_t at, PngChunk chunk) {
        std::vector<PngChunk> changed = chunks;
        changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), std::move(chunk));
        return testing::EncodePng(changed);
    };
    // Removes everything from index 5 up to IEND, which is all the image data, and puts a single
    // IDAT with the given stream in its place.
    const auto withImage = [&](const Bytes& zlibStream) {
        std::vector<PngChunk> changed = chunks;
        changed.erase(changed.begin() + 5, changed.end() - 1);
        changed.insert(changed.end() - 1, PngChunk{"IDAT", zlibStream});
        return testing::EncodePng(changed);
    };
    Bytes randomTail = testing::PngSignature();
    // A fixed seed makes the same bytes on every run. The top byte is used because the low bits of
    // such a generator repeat after few steps.
    std::uint32_t noise = 99;
    for (int i = 0; i < 4096; ++i) {
        noise = noise * 1664525u + 1013904223u;
        randomTail.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    std::vector<PngChunk> noPalette = chunks;
    // Removes PLTE and also tRNS, which would otherwise hold alpha values for entries that do not
    // exist.
    noPalette.erase(noPalette.begin() + 1, noPalette.begin() + 3);
    // Five rows of 7 bytes, a filter byte and six indices each. The last case drops 7 bytes,
    // exactly one row, from an otherwise valid stream.
    const Bytes rows = testing::PngScanlines(small);
    // The size cases mark the limits from both sides. A row of 2^24 + 1 pixels is refused although
    // two such rows are far fewer than 2^28 pixels, so width has a limit of its own. A column of
    // 2^28 pixels passes the limits and fails only for lack of data. A length of 0x7FFFFFFF is the
    // largest PNG allows, so a text or image chunk claiming it is a short file, while 0x80000000
    // is refused outright; IHDR must be 13 bytes, so there the header error comes first.
    const std::vector<Case> cases = {
        {"checksum of the header wrong", flipped(0, 10), kBadChecksum},
        {"checksum of the palette wrong", flipped(1, 8), kBadChecksum},
        {"checksum of image data wrong", flipped(6, 10), kBadChecksum},
        {"a header chunk that claims 2 GB", WithLength(chunks, 0, 0x7FFFFFFF), kBadHeader},
        {"checksum of the last image data wrong", flipped(chunks.size() - 2, 8), kBadChecksum},
        {"a text chunk that claims 2 GB", WithLength(chunks, 4, 0x7FFFFFFF), kShort},
        // A description is not the picture: past the limits it is passed over, damaged it is
        // dropped.
        {"a text chunk of 20 MB", withChunk(4, {"tEXt", Bytes(20 << 20, 'a')}), ""},
        {"checksum of a text chunk wrong", flipped(4, 10), ""},
        {"compressed text that inflates to a gigabyte", withChunk(4, {"zTXt", TextBomb()}),
         kLargeChunk},
        {"an image chunk that claims 2 GB", WithLength(chunks, 6, 0x7FFFFFFF), kShort},
        {"a chunk length past 2^31", WithLength(chunks, 4, 0x80000000u), kLargeChunk},
        {"width 0", testing::EncodePng(WithHeader(0, 5)), kBadHeader},
        {"height 0", testing::EncodePng(WithHeader(6, 0)), kBadHeader},
        {"width 2^31", testing::EncodePng(WithHeader(0x80000000u, 5)), kBadHeader},
        {"65535 x 65535", testing::EncodePng(WithHeader(65535, 65535)), kTooLarge},
        {"2^28 + 1 pixels in one row", testing::EncodePng(WithHeader((1u << 28) + 1, 1)),
         kTooLarge},
        {"a row of 2^24 + 1 pixels", testing::EncodePng(WithHeader((1u << 24) + 1, 2)), kTooLarge},
        {"a column of 2^28 pixels", testing::EncodePng(WithHeader(1, 1u << 28)), kBadData},
        {"random bytes after the signature", randomTail, kBadHeader},
        {"no palette for palette indices", testing::EncodePng(noPalette),
         "EInvalidGraphic: PNG palette is missing"},
        {"an unknown critical chunk", withChunk(4, {"QUUX", {1, 2, 3}}),
         "EInvalidGraphic: PNG file has a critical chunk that is not known"},
        {"image data that is no zlib stream", withImage(Bytes(40, 0x55)), kBadData},
        // Nothing past the image is inflated.
        {"image data that would inflate to a gigabyte past the image",
         withImage(testing::DeflateWithZeros(rows, std::size_t{1} << 30)), ""},
        {"image data that ends before the image",
         withImage(testing::Deflate(Bytes(rows.begin(), rows.end() - 7))), kBadData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.file), c.error);
    }
}

}  // namespace
}  // namespace wirolit
