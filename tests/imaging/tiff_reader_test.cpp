/*
 * Checks the TIFF reader in three ways: its pixels against ImageMagick's decoding, its rules on
 * small pictures with hand-worked colours, and its errors on damaged files. A test fills in a
 * TiffRecipe, has it written into a scratch folder and reads it back, from the path or from a copy
 * of the bytes in memory. The damage tests go through memory so that they can cut or overwrite
 * chosen bytes of a good file first, at places taken from its own directory. They then compare the
 * error's message, with an empty one standing for a picture that was read.
 */
#include "imaging/tiff_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/platform_traits.h"
#include "support/tiff_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;
using testing::TiffRecipe;

// The stream is held in a local so that it stays open for the whole read and is released on
// return, also when ReadTiff throws.
Bitmap ReadTiffFile(const std::string& path) {
    const testing::Stream file = testing::OpenStream(path);
    return ReadTiff(file.get());
}

// Reads from memory through a FILE of its own. The cast is there because fmemopen takes a pointer
// to non-const; the stream is opened for reading, so the bytes are not written. They must outlive
// the stream, which they do, as it ends with this call.
Bitmap ReadTiffBytes(const Bytes& bytes) {
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    // A std::runtime_error is not caught by ErrorOf, so a failing set-up ends the test instead of
    // passing for an error of the reader.
    if (!file) throw std::runtime_error("fmemopen failed");
    return ReadTiff(file.get());
}

// The message of the error that reading raises, or "" for a picture.
std::string ErrorOf(const Bytes& bytes) {
    try {
        ReadTiffBytes(bytes);
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// Each call writes the same name in the folder, so a later call replaces the earlier file. The
// callers keep the returned bytes, not the path, and so can hold several files at once.
Bytes Written(const ScratchFolder& folder, const TiffRecipe& recipe) {
    const std::string path = folder.File("written.tif");
    testing::WriteTiff(path, recipe);
    return testing::ReadBytes(path);
}

// ImageMagick's decoding of the first page, flattened on white, as 8-bit RGB.
testing::Pnm DecodeWithImageMagick(const ScratchFolder& folder, const std::string& tiff) {
    const std::string out = folder.File("reference.ppm");
    // "[0]" picks the first page, the one the reader gives. TrueColor keeps gray and bilevel
    // pictures at three samples a pixel, which LargestDifference relies on when it reads s[0] to
    // s[2].
    if (testing::Run("convert '" + tiff + "[0]' -background white -alpha remove -alpha off " +
                     "-depth 8 -type TrueColor 'ppm:" + out + "' 2>/dev/null") != 0) {
        throw std::runtime_error("convert failed for " + tiff);
    }
    return testing::ReadPnm(out);
}

// The largest difference of any channel of any pixel from the reference.
int LargestDifference(const Bitmap& picture, const testing::Pnm& reference) {
    int largest = 0;
    // The loops run over the reference's size, so the picture must be at least as large; the
    // calling test asserts its width and height beforehand.
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* s = reference.At(x, y);
            const ColourValue c = picture.Pixel(x, y);
            // The channels are cast to int before the subtraction so that a darker pixel gives a
            // negative difference and not a huge unsigned one.
            const int d[3] = {static_cast<int>(RedOf(c)) - s[0],
                              static_cast<int>(GreenOf(c)) - s[1],
                              static_cast<int>(BlueOf(c)) - s[2]};
            for (int v : d) largest = std::max(largest, std::abs(v));
        }
    }
    return largest;
}

// Samples at 16 bits whose top byte is also what an 8-bit reduction that rounds gives, so that
// the reference decoder and the reader must agree exactly.
std::uint32_t Wide(std::uint32_t byte, std::uint32_t x) {
    // byte * 257 repeats the byte in both halves: 20 gives 0x1414. Up to 99 more cannot carry into
    // the top byte while byte is below 128 (127 + 99 = 226), and 99 / 257 is under a half, so
    // rounding gives the same byte too. From 128 up nothing is added, since 200 + 99 would carry.
    return byte * 257 + (byte < 128 ? x % 100 : 0);
}

