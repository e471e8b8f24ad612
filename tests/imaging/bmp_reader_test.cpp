/*
 * Checks ReadBmp on BMP files built in memory. A BmpRecipe describes a file, EncodeBmp turns it
 * into bytes, Cut or Patch32 may damage them, and ReadBytes feeds them to the reader from a
 * seekable or a forward-only stream. The decoded picture is then compared as colours through
 * AllPixels or, for run-length data, as palette indices through Indices. The tests cover storage
 * formats and header kinds, pictures larger than the read buffer, broken files and their
 * exceptions, missing pixel data, unusual offsets and run-length codes.
 */
#include "imaging/bmp_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/bmp_writer.h"

namespace wirolit {
namespace {

using namespace wirolit::testing;
using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<std::uint8_t>>;

// The stream stays open until ReadBmp has returned. With `seekable` false the reader cannot jump
// to an offset and has to read its way there.
Bitmap ReadBytes(const Bytes& bytes, bool seekable = true) {
    FilePtr file = StreamOf(bytes, seekable);
    return ReadBmp(file.get());
}

Bitmap Read(const BmpRecipe& recipe) {
    return ReadBytes(EncodeBmp(recipe));
}

// Works on its own copy, so one encoded file can serve many cuts. A size beyond the end would
// append zero bytes instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Overwrites a 32-bit field of an encoded file, for values that the writer cannot lay out.
Bytes Patch32(Bytes bytes, std::size_t at, std::uint32_t value) {
    // Writes the low byte first, as BMP fields are stored: 5000 is 0x1388 and becomes 88 13 00 00.
    // The four bytes from `at` must lie inside the file.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return bytes;
}

// Goes through Pixel, so pictures in different storage compare by colour, top row first.
std::vector<ColourValue> AllPixels(const Bitmap& b) {
    std::vector<ColourValue> out;
    for (std::int32_t y = 0; y < b.Height(); ++y)
        for (std::int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Pixel(x, y));
    return out;
}

// Palette indices of an Indexed4 or Indexed8 picture, top row first.
Rows Indices(const Bitmap& b) {
    Rows out(b.Height());
    for (std::int32_t y = 0; y < b.Height(); ++y) {
        for (std::int32_t x = 0; x < b.Width(); ++x) {
            const std::uint8_t* row = b.Row(y);
            // An Indexed8 row has one byte a pixel. In Indexed4 two pixels share a byte, the even
            // x in the high half: 0x12 gives index 1, then index 2.
            out[y].push_back(b.Format() == PixelFormat::Indexed8 ? row[x]
                             : (x & 1)                           ? row[x / 2] & 0x0F
                                                                 : row[x / 2] >> 4);
        }
    }
    return out;
}

// Low byte first: 0x7C00 becomes 00 7C. The result has no row padding; PaddedRows adds that later.
Bytes Words16(std::initializer_list<std::uint16_t> words) {
    Bytes out;
    for (std::uint16_t w : words) {
        out.push_back(static_cast<std::uint8_t>(w));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return out;
}

// Low byte first, so 0xAB0000FF is stored as FF 00 00 AB: blue 255, green 0, red 0 and the unused
// byte.
Bytes Words32(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return out;
}

// The added entries are black, so an index past the given colours reads the same as it would with
// the short table.
std::vector<ColourValue> Palette256(std::vector<ColourValue> first) {
    first.resize(256, clBlack);
    return first;
}

constexpr ColourValue kBlue = MakeColour(0, 0, 255);
// Three different bytes, so channels read in the wrong order cannot go unnoticed.
constexpr ColourValue kOdd = MakeColour(0x12, 0x34, 0x56);

// A 3 x 2 picture in each storage the reader keeps. `rows` are the stored bytes of the top row
// and then the bottom row; `expected` the colours, top row first.
struct DepthCase {
    std::string name;
    BmpRecipe recipe;  // without height and pixels
    Rows rows;
    PixelFormat format;
    std::vector<ColourValue> expected;
};

// `add` takes the recipe by value, so `s` can be changed step by step: each case inherits the
// fields set for the ones before it until `s = {}` starts afresh. Moving a case can therefore
// change what it tests.
std::vector<DepthCase> DepthCases() {
    std::vector<DepthCase> cases;
    auto add = [&](std::string name, BmpRecipe recipe, Rows rows, PixelFormat format,
                   std::vector<ColourValue> expected) {
        recipe.width = 3;
        cases.push_back(
            {std::move(name), std::move(recipe), std::move(rows), format, std::move(expected)});
    };
    BmpRecipe s;

    s = {};
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000, giving indices 1, 0, 1, and 0x60
    // gives 0, 1, 1.
    s.bits = 1;
    s.palette = {clWhite, clRed};
    add("1 bit", s, {{0xA0}, {0x60}}, PixelFormat::Indexed1,
        {clRed, clWhite, clRed, clWhite, clRed, clRed});

    s = {};
    s.bits = 4;
    // The table has three colours. The bytes 0x25 0x10 hold indices 2, 5 and 1, and 5 has no
    // entry, so it must read black.
    s.palette = {clRed, clLime, kBlue};
    add("4 bits, an index past the table reads black", s, {{0x01, 0x20}, {0x25, 0x10}},
        PixelFormat::Indexed4, {clRed, clLime, kBlue, kBlue, clBlack, clLime});

    s = {};
    s.bits = 8;
    s.palette = {clRed, clLime, kBlue, kOdd};
    // Index 200 lies far past the four colours of the table and has to read black, under each of
    // the headers that follow.
    const Rows indexRows = {{3, 1, 2}, {2, 200, 0}};
    const std::vector<ColourValue> indexColours = {kOdd, clLime, kBlue, kBlue, clBlack, clRed};
    add("8 bits", s, indexRows, PixelFormat::Indexed8, indexColours);

    // A core header has no field for the number of colours, so the reader can learn of the short
    // table just from where the pixels start.
    s.headerSize = kCoreHeader;
    add("8 bits, core header with a table as long as the pixel offset allows", s, indexRows,
        PixelFormat::Indexed8, indexColours);

    s.headerSize = kV5Header;
    add("8 bits, V5 header", s, indexRows, PixelFormat::Indexed8, indexColours);

    s.headerSize = kOs2Header;
    add("8 bits, 64-byte OS/2 header", s, indexRows, PixelFormat::Indexed8, indexColours);

    s.headerSize = kOs2ShortHeader;
    add("8 bits, 16-byte OS/2 header with a table as long as the pixel offset allows", s, indexRows,
        PixelFormat::Indexed8, indexColours);

    // The table now has 256 entries, and the expected colours stay the same because the filler is
    // black.
    s.palette = Palette256(s.palette);
    add("8 bits, 16-byte OS/2 header with its full table", s, indexRows, PixelFormat::Indexed8,
        indexColours);

    s = {};
    // A 5-bit value moves up by three bits: 31 becomes 248 and 1 becomes 8. 0x0421 has 1 in each
    // channel, and 0x8000 sets just the unused top bit, so it reads black.
    s.bits = 16;
    add("16 bits, 5-5-5 by default, widened to the top of the byte", s,
        {Words16({0x7C00, 0x03E0, 0x001F}), Words16({0x7FFF, 0x0421, 0x8000})}, PixelFormat::Rgb16,
        {MakeColour(248, 0, 0), MakeColour(0, 248, 0), MakeColour(0, 0, 248),
         MakeColour(248, 248, 248), MakeColour(8, 8, 8), clBlack});

    s.compression = kBiBitfields;
    // Green has six bits here and moves up by two: 63 becomes 252 and 1 becomes 4. In 0x0821 each
    // channel is 1, which gives 8, 4, 8.
    s.masks = {0xF800, 0x07E0, 0x001F};
    const Rows rows565 = {Words16({0xF800, 0x07E0, 0x001F}), Words16({0xFFFF, 0x0821, 0x0000})};
    const std::vector<ColourValue> colours565 = {MakeColour(248, 0, 0), MakeColour(0, 252, 0),
                                                 MakeColour(0, 0, 248), MakeColour(248, 252, 248),
                                                 MakeColour(8, 4, 8),   clBlack};
    add("16 bits, 5-6-5 masks after the header", s, rows565, PixelFormat::Rgb16, colours565);

    s.headerSize = kV3Header;
    add("16 bits, 5-6-5 masks inside a V3 header", s, rows565, PixelFormat::Rgb16, colours565);

    s = {};
    // The bytes of a pixel are stored blue, green, red, so 0, 0, 255 is red.
    s.bits = 24;
    add("24 bits", s,
        {{0, 0, 255, 0, 255, 0, 0x56, 0x34, 0x12}, {255, 255, 255, 0, 0, 0, 255, 0, 0}},
        PixelFormat::Rgb24, {clRed, clLime, kOdd, clWhite, clBlack, kBlue});

    s = {};
    s.bits = 32;
    // The top bytes 0xAB, 0x12 and 0xFF differ on purpose; none of them may reach a colour.
    // 0x12345678 reads as red 0x34, green 0x56, blue 0x78.
    const Rows bgrx = {Words32({0xAB0000FF, 0x12345678, 0xFF00FF00}),
                       Words32({0x00FFFFFF, 0xFF000000, 0x00FF0000})};
    const std::vector<ColourValue> bgrxColours = {
        kBlue, MakeColour(0x34, 0x56, 0x78), clLime, clWhite, clBlack, clRed};
    add("32 bits, the unused byte ignored", s, bgrx, PixelFormat::Rgb32, bgrxColours);

    s.headerSize = kV4Header;
    // These masks swap red and blue. While the compression does not ask for bit fields they must
    // have no effect; the next case switches them on with the same pixels.
    s.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};
    add("32 bits, masks of a V4 header ignored without bit fields", s, bgrx, PixelFormat::Rgb32,
        bgrxColours);

    s.compression = kBiBitfields;
    add("32 bits, red in the low byte by the masks of a V4 header", s, bgrx, PixelFormat::Rgb32,
        {clRed, MakeColour(0x78, 0x56, 0x34), clLime, clWhite, clBlack, kBlue});

    s = {};
    s.bits = 32;
    s.headerSize = kV5Header;
    s.compression = kBiBitfields;
    // 0x20080200 holds 512 in each 10-bit channel, and 512 >> 2 is 128. 0xC0000000 sets just the
    // bits of the fourth mask, so it reads black.
    s.masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    add("32 bits, 10-bit channels keep their top 8 bits", s,
        {Words32({0x3FF00000, 0x000FFC00, 0x000003FF}),
         Words32({0x20080200, 0xC0000000, 0x3FFFFFFF})},
        PixelFormat::Rgb32, {clRed, clLime, kBlue, MakeColour(128, 128, 128), clBlack, clWhite});

    s = {};
    s.bits = 32;
    s.compression = kBiAlphaBitfields;
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    add("32 bits, alpha bit fields: four masks after the header", s, bgrx, PixelFormat::Rgb32,
        bgrxColours);

    s.compression = kBiBitfields;
    // Without a green mask 0x12345678 gives 0x34, 0, 0x78, and a pure green pixel turns black.
    s.masks = {0x00FF0000, 0, 0x000000FF};
    add("32 bits, a zero mask gives a channel of 0", s, bgrx, PixelFormat::Rgb32,
        {kBlue, MakeColour(0x34, 0, 0x78), clBlack, MakeColour(255, 0, 255), clBlack, clRed});

    // Red and green both take the low byte and blue the second: 0x12345678 gives 0x78, 0x78, 0x56.
    s.masks = {0x000000FF, 0x000000FF, 0x0000FF00};
    add("32 bits, overlapping masks read the same bits", s, bgrx, PixelFormat::Rgb32,
        {MakeColour(255, 255, 0), MakeColour(0x78, 0x78, 0x56), MakeColour(0, 0, 255), clWhite,
         clBlack, clBlack});

    // Red has bit 31 apart from its run in bits 16 to 23. Just the lower run counts, so 0x80000000
    // reads black and 0x00FF0000 full red.
    s.masks = {0x80FF0000, 0x0000FF00, 0x000000FF};
    add("32 bits, a split mask keeps its lowest run of bits", s,
        {Words32({0xFFFFFFFF, 0x80000000, 0x00FF0000}), Words32({0, 0, 0})}, PixelFormat::Rgb32,
        {clWhite, clBlack, clRed, clBlack, clBlack, clBlack});
    return cases;
}

TEST(ReadBmp, EveryDepthAndHeaderInBothRowOrders) {
    for (const DepthCase& c : DepthCases()) {
        for (bool topDown : {false, true}) {
            if (topDown && c.recipe.headerSize == kCoreHeader) continue;  // its sizes are unsigned
            for (bool seekable : {true, false}) {
                SCOPED_TRACE(c.name + (topDown ? ", top-down" : ", bottom-up") +
                             (seekable ? "" : ", forward-only stream"));
                BmpRecipe recipe = c.recipe;
                // A negative height marks a file whose top row comes first. The picture's own
                // height must still be 2.
                recipe.height = topDown ? -2 : 2;
                // The case lists its top row first, so a bottom-up file needs the two rows
                // swapped. The expected colours are then the same for both orders.
                recipe.pixels = PaddedRows(topDown ? c.rows : Rows{c.rows[1], c.rows[0]});
                const Bitmap b = ReadBytes(EncodeBmp(recipe), seekable);
                ASSERT_EQ(b.Width(), 3);
                ASSERT_EQ(b.Height(), 2);
                EXPECT_EQ(b.Format(), c.format);
                EXPECT_EQ(AllPixels(b), c.expected);
            }
        }
    }
}

// Each channel depends on x and y in its own way, so swapped axes, rows or channels show: (1, 0)
// gives 7, 1, 1 and (0, 1) gives 1, 3, 1.
ColourValue Pattern(std::int64_t x, std::int64_t y) {
    return MakeColour((x * 7 + y) & 0xFF, (x + y * 3) & 0xFF, (x ^ y) & 0xFF);
}

BmpRecipe PatternPicture(std::int32_t width, std::int32_t height) {
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    const std::int32_t rows = height < 0 ? -height : height;
    // Rows are padded to a multiple of four bytes: 701 pixels take 2103 bytes and a stride of
    // 2104.
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
    recipe.pixels.assign(stride * rows, 0);
    for (std::int32_t fileRow = 0; fileRow < rows; ++fileRow) {
        // Maps a stored row to its picture row. In a bottom-up file of three rows the first stored
        // row is y = 2.
        const std::int32_t y = height < 0 ? fileRow : rows - 1 - fileRow;
        std::uint8_t* p = recipe.pixels.data() + stride * fileRow;
        for (std::int32_t x = 0; x < width; ++x) {
            const ColourValue c = Pattern(x, y);
            p[3 * x] = static_cast<std::uint8_t>(BlueOf(c));
            p[3 * x + 1] = static_cast<std::uint8_t>(GreenOf(c));
            p[3 * x + 2] = static_cast<std::uint8_t>(RedOf(c));
        }
    }
    return recipe;
}

// Pictures larger than the reader's copy buffer, in many rows and in rows longer than it.
TEST(ReadBmp, LargePicturesReadWholeInBothRowOrders) {
    // A row of 701 pixels takes 2104 bytes and the whole picture about 1.27 million; one row of
    // 400001 pixels takes 1200004 bytes.
    for (auto [width, height] :
         {std::pair{701, 603}, std::pair{701, -603}, std::pair{400001, 3}, std::pair{400001, -3}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const Bitmap b = Read(PatternPicture(width, height));
        ASSERT_EQ(b.Width(), width);
        ASSERT_EQ(b.Height(), height < 0 ? -height : height);
        // Gathers the comparison in one flag and stops at the first difference, so a fault gives
        // one failure instead of up to a million.
        bool same = true;
        for (std::int32_t y = 0; y < b.Height() && same; ++y)
            for (std::int32_t x = 0; x < b.Width() && same; ++x)
                same = b.Pixel(x, y) == Pattern(x, y);
        EXPECT_TRUE(same);
    }
}

// A cut inside a row of a later buffer load: the rows before it whole, the rest zero.
TEST(ReadBmp, LargePictureCutShortKeepsWhatWasRead) {
    BmpRecipe s = PatternPicture(701, 603);
    const std::size_t stride = 2104;
    const std::size_t storedRows = 550;  // past the first buffer load
    // Of the 1000 extra bytes 999 make 333 whole pixels. The last byte is the blue of pixel 333 in
    // stored row 550, which is y = 52.
    s.pixels.resize(stride * storedRows + 1000);
    const Bitmap b = Read(s);
    std::int64_t wrong = 0;
    for (std::int32_t y = 0; y < 603; ++y) {
        const std::size_t fileRow = static_cast<std::size_t>(602 - y);
        for (std::int32_t x = 0; x < 701; ++x) {
            const std::size_t at = stride * fileRow + 3 * static_cast<std::size_t>(x);
            // Three outcomes: a pixel stored whole, a pixel of which just the blue byte is there,
            // and a pixel past the end. The cut leaves one byte of its pixel, so there is no case
            // with blue and green.
            const ColourValue expected = at + 3 <= s.pixels.size() ? Pattern(x, y)
                                         : at < s.pixels.size()
                                             ? MakeColour(0, 0, BlueOf(Pattern(x, y)))
                                             : clBlack;
            // Counts the mismatches and checks the sum once, after the loops.
            wrong += b.Pixel(x, y) != expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

enum class Fails { InvalidGraphic, ReadError, OutOfMemory };

struct ErrorCase {
    std::string name;
    Bytes bytes;
    Fails fails;
};

// A 2 x 2 file whose offsets the tests rely on: the headers end at 54, the table of two colours at
// 62, and two padded rows bring it to 70 bytes. The bottom row is stored first, so the picture
// reads lime, red, then red, lime.
BmpRecipe Small8() {
    BmpRecipe s;
    s.width = 2;
    s.height = 2;
    s.bits = 8;
    s.palette = {clRed, clLime};
    s.pixels = PaddedRows({{0, 1}, {1, 0}});
    return s;
}

// The three masks follow the 40-byte header and fill bytes 54 to 65; 16 bytes of pixels come after
// them.
BmpRecipe Small32Fields() {
    BmpRecipe s;
    s.width = 2;
    s.height = 2;
    s.bits = 32;
    s.compression = kBiBitfields;
    s.masks = {0xFF0000, 0xFF00, 0xFF};
    s.pixels.assign(16, 0x80);
    return s;
}

std::vector<ErrorCase> ErrorCases() {
    std::vector<ErrorCase> cases;
    auto add = [&](std::string name, Bytes bytes, Fails fails) {
        cases.push_back({std::move(name), std::move(bytes), fails});
    };
    // Each change is applied to a fresh Small8, so one case's damage cannot carry over into the
    // next.
    auto with = [](auto change) {
        BmpRecipe s = Small8();
        change(s);
        return EncodeBmp(s);
    };
    const Bytes small8 = EncodeBmp(Small8());
    const BmpLayout layout8 = LayoutOf(Small8());

    add("not BM", with([](BmpRecipe& s) {
            s.magic[0] = 'M';
            s.magic[1] = 'B';
        }),
        Fails::InvalidGraphic);
    add("planes 0", with([](BmpRecipe& s) { s.planes = 0; }), Fails::InvalidGraphic);
    add("planes 2", with([](BmpRecipe& s) { s.planes = 2; }), Fails::InvalidGraphic);
    // A core header keeps its plane count at another offset than the longer headers, so it gets a
    // case of its own.
    add("planes 2 in a core header", with([](BmpRecipe& s) {
            s.headerSize = kCoreHeader;
            s.planes = 2;
        }),
        Fails::InvalidGraphic);

    // The file header is 14 bytes long. Size 0 is left out because an empty file gives an empty
    // picture, not an error.
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{13}})
        add("ends inside the file header at " + std::to_string(size), Cut(small8, size),
            Fails::ReadError);
    // Being too short wins over the wrong letters: the header has to be read whole before its
    // contents are judged.
    add("ends inside the file header, not BM either",
        Cut(with([](BmpRecipe& s) { s.magic[0] = 'X'; }), 9), Fails::ReadError);
    // 14 ends right after the file header, 16 inside the header's size field, and 53 one byte
    // before the 40-byte header is complete.
    for (std::size_t size : {std::size_t{14}, std::size_t{16}, std::size_t{30}, std::size_t{53}})
        add("ends inside the info header at " + std::to_string(size), Cut(small8, size),
            Fails::ReadError);
    add("ends inside a core header",
        Cut(with([](BmpRecipe& s) { s.headerSize = kCoreHeader; }), 20), Fails::ReadError);
    add("ends inside a V5 header", Cut(with([](BmpRecipe& s) { s.headerSize = kV5Header; }), 100),
        Fails::ReadError);
    // The claimed header runs far past the file. Adding to such a size in 32 bits would wrap to a
    // small number and hide that.
    add("header size 2^32 - 1",
        Patch32(with([](BmpRecipe& s) { s.headerSize = kV5Header; }), 14, 0xFFFFFFFFu),
        Fails::ReadError);
    // The cuts fall before the first entry, inside the second, and one byte short of the whole
    // table.
    for (std::size_t size : {layout8.colourTable, layout8.colourTable + 5, layout8.pixels - 1})
        add("ends inside the colour table at " + std::to_string(size), Cut(small8, size),
            Fails::ReadError);
    const Bytes fields = EncodeBmp(Small32Fields());
    for (std::size_t size : {std::size_t{54}, std::size_t{60}, std::size_t{65}})
        add("ends inside the bit-field masks at " + std::to_string(size), Cut(fields, size),
            Fails::ReadError);
    {
        // The fourth mask fills bytes 66 to 69, so a file of 68 bytes has the three colour masks
        // but half of this one.
        BmpRecipe s = Small32Fields();
        s.compression = kBiAlphaBitfields;
        s.masks.push_back(0xFF000000);
        add("ends inside the alpha mask", Cut(EncodeBmp(s), 68), Fails::ReadError);
    }

    // 12 and 16 are valid header sizes, and 11, 13 and 15 are their direct neighbours.
    for (std::uint32_t size : {0u, 4u, 11u, 13u, 15u})
        add("header size " + std::to_string(size), Patch32(small8, 14, size),
            Fails::InvalidGraphic);
    for (std::uint16_t bits : {0, 2, 3, 7, 15, 48, 64, 30000})
        add("bit count " + std::to_string(bits), with([&](BmpRecipe& s) { s.bits = bits; }),
            Fails::InvalidGraphic);
    for (std::uint32_t compression : {4u, 5u, 7u, 0xFFFFFFFFu})
        add("compression " + std::to_string(compression),
            with([&](BmpRecipe& s) { s.compression = compression; }), Fails::InvalidGraphic);
    // Each run-length code belongs to one bit count, 8 or 4, and bit fields to 16 or 32; these
    // cases pair them wrongly.
    add("RLE4 on 8 bits", with([](BmpRecipe& s) { s.compression = kBiRle4; }),
        Fails::InvalidGraphic);
    add("RLE8 on 4 bits", with([](BmpRecipe& s) {
            s.compression = kBiRle8;
            s.bits = 4;
        }),
        Fails::InvalidGraphic);
    add("bit fields on 8 bits", with([](BmpRecipe& s) { s.compression = kBiBitfields; }),
        Fails::InvalidGraphic);
    add("bit fields on 24 bits", with([](BmpRecipe& s) {
            s.compression = kBiBitfields;
            s.bits = 24;
        }),
        Fails::InvalidGraphic);
    {
        // Compression 3 of an OS/2 header is its Huffman coding, not bit fields.
        BmpRecipe s = Small32Fields();
        s.headerSize = kOs2Header;
        add("compression 3 in an OS/2 header", EncodeBmp(s), Fails::InvalidGraphic);
    }

    add("width 0", with([](BmpRecipe& s) { s.width = 0; }), Fails::InvalidGraphic);
    add("width -2", with([](BmpRecipe& s) { s.width = -2; }), Fails::InvalidGraphic);
    // The smallest 32-bit number has no positive counterpart, so a check that negates it first
    // would overflow.
    add("width -2^31",
        with([](BmpRecipe& s) { s.width = std::numeric_limits<std::int32_t>::min(); }),
        Fails::InvalidGraphic);
    add("core width 0", with([](BmpRecipe& s) {
            s.headerSize = kCoreHeader;
            s.width = 0;
        }),
        Fails::InvalidGraphic);
    add("height 0", with([](BmpRecipe& s) { s.height = 0; }), Fails::InvalidGraphic);
    // A negative height normally means top-down, but this one cannot be turned into a row count in
    // 32 bits.
    add("height -2^31",
        with([](BmpRecipe& s) { s.height = std::numeric_limits<std::int32_t>::min(); }),
        Fails::InvalidGraphic);

    // 300 entries need 1200 bytes, but the 256 stored ones and the pixels together give just 1032.
    add("colour count past the file", with([](BmpRecipe& s) {
            s.palette = Palette256(s.palette);
            s.coloursUsed = 300;
        }),
        Fails::ReadError);
    // In 32 bits 4 x (2^31 + 1) wraps to 4, which would pass for a table of one colour.
    add("colour count 2^31 + 1", with([](BmpRecipe& s) {
            s.palette = Palette256(s.palette);
            s.coloursUsed = 0x80000001u;
        }),
        Fails::ReadError);
    // A 24-bit picture does not use a table, but the reader must still get past it, and the
    // claimed 2^32 - 1 entries run beyond the file.
    add("colour count 2^32 - 1 in a 24-bit file", with([](BmpRecipe& s) {
            s.bits = 24;
            s.palette.clear();
            s.coloursUsed = 0xFFFFFFFFu;
        }),
        Fails::ReadError);

    // Writes six pixel bytes whatever the declared size. Were the size accepted, the missing data
    // would be no error, so the refusal has to come from the size alone.
    auto big = [](std::int32_t width, std::int32_t height, std::uint16_t bits) {
        BmpRecipe s;
        s.width = width;
        s.height = height;
        s.bits = bits;
        s.pixels.assign(6, 0xFF);
        return EncodeBmp(s);
    };
    add("65535 x 65535 in 60 bytes", big(65535, 65535, 24), Fails::OutOfMemory);
    add("65536 x 65536, whose pixel count wraps to 0 in 32 bits", big(65536, 65536, 32),
        Fails::OutOfMemory);
    add("65536 x -65536 top-down", big(65536, -65536, 16), Fails::OutOfMemory);
    // The pixel count is close to 2^62, and times 24 bits it no longer fits into 64 bits, so the
    // limit must be tested before the size in bits is worked out.
    add("(2^31 - 1) x (2^31 - 1)",
        big(std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), 24),
        Fails::OutOfMemory);
    add("one pixel past the limit", big(16385, 16384, 24), Fails::OutOfMemory);
    return cases;
}

TEST(ReadBmp, RefusesBrokenAndHostileFiles) {
    for (const ErrorCase& c : ErrorCases()) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(c.name + (seekable ? "" : ", forward-only stream"));
            try {
                ReadBytes(c.bytes, seekable);
                // Reached when nothing was thrown. It records a failure and the loop goes on with
                // the next case.
                ADD_FAILURE() << "no error";
            } catch (const EInvalidGraphic& e) {
                EXPECT_EQ(c.fails, Fails::InvalidGraphic);
                EXPECT_STREQ(e.what(), "Bitmap image is not valid");
            } catch (const EReadError& e) {
                EXPECT_EQ(c.fails, Fails::ReadError);
                EXPECT_STREQ(e.what(), "Stream read error");
            } catch (const EOutOfMemory&) {
                // The message is not compared here, unlike for the other two exceptions.
                EXPECT_EQ(c.fails, Fails::OutOfMemory);
            }
        }
    }
}

// The declared picture would need about 12.9 GB. The time limit shows that it is refused from the
// header, before memory of that size is reserved and filled.
TEST(ReadBmp, RefusesAHugeDeclaredPictureAtOnce) {
    BmpRecipe s;
    s.width = 65535;
    s.height = 65535;
    s.pixels.assign(6, 0);
    const Bytes bytes = EncodeBmp(s);
    ASSERT_EQ(bytes.size(), 60u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(ReadBytes(bytes), EOutOfMemory);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(ReadBmp, GivesTheResolutionOnlyWhenBothFieldsArePositive) {
    struct Case {
        std::int32_t x, y;
        bool stated;
    };
    // One positive field is not enough: 2835 with 0, or 100 with -5, must leave the resolution
    // unset. The fourth-to-last pair has different values, so x and y cannot be swapped unnoticed.
    for (const Case c : {Case{2835, 2835, true}, Case{1000, 3937, true}, Case{0, 0, false},
                         Case{2835, 0, false}, Case{-5, 100, false}}) {
        BmpRecipe recipe;
        recipe.pixels = PaddedRows({{0, 0, 0}});
        recipe.xPixelsPerMetre = c.x;
        recipe.yPixelsPerMetre = c.y;
        const std::optional<Resolution> got = Read(recipe).FileResolution();
        ASSERT_EQ(got.has_value(), c.stated) << c.x << " " << c.y;
        if (!got) continue;
        EXPECT_EQ(got->x, c.x);
        EXPECT_EQ(got->y, c.y);
    }
    // A core header has no resolution fields at all, so nothing may be reported.
    BmpRecipe core;
    core.headerSize = kCoreHeader;
    core.pixels = PaddedRows({{0, 0, 0}});
    EXPECT_FALSE(Read(core).FileResolution().has_value());
}

// Zero bytes are accepted, while a file of a single byte is a read error.
TEST(ReadBmp, EmptyFileIsAnEmptyPicture) {
    const Bitmap b = ReadBytes({});
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
}

// Whatever pixel data the file lacks stays zero bytes: palette index 0, black otherwise.
TEST(ReadBmp, MissingPixelDataStaysIndexZero) {
    BmpRecipe s;
    s.width = 3;
    s.height = 2;
    s.bits = 8;
    s.palette = {clWhite, clRed, clLime};
    // The fourth byte is row padding. The bottom row reads 1, 2, 1 and the top row starts with 2;
    // its other two pixels get index 0, which is white here, not black.
    s.pixels = {1, 2, 1, 0, 2};  // the bottom row and one pixel of the top row
    EXPECT_EQ(AllPixels(Read(s)),
              (std::vector<ColourValue>{clLime, clWhite, clWhite, clRed, clLime, clRed}));

    s.pixels = PaddedRows({{1, 2, 1}, {2, 1, 2}});
    // The pixel offset field is at byte 10. At 5000 there is nothing to read, and both kinds of
    // stream must treat that as missing pixels, not as an error.
    for (bool seekable : {true, false}) {
        const Bitmap past = ReadBytes(Patch32(EncodeBmp(s), 10, 5000), seekable);
        EXPECT_EQ(AllPixels(past), std::vector<ColourValue>(6, clWhite)) << "offset past the end";
    }

    // A 24-bit picture cut inside the third pixel of its second stored row.
    BmpRecipe rgb = PatternPicture(4, 3);
    // A row takes 12 bytes, so 20 bytes hold row y = 2 and eight bytes of y = 1: two whole pixels,
    // then the blue and green of the third, whose red stays 0.
    rgb.pixels.resize(20);
    const Bitmap b = Read(rgb);
    EXPECT_EQ(b.Pixel(3, 2), Pattern(3, 2));
    EXPECT_EQ(b.Pixel(1, 1), Pattern(1, 1));
    EXPECT_EQ(b.Pixel(2, 1), MakeColour(0, GreenOf(Pattern(2, 1)), BlueOf(Pattern(2, 1))));
    EXPECT_EQ(b.Pixel(3, 1), clBlack);
    EXPECT_EQ(b.Pixel(0, 0), clBlack);
}

TEST(ReadBmp, PixelOffsetInsideTheHeadersMeansPixelsFollowTheTable) {
    // Headers and table end at 62, so none of these offsets can be true; 60 even points into the
    // table. The pixels are then taken from 62.
    for (std::uint32_t offset : {0u, 10u, 54u, 60u}) {
        SCOPED_TRACE(offset);
        BmpRecipe s = Small8();
        s.pixelOffset = offset;
        EXPECT_EQ(AllPixels(Read(s)), (std::vector<ColourValue>{clLime, clRed, clRed, clLime}));
    }
}

TEST(ReadBmp, SkipsWhatLiesBetweenTheTableAndThePixels) {
    const std::vector<ColourValue> expected{clLime, clRed, clRed, clLime};
    {
        BmpRecipe s = Small8();
        s.pixelOffset = 62 + 100;  // a gap after the table
        EXPECT_EQ(AllPixels(Read(s)), expected);
    }
    {
        BmpRecipe s = Small8();
        // The 44 surplus entries take 176 bytes, which must be skipped and not read as pixels.
        s.palette.resize(300, clWhite);  // more entries than 8 bits can use
        EXPECT_EQ(AllPixels(Read(s)), expected);
    }
    {
        BmpRecipe s = Small8();
        // The reader uses the fields it knows and must skip the rest of the header to find the
        // table.
        s.headerSize = 140;  // a header longer than any known kind
        EXPECT_EQ(AllPixels(Read(s)), expected);
    }
    {
        BmpRecipe s = PatternPicture(2, 2);
        // The table puts 12 bytes before the pixels; ignoring its colours must not mean reading
        // them as pixels.
        s.palette = {clWhite, clWhite, clWhite};  // a table in a 24-bit file is not used
        EXPECT_EQ(AllPixels(Read(s)), (std::vector<ColourValue>{Pattern(0, 0), Pattern(1, 0),
                                                                Pattern(0, 1), Pattern(1, 1)}));
    }
}

TEST(ReadBmp, LongRowsWhoseBitCountOverflows32Bits) {
    // 178956971 x 24 bits is more than 2^32 bits in one row, yet under the pixel limit.
    const std::int32_t width = 178956971;
    BmpRecipe s;
    s.width = width;
    s.height = 1;
    s.pixels = {1, 2, 3, 4, 5, 6};
    const Bitmap b = Read(s);
    ASSERT_EQ(b.Width(), width);
    // The row has 2^32 + 8 bits, which would wrap to 8 in 32 bits and give a stride of 4. In full
    // it is 536870913 bytes, rounded up to 536870916.
    EXPECT_EQ(b.Stride(), 536870916u);
    EXPECT_EQ(b.Pixel(0, 0), MakeColour(3, 2, 1));
    EXPECT_EQ(b.Pixel(1, 0), MakeColour(6, 5, 4));
    // Touches the far end of the row, which shows that the whole row is there and zero.
    EXPECT_EQ(b.Pixel(width - 1, 0), clBlack);
}

struct RleCase {
    std::string name;
    Bytes stream;
    Rows indices;  // top row first
};

// A negative height makes the file top-down; the expected rows are listed top first either way.
void ExpectRle(std::uint32_t compression, std::int32_t width, std::int32_t height,
               const std::vector<RleCase>& cases) {
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpRecipe s;
        s.width = width;
        s.height = height;
        s.bits = compression == kBiRle8 ? 8 : 4;
        s.compression = compression;
        // All colours are the same, since the comparison uses indices and never looks at the
        // palette.
        s.palette.assign(16, clWhite);
        s.pixels = c.stream;
        const Bitmap b = Read(s);
        EXPECT_EQ(b.Format(),
                  compression == kBiRle8 ? PixelFormat::Indexed8 : PixelFormat::Indexed4);
        EXPECT_EQ(Indices(b), c.indices);
    }
}

// Unwritten pixels, including those that deltas skip and those after a stream that stops early,
// read palette index 0. Nothing is ever written outside the picture.
TEST(ReadBmp, RunLengthCodes8) {
    // A pair (n, v) with n above 0 repeats v n times. After a 0, 0 ends the line, 1 ends the
    // picture, 2 moves by the next two bytes, right and up, and 3 or more copies that many literal
    // bytes, padded to an even count. In the delta case, 1 1 writes x = 0, then 0 2 2 1 moves from
    // x = 1 to x = 3 one row up, where 1 2 writes index 2. Rows fill from the bottom, so the first
    // line of codes is the last row listed.
    ExpectRle(kBiRle8, 4, 3,
              {
                  {"runs, a literal, line ends and the end mark",
                   {2, 1, 2, 2, 0, 0, 0, 3, 3, 1, 2, 0, 1, 3, 0, 0, 4, 2, 0, 1},
                   {{2, 2, 2, 2}, {3, 1, 2, 3}, {1, 1, 2, 2}}},
                  {"a run past the row end is clipped, not wrapped",
                   {6, 1, 0, 0, 6, 2, 0, 0, 1, 3, 0, 1},
                   {{3, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}}},
                  {"a literal past the row end is clipped",
                   {0, 0, 0, 5, 1, 2, 3, 1, 2, 0, 0, 0, 1, 3, 0, 1},
                   {{3, 0, 0, 0}, {1, 2, 3, 1}, {0, 0, 0, 0}}},
                  {"a delta skips pixels",
                   {1, 1, 0, 2, 2, 1, 1, 2, 0, 1},
                   {{0, 0, 0, 0}, {0, 0, 0, 2}, {1, 0, 0, 0}}},
                  {"a delta past the last row ends the picture",
                   {1, 1, 0, 2, 0, 5, 1, 3, 0, 0, 1, 3, 0, 1},
                   {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}},
                  {"a delta past the row end drops pixels until the line ends",
                   {0, 2, 10, 0, 1, 3, 0, 0, 1, 2, 0, 1},
                   {{0, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}}},
                  {"line ends past the last row",
                   {0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 0, 1},
                   {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
                  {"a stream without its end mark",
                   {4, 1, 0, 0, 2, 2},
                   {{0, 0, 0, 0}, {2, 2, 0, 0}, {1, 1, 1, 1}}},
                  {"a stream cut inside a literal",
                   {0, 4, 1, 2},
                   {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 0, 0}}},
                  {"a stream cut inside a delta",
                   {1, 1, 0, 2, 1},
                   {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}}},
              });
    // With a negative height the same codes fill the picture from the top row down.
    ExpectRle(
        kBiRle8, 4, -3,
        {
            {"top-down rows", {4, 1, 0, 0, 2, 2, 0, 1}, {{1, 1, 1, 1}, {2, 2, 0, 0}, {0, 0, 0, 0}}},
        });
}

TEST(ReadBmp, RunLengthCodes4) {
    // Counts are in pixels, not bytes. The run 5, 0x12 gives 1, 2, 1, 2, 1. A literal of 5 pixels
    // takes three bytes and one of padding, and its last half byte is unused; a literal of 3 takes
    // two bytes and needs no padding.
    ExpectRle(kBiRle4, 5, 2,
              {
                  {"4-bit runs alternate the two nibbles",
                   {5, 0x12, 0, 0, 3, 0x30, 0, 1},
                   {{3, 0, 3, 0, 0}, {1, 2, 1, 2, 1}}},
                  {"a 4-bit literal of three bytes is padded to four",
                   {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 2, 0x11, 0, 1},
                   {{1, 1, 0, 0, 0}, {1, 2, 3, 4, 5}}},
                  {"a 4-bit literal of two bytes has no padding",
                   {0, 3, 0x12, 0x30, 2, 0x44, 0, 1},
                   {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 4}}},
                  {"a 4-bit run past the row end is clipped",
                   {7, 0x21, 0, 0, 1, 0x30, 0, 1},
                   {{3, 0, 0, 0, 0}, {2, 1, 2, 1, 2}}},
              });
}

}  // namespace
}  // namespace wirolit