// One row of the table: the file to write, the pixel format the reader must choose for it, and how
// far a channel may be from ImageMagick's. A row that leaves out the tolerance must match exactly.
struct ReferenceCase {
    const char* name;
    TiffRecipe recipe;
    PixelFormat format;
    int tolerance = 0;  // alpha composition may round the other way
};

// GoogleTest finds this overload by the argument's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

// Applies the change to a default recipe and returns it, so that a table row can state just what
// differs from the default.
TiffRecipe Recipe(std::function<void(TiffRecipe&)> change) {
    TiffRecipe recipe;
    change(recipe);
    return recipe;
}

// Lays the map out as TIFF does: the reds of all entries, then the greens, then the blues. With 4
// entries, colour 1 is map[1] = 37 * 257, map[5] = 254 * 257 and map[9] = 91 * 257. The factor 257
// makes both bytes of a value equal, so taking the top byte and rounding give the same colour. The
// number of entries has to be 2 to the power of the bits per sample: 256, 16 or 4 in the table
// below.
std::vector<std::uint16_t> ColourMap(int entries) {
    std::vector<std::uint16_t> map(3 * static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        map[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>((i * 37 % 256) * 257);
        map[static_cast<std::size_t>(entries + i)] = static_cast<std::uint16_t>((255 - i) * 257);
        map[static_cast<std::size_t>(2 * entries + i)] =
            static_cast<std::uint16_t>((i * 91 % 256) * 257);
    }
    return map;
}

// A starting point for gray recipes. It overwrites the fields it sets, so a case calls it first
// and makes its own changes afterwards.
const auto kGray = [](TiffRecipe& r) {
    r.samples = 1;
    r.photometric = PHOTOMETRIC_MINISBLACK;
};
const auto kBilevel = [](TiffRecipe& r) {
    r.samples = 1;
    r.bits = 1;
    r.photometric = PHOTOMETRIC_MINISWHITE;
    // Blocks of 3 x 2 pixels, with a 1 in each third block along a row: columns 0 to 2 of row 0
    // are 1, columns 3 to 8 are 0, columns 9 to 11 are 1 again. The edges fall inside bytes, so a
    // wrong bit order or shift shows.
    r.sample = [](std::uint32_t x, std::uint32_t y, int) {
        return ((x / 3 + y / 2) % 3 == 0) ? 1u : 0u;
    };
};

// The rows vary compression, strips against tiles, planes, depth, byte order and photometric. One
// bit a pixel is expected as Indexed1 and four bits as Indexed4, while two bits come out as
// Indexed8; 16-bit samples are expected in the 8-bit formats.
const ReferenceCase kReferenceCases[] = {
    {"RgbUncompressed", {}, PixelFormat::Rgb24},
    {"RgbLzwWithPredictor", Recipe([](TiffRecipe& r) {
         r.compression = COMPRESSION_LZW;
         r.predictor = PREDICTOR_HORIZONTAL;
         r.rowsPerStrip = 5;
     }),
     PixelFormat::Rgb24},
    {"RgbDeflate", Recipe([](TiffRecipe& r) { r.compression = COMPRESSION_ADOBE_DEFLATE; }),
     PixelFormat::Rgb24},
    {"RgbPackBits", Recipe([](TiffRecipe& r) { r.compression = COMPRESSION_PACKBITS; }),
     PixelFormat::Rgb24},
    {"RgbJpegInYCbCr", Recipe([](TiffRecipe& r) {
         r.compression = COMPRESSION_JPEG;
         r.photometric = PHOTOMETRIC_YCBCR;
         // JPEG strips in a TIFF need a multiple of 8 rows, or of 16 where the chroma is halved
         // vertically; 16 meets both.
         r.rowsPerStrip = 16;
     }),
     PixelFormat::Rgb24},
    {"RgbTilesLzw", Recipe([](TiffRecipe& r) {
         r.compression = COMPRESSION_LZW;
         // The default picture is 37 pixels wide, so the third tile of a row holds 5 columns of
         // picture (37 - 2 * 16) and the rest is padding that must not reach the bitmap.
         r.tileWidth = 16;
         r.tileHeight = 16;
     }),
     PixelFormat::Rgb24},
    {"RgbSeparatePlanes", Recipe([](TiffRecipe& r) {
         // Each channel lies in strips of its own, so the reader has to gather a pixel's three
         // samples from three places.
         r.planar = PLANARCONFIG_SEPARATE;
         r.rowsPerStrip = 4;
     }),
     PixelFormat::Rgb24},
    {"Rgb16BitBigEndianSeparateTiles", Recipe([](TiffRecipe& r) {
         r.bits = 16;
         r.bigEndian = true;
         r.planar = PLANARCONFIG_SEPARATE;
         r.tileWidth = 16;
         r.tileHeight = 32;
         r.compression = COMPRESSION_ADOBE_DEFLATE;
         // At column 1, row 1 the red byte is 7 + 13 = 20 and the word 20 * 257 + 1 = 0x1415. Its
         // two bytes differ, so a mistake in the byte order changes words like this one.
         r.sample = [](std::uint32_t x, std::uint32_t y, int s) {
             return Wide((x * 7 + y * 13 + static_cast<std::uint32_t>(s) * 91) & 0xFF, x);
         };
     }),
     PixelFormat::Rgb24},
    {"RgbWithAlphaOverWhite", Recipe([](TiffRecipe& r) {
         r.samples = 4;
         r.extraSamples = {EXTRASAMPLE_UNASSALPHA};
         r.compression = COMPRESSION_LZW;
     }),
     PixelFormat::Rgb24, 1},
    {"Gray8", Recipe(kGray), PixelFormat::Indexed8},
    {"Gray8MinIsWhite", Recipe([](TiffRecipe& r) {
         kGray(r);
         // Has to follow kGray, which sets the opposite photometric.
         r.photometric = PHOTOMETRIC_MINISWHITE;
     }),
     PixelFormat::Indexed8},
    {"Gray16", Recipe([](TiffRecipe& r) {
         kGray(r);
         r.bits = 16;
         r.compression = COMPRESSION_LZW;
         r.sample = [](std::uint32_t x, std::uint32_t y, int) {
             return Wide((x * 5 + y * 11) & 0xFF, y);
         };
     }),
     PixelFormat::Indexed8},
    {"Gray4", Recipe([](TiffRecipe& r) {
         kGray(r);
         r.bits = 4;
     }),
     PixelFormat::Indexed4},
    {"Gray2", Recipe([](TiffRecipe& r) {
         kGray(r);
         r.bits = 2;
     }),
     PixelFormat::Indexed8},
    {"GrayWithAlpha", Recipe([](TiffRecipe& r) {
         kGray(r);
         r.samples = 2;
         r.extraSamples = {EXTRASAMPLE_UNASSALPHA};
     }),
     PixelFormat::Indexed8, 1},
    {"BilevelG4", Recipe([](TiffRecipe& r) {
         kBilevel(r);
         r.compression = COMPRESSION_CCITTFAX4;
     }),
     PixelFormat::Indexed1},
    {"BilevelG3", Recipe([](TiffRecipe& r) {
         kBilevel(r);
         r.compression = COMPRESSION_CCITTFAX3;
     }),
     PixelFormat::Indexed1},
    {"BilevelMinIsBlackTiles", Recipe([](TiffRecipe& r) {
         kBilevel(r);
         // The same bits as the other bilevel cases with their meaning reversed. It must come
         // after kBilevel, which sets MINISWHITE.
         r.photometric = PHOTOMETRIC_MINISBLACK;
         r.tileWidth = 16;
         r.tileHeight = 16;
     }),
     PixelFormat::Indexed1},
    {"Palette8Lzw", Recipe([](TiffRecipe& r) {
         r.samples = 1;
         r.photometric = PHOTOMETRIC_PALETTE;
         r.colourMap = ColourMap(256);
         r.compression = COMPRESSION_LZW;
     }),
     PixelFormat::Indexed8},
    {"Palette4", Recipe([](TiffRecipe& r) {
         r.samples = 1;
         r.bits = 4;
         r.photometric = PHOTOMETRIC_PALETTE;
         r.colourMap = ColourMap(16);
     }),
     PixelFormat::Indexed4},
    {"Palette2Tiles", Recipe([](TiffRecipe& r) {
         r.samples = 1;
         r.bits = 2;
         r.photometric = PHOTOMETRIC_PALETTE;
         r.colourMap = ColourMap(4);
         r.tileWidth = 16;
         r.tileHeight = 16;
     }),
     PixelFormat::Indexed8},
};

class TiffMatchesReferenceDecoder : public ::testing::TestWithParam<ReferenceCase> {};

// Format and size are asserted before the pixels, because the comparison reads the picture at the
// reference's coordinates.
TEST_P(TiffMatchesReferenceDecoder, PixelsAreTheReferenceDecodersOnWhite) {
    const ReferenceCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("case.tif");
    testing::WriteTiff(path, c.recipe);
    const Bitmap picture = ReadTiffFile(path);
    ASSERT_EQ(picture.Format(), c.format);
    ASSERT_EQ(picture.Width(), static_cast<std::int32_t>(c.recipe.width));
    ASSERT_EQ(picture.Height(), static_cast<std::int32_t>(c.recipe.height));
    EXPECT_LE(LargestDifference(picture, DecodeWithImageMagick(folder, path)), c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffMatchesReferenceDecoder, ::testing::ValuesIn(kReferenceCases),
                         [](const ::testing::TestParamInfo<ReferenceCase>& info) {
                             // GoogleTest makes this part of the test's name, so the names in the
                             // table must be unique and consist of letters, digits and
                             // underscores.
                             return info.param.name;
                         });

TEST(TiffReader, SixteenBitSamplesKeepTheirTopEightBits) {
    ScratchFolder folder;
    TiffRecipe recipe;
    recipe.width = 3;
    recipe.height = 1;
    recipe.bits = 16;
    recipe.sample = [](std::uint32_t x, std::uint32_t, int s) {
        // Indexed by pixel, then by channel. The words tell cutting from rounding: 0x12FF is 4863,
        // and 4863 / 257 would round to 0x13 where the top byte is 0x12; 0xFE01 would round to
        // 0xFD where the top byte is 0xFE.
        const std::uint32_t words[3][3] = {
            {0x12FF, 0x0080, 0xFFFF}, {0x0000, 0x00FF, 0x8000}, {0x7FFF, 0x0100, 0xFE01}};
        return words[x][s];
    };
    const Bitmap picture = ReadTiffBytes(Written(folder, recipe));
    EXPECT_EQ(picture.Pixel(0, 0), MakeColour(0x12, 0x00, 0xFF));
    EXPECT_EQ(picture.Pixel(1, 0), MakeColour(0x00, 0x00, 0x80));
    EXPECT_EQ(picture.Pixel(2, 0), MakeColour(0x7F, 0x01, 0xFE));
}

TEST(TiffReader, GrayStaysGrayAndMinIsWhiteReadsReversed) {
    ScratchFolder folder;
    TiffRecipe recipe;
    kGray(recipe);
    recipe.width = 2;
    recipe.height = 1;
    recipe.sample = [](std::uint32_t x, std::uint32_t, int) { return x == 0 ? 0u : 200u; };
    const Bitmap blackIsZero = ReadTiffBytes(Written(folder, recipe));
    EXPECT_EQ(blackIsZero.Pixel(0, 0), clBlack);
    EXPECT_EQ(blackIsZero.Pixel(1, 0), MakeColour(200, 200, 200));
    // The stored samples stay the same and just their meaning turns, so 0 becomes white and 200
    // becomes 255 - 200 = 55.
    recipe.photometric = PHOTOMETRIC_MINISWHITE;
    const Bitmap whiteIsZero = ReadTiffBytes(Written(folder, recipe));
    EXPECT_EQ(whiteIsZero.Pixel(0, 0), clWhite);
    EXPECT_EQ(whiteIsZero.Pixel(1, 0), MakeColour(55, 55, 55));
}

TEST(TiffReader, AlphaIsComposedOverWhite) {
    ScratchFolder folder;
    TiffRecipe recipe;
    recipe.width = 3;
    recipe.height = 1;
    recipe.samples = 4;
    // The colour samples are 0 throughout, so the result is the white that shows through, 255 -
    // alpha: 255, 0 and 127. Black is also the same whether or not it was multiplied by alpha
    // beforehand, which lets both kinds of alpha share the expected values.
    recipe.sample = [](std::uint32_t x, std::uint32_t, int s) {
        const std::uint32_t alpha[3] = {0, 255, 128};
        return s == 3 ? alpha[x] : 0u;
    };
    for (std::uint16_t kind : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
        recipe.extraSamples = {kind};
        const Bitmap picture = ReadTiffBytes(Written(folder, recipe));
        EXPECT_EQ(picture.Pixel(0, 0), clWhite) << kind;
        EXPECT_EQ(picture.Pixel(1, 0), clBlack) << kind;
        EXPECT_EQ(picture.Pixel(2, 0), MakeColour(127, 127, 127)) << kind;
    }
}

TEST(TiffReader, OnlyTheFirstPageIsRead) {
    ScratchFolder folder;
    TiffRecipe recipe;
    recipe.pages = 2;
    const Bitmap picture = ReadTiffBytes(Written(folder, recipe));
    EXPECT_EQ(picture.Width(), 37);
    // The default recipe's colour at this pixel; the tests of the byte order and of the looping
    // directory expect the same one.
    EXPECT_EQ(picture.Pixel(1, 1), MakeColour(20, 111, 202));
}

TEST(TiffReader, EightBitColourMapEntriesAreTakenAsTheyAre) {
    ScratchFolder folder;
    TiffRecipe recipe;
    recipe.width = 2;
    recipe.height = 1;
    recipe.samples = 1;
    recipe.bits = 1;
    recipe.photometric = PHOTOMETRIC_PALETTE;
    // Two reds, two greens, two blues. TIFF defines these entries as 16-bit, but here none is
    // above 255, and the reader must then take them as 8-bit values. Keeping their top bytes would
    // make both colours black.
    recipe.colourMap = {10, 200, 20, 210, 30, 220};
    recipe.sample = [](std::uint32_t x, std::uint32_t, int) { return x; };
    const Bitmap picture = ReadTiffBytes(Written(folder, recipe));
    EXPECT_EQ(picture.Pixel(0, 0), MakeColour(10, 20, 30));
    EXPECT_EQ(picture.Pixel(1, 0), MakeColour(200, 210, 220));
}

TEST(TiffReader, ResolutionInPixelsPerMetre) {
    struct Case {
        std::optional<float> x, y;
        std::uint16_t unit;
        std::optional<Resolution> expected;
    };
    // An inch is 0.0254 m, so 300 per inch is about 11811 per metre, and 40 per centimetre is
    // 4000. A missing y takes the value of x. Without a unit, or without both values, no
    // resolution is reported.
    const Case cases[] = {
        {300.0f, 150.0f, RESUNIT_INCH, Resolution{300 / 0.0254, 150 / 0.0254}},
        {40.0f, std::nullopt, RESUNIT_CENTIMETER, Resolution{4000, 4000}},
        {72.0f, 72.0f, RESUNIT_NONE, std::nullopt},
        {std::nullopt, std::nullopt, RESUNIT_INCH, std::nullopt},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.x.value_or(0) << " " << c.y.value_or(0) << " unit " << c.unit);
        TiffRecipe recipe;
        recipe.xResolution = c.x;
        recipe.yResolution = c.y;
        recipe.resolutionUnit = c.unit;
        const Bitmap picture = ReadTiffBytes(Written(folder, recipe));
        // Asserted, not just expected, so that the values below are read from a resolution that
        // exists.
        ASSERT_EQ(picture.FileResolution().has_value(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(picture.FileResolution()->x, c.expected->x, 1e-3);
            EXPECT_NEAR(picture.FileResolution()->y, c.expected->y, 1e-3);
        }
    }
}

TEST(TiffReader, ContentChoosesTheReaderForBothByteOrders) {
    ScratchFolder folder;
    for (bool bigEndian : {false, true}) {
        TiffRecipe recipe;
        recipe.bigEndian = bigEndian;
        // The extension says nothing about the format, so LoadPicture has to know the file by its
        // first bytes: "II" for one order, "MM" for the other.
        const std::string path = folder.File("scan.dat");
        testing::WriteTiff(path, recipe);
        const Bitmap picture = LoadPicture(path);
        EXPECT_EQ(picture.Width(), 37) << bigEndian;
        EXPECT_EQ(picture.Pixel(1, 1), MakeColour(20, 111, 202)) << bigEndian;
    }
}

// --- Hostile files ---------------------------------------------------------------------------

// A small LZW file in one strip, whose directory the library writes after the strip.
Bytes SmallLzwFile(const ScratchFolder& folder) {
    TiffRecipe recipe;
    recipe.compression = COMPRESSION_LZW;
    return Written(folder, recipe);
}

// Keeps the first `size` bytes; size must not exceed the length of the input.
Bytes Cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// Takes the bytes by value, so the good file stays intact for the next case and calls can be
// nested to change two fields. The value goes in with its low byte first, which suits
// little-endian files alone.
Bytes WithLong(Bytes bytes, std::size_t at, std::uint32_t value) {
    testing::PutLe32(bytes, at, value);
    return bytes;
}

// An uncompressed 8-bit gray picture whose every one-row strip points at the same row of bytes:
// a small file that claims a picture far larger than itself.
Bytes SharedStripsFile(std::uint32_t width, std::uint32_t height) {
    Bytes b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // Must equal the number of entry() calls below, since the offsets that follow are worked out
    // from it.
    const std::uint32_t entries = 9;
    // Header, entry count, entries and next-directory pointer take 8 + 2 + 108 + 4 = 122 bytes.
    // For 16 x 4 the offsets start at 122, the byte counts at 138 and the row at 154, which makes
    // a file of 170 bytes. For 4000 x 4000 it is 36122 bytes that claim 16 million.
    const std::uint32_t offsets = 8 + 2 + 12 * entries + 4;
    const std::uint32_t counts = offsets + 4 * height;
    const std::uint32_t data = counts + 4 * height;
    put16(entries);
    // A directory entry of 12 bytes. A SHORT may be written as a 32-bit value here because the low
    // bytes come first, which leaves it at the start of the field, where TIFF wants it.
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                           std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    // TIFF requires the entries in ascending order of tag.
    entry(TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, width);
    entry(TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, height);
    entry(TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1, 8);
    entry(TIFFTAG_COMPRESSION, TIFF_SHORT, 1, COMPRESSION_NONE);
    entry(TIFFTAG_PHOTOMETRIC, TIFF_SHORT, 1, PHOTOMETRIC_MINISBLACK);
    // The value is the place of an array, which holds from two strips up. With a height of 1 the
    // single offset would have to stand in the entry itself, so the height must be at least 2.
    entry(TIFFTAG_STRIPOFFSETS, TIFF_LONG, height, offsets);
    entry(TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1, 1);
    entry(TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 1);
    entry(TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, height, counts);
    // No further directory.
    put32(0);
    for (std::uint32_t i = 0; i < height; ++i) put32(data);
    for (std::uint32_t i = 0; i < height; ++i) put32(width);
    b.resize(b.size() + width, 0x80);
    return b;
}

TEST(TiffHostileFiles, EachDamageGivesItsErrorAtOnce) {
    ScratchFolder folder;
    const Bytes good = SmallLzwFile(folder);
    const testing::TiffDirectory dir = testing::FirstDirectory(good);
    const std::uint32_t stripAt = dir.Entry(TIFFTAG_STRIPOFFSETS).value;
    const std::uint32_t stripBytes = dir.Entry(TIFFTAG_STRIPBYTECOUNTS).value;
    // The cuts below rely on this order: a file cut inside the strip has lost its directory too,
    // which is why that case expects the header error.
    ASSERT_LT(stripAt + stripBytes, dir.offset) << "the strip comes before the directory";

    const std::string header = "TIFF header or first image directory is not valid";
    const std::string pastTheEnd = "TIFF image data lies past the end of the file";
    Bytes randomAfterSignature = {'I', 'I', 42, 0};
    std::uint32_t noise = 99;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        noise = noise * 1103515245u + 12345u;
        randomAfterSignature.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    // A picture in one Deflate strip of zeros, then told it is 16 times larger: its coded bytes
    // cannot inflate to that many.
    Bytes deflateBomb = Written(folder, Recipe([](TiffRecipe& r) {
                                    r.width = 4096;
                                    r.height = 4096;
                                    r.samples = 1;
                                    r.photometric = PHOTOMETRIC_MINISBLACK;
                                    r.compression = COMPRESSION_ADOBE_DEFLATE;
                                    r.sample = [](std::uint32_t, std::uint32_t, int) { return 0u; };
                                }));
    const testing::TiffDirectory bombDir = testing::FirstDirectory(deflateBomb);
    // An entry is tag (2 bytes), type (2) and count (4), so its value starts at byte 8. Rows per
    // strip grows with the height to keep the picture in one strip. 4096 to 16384 is 4 times each
    // way, hence 16 times the pixels.
    for (std::uint16_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP})
        deflateBomb = WithLong(deflateBomb, bombDir.Entry(tag).at + 8, 16384);
    Bytes garbledStrip = good;
    // The directory stays whole, so the file passes the checks of offsets and sizes and the error
    // has to come from decoding.
    std::fill_n(garbledStrip.begin() + stripAt, stripBytes, 0xFF);

    // An empty error means that the file must read as a picture. The cut inside the entries falls
    // after the 2-byte count and five whole entries, halfway through the sixth.
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"only the signature", Cut(good, 4), header},
        {"header without directory", Cut(good, 8), header},
        {"cut inside the strip", Cut(good, stripAt + stripBytes / 2), header},
        {"cut before the directory", Cut(good, dir.offset), header},
        {"cut inside the directory count", Cut(good, dir.offset + 1), header},
        {"cut inside the entries", Cut(good, dir.offset + 2 + 12 * 5 + 6), header},
        {"directory at the header", WithLong(good, 4, 0), header},
        {"directory past the end", WithLong(good, 4, 0xFFFFFF00u), header},
        {"strip past the end", WithLong(good, dir.Entry(TIFFTAG_STRIPOFFSETS).at + 8, 0x7FFFFFF0u),
         pastTheEnd},
        {"strip longer than the file",
         WithLong(good, dir.Entry(TIFFTAG_STRIPBYTECOUNTS).at + 8, 0x10000000u), pastTheEnd},
        {"zero width", WithLong(good, dir.Entry(TIFFTAG_IMAGEWIDTH).at + 8, 0), header},
        {"huge picture",
         WithLong(WithLong(good, dir.Entry(TIFFTAG_IMAGEWIDTH).at + 8, 100000),
                  dir.Entry(TIFFTAG_IMAGELENGTH).at + 8, 100000),
         "Out of memory"},
        {"random bytes after the signature", randomAfterSignature, header},
        {"deflate bomb", deflateBomb, "TIFF image data is too short for its picture"},
        {"strips that share bytes the file holds", SharedStripsFile(16, 4), ""},
        {"strips that share their bytes", SharedStripsFile(4000, 4000),
         "TIFF image data is too short for its picture"},
        {"garbled strip", garbledStrip, "TIFF image data is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        // emscripten's standard error is no descriptor that gtest can catch.
        if (!testing::kWebBuild) ::testing::internal::CaptureStderr();
        // Expected, not asserted: a mismatch must not leave the test while standard error is still
        // captured, and the remaining cases should run as well.
        EXPECT_EQ(ErrorOf(c.bytes), c.error);
        if (!testing::kWebBuild) {
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library stays quiet";
        }
        // The right message is not enough: a reader that first allocates or decodes what a small
        // file claims, and fails afterwards, would show here.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

// Only the first page is read, so a next-directory pointer that loops back is never followed.
TEST(TiffHostileFiles, DirectoryThatLoopsBackOnItselfStillGivesTheFirstPage) {
    ScratchFolder folder;
    const Bytes good = SmallLzwFile(folder);
    const testing::TiffDirectory dir = testing::FirstDirectory(good);
    // Makes the first directory its own successor. The picture must still come out, so this
    // pointer alone is no reason to refuse a file.
    const Bitmap picture = ReadTiffBytes(WithLong(good, dir.nextAt, dir.offset));
    EXPECT_EQ(picture.Pixel(1, 1), MakeColour(20, 111, 202));
}

}  // namespace
}  // namespace wirolit
