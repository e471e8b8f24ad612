/*
 * Checks that picture sizes are found in HEVC parameter sets and HEIF files, and that ReadHeif
 * refuses sizes too large to hold. BitWriter and SequenceParameterSet make parameter sets from
 * scratch, while the box helpers and GridFile assemble whole files around one tile that external
 * programs encode once for the suite. The file tests change one part of a GridFile, build it, and
 * pass the bytes to SizesOf for the sizes found or to ErrorOf for the reader's answer. A
 * GridFile's fields have to be set before Build, which works out the tile's offset from the
 * finished metadata.
 */
#include "imaging/heif_decoded_sizes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "imaging/heif_reader.h"
#include "platform/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/platform_traits.h"

namespace wirolit {
namespace {

using testing::Bytes;

}  // namespace

// GoogleTest finds this by argument-dependent lookup, which does not look into an unnamed
// namespace; that is why the unnamed one is closed before it and opened again after it.
void PrintTo(const PictureSize& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

namespace {

// --- Sequence parameter sets -----------------------------------------------------------------

class BitWriter {
  public:
    // Writes the highest bit first. A count above 64 is allowed and puts zeros in front, as the
    // 96-bit runs below need; the test on i avoids a shift past the width of the value.
    void Bits(std::uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) Bit(i < 64 && (value >> i & 1) != 0);
    }
    // Exponential Golomb code: value + 1 in binary, with one zero in front for each bit after its
    // first. For 3 that is 4 = 100, written as 00100; for 0 it is the single bit 1.
    void Golomb(std::uint64_t value) {
        int length = 0;
        while ((value + 1) >> (length + 1) != 0) ++length;
        Bits(0, length);
        Bits(value + 1, length + 1);
    }
    // Stop bit and alignment, then emulation prevention as an encoder adds it.
    Bytes Nal(std::uint8_t type) {
        Bit(true);
        while (bits_ % 8 != 0) Bit(false);
        // The two header bytes, the type sitting above the lowest bit of the first: type 33 gives
        // 0x42, 0x01. They are written outside the loop, so the count of zeros starts with the
        // payload.
        Bytes nal = {static_cast<std::uint8_t>(type << 1), 1};
        int zeros = 0;
        for (const std::uint8_t byte : payload_) {
            // After two zeros a byte of 0 to 3 would read as a start code or as an escape, so a 3
            // goes in between and the count starts again. Five zero bytes become 0 0 3 0 0 3 0.
            if (zeros >= 2 && byte <= 3) {
                nal.push_back(3);
                zeros = 0;
            }
            nal.push_back(byte);
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return nal;
    }

  private:
    // Opens a new zero byte at every eighth bit and then sets only the ones, from the top down:
    // bit number 10 is 0x20 of the second byte.
    void Bit(bool bit) {
        if (bits_ % 8 == 0) payload_.push_back(0);
        if (bit) payload_.back() |= static_cast<std::uint8_t>(0x80 >> bits_ % 8);
        ++bits_;
    }
    Bytes payload_;
    std::size_t bits_ = 0;
};

// A sequence parameter set whose profile, tier and level fields are all zero (so that the
// payload is full of zero runs), with `subLayers` sub-layers that each repeat the profile and
// the level.
Bytes SequenceParameterSet(int subLayers, int chromaFormat, std::uint64_t width,
                           std::uint64_t height) {
    BitWriter out;
    out.Bits(0, 4);
    out.Bits(static_cast<std::uint64_t>(subLayers), 3);
    out.Bits(1, 1);
    out.Bits(0, 96);
    // The value 3 sets both flags of a sub-layer, profile present and level present, so 96 bits
    // for each must follow below.
    for (int i = 0; i < subLayers; ++i) out.Bits(3, 2);
    // Flags and padding together fill 16 bits once there is a sub-layer: two sub-layers take 4
    // bits and 12 of padding. Without sub-layers neither is written.
    if (subLayers > 0) out.Bits(0, 2 * (8 - subLayers));
    for (int i = 0; i < subLayers; ++i) out.Bits(0, 96);
    out.Golomb(0);
    out.Golomb(static_cast<std::uint64_t>(chromaFormat));
    // This flag exists only for chroma format 3; written for another format, it would shift the
    // width and height that follow.
    if (chromaFormat == 3) out.Bits(0, 1);
    out.Golomb(width);
    out.Golomb(height);
    out.Bits(0, 1);  // no conformance window
    out.Golomb(0);
    out.Golomb(0);
    return out.Nal(33);
}

TEST(HeifDecodedSizes, SequenceParameterSetStatesItsPictureSize) {
    // The sub-layer counts run from none to 7, which moves the size fields to different bit
    // positions. The last width, 0xFFFFFFFE, takes a code of 63 bits.
    const struct {
        int subLayers, chromaFormat;
        std::uint64_t width, height;
    } cases[] = {
        {0, 1, 64, 48},
        {0, 3, 4032, 3024},
        {1, 1, 17, 9},
        {2, 0, 1, 1},
        {6, 2, 512, 65536},
        {7, 1, 100000, 3},
        {0, 1, 0xFFFFFFFE, 200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subLayers);
        const Bytes nal = SequenceParameterSet(c.subLayers, c.chromaFormat, c.width, c.height);
        const Bytes prevention = {0, 0, 3};
        // Makes sure that the set really holds an escape; without one the case would not show that
        // escapes are removed before the size is read.
        ASSERT_NE(std::search(nal.begin(), nal.end(), prevention.begin(), prevention.end()),
                  nal.end());
        EXPECT_EQ(SequenceParameterSetSize(nal), (PictureSize{c.width, c.height}));
    }

    const Bytes good = SequenceParameterSet(1, 1, 640, 480);
    Bytes picture = good;
    picture[0] = 1 << 1;  // a coded slice, not a parameter set
    EXPECT_FALSE(SequenceParameterSetSize(picture));
    // A set cut short may give no size or the right one, but not a number made from half of its
    // bits.
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        const auto size = SequenceParameterSetSize(std::span(good).first(cut));
        EXPECT_TRUE(!size || *size == (PictureSize{640, 480})) << cut;
    }
    // Half the bytes end within the profile and level fields, before the size begins, so there is
    // nothing to find.
    EXPECT_FALSE(SequenceParameterSetSize(std::span(good).first(good.size() / 2)));
}

// --- Files -----------------------------------------------------------------------------------

void Be(Bytes& out, std::uint64_t value, int bytes) {
    // Highest byte first. Bytes beyond the eighth are zeros, which lets a call such as Be(hdlr, 0,
    // 13) write a long zero fill without an oversized shift.
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(i < 8 ? static_cast<std::uint8_t>(value >> 8 * i) : std::uint8_t{0});
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// The size counts the 8 bytes of size and type as well, so a body of 4 bytes gives 12. The type
// must have at least four characters.
Bytes BoxOf(const char* type, const Bytes& body) {
    Bytes box;
    Be(box, body.size() + 8, 4);
    box.insert(box.end(), type, type + 4);
    Append(box, body);
    return box;
}

// The version takes the top byte and the flags the lower three: version 2 without flags is 02 00
// 00 00.
Bytes FullBoxOf(const char* type, std::uint32_t version, std::uint32_t flags, const Bytes& body) {
    Bytes full;
    Be(full, version << 24 | flags, 4);
    Append(full, body);
    return BoxOf(type, full);
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// The body of the box of `type` that starts at or after `from`, found by its type's bytes.
Bytes BodyOf(const Bytes& file, const std::string& type) {
    // The bytes of the type are matched wherever they first occur, without walking the boxes. The
    // size stands 4 bytes before the type, and the body starts 8 bytes after the size does.
    const auto found = std::search(file.begin(), file.end(), type.begin(), type.end());
    if (found == file.end()) throw std::runtime_error("no " + type);
    const auto at = static_cast<std::size_t>(found - file.begin()) - 4;
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                 file.begin() + static_cast<std::ptrdiff_t>(at + Be32(file, at)));
}

// The configuration box's body with its parameter sets replaced by `nals`.
Bytes ConfigurationWith(const Bytes& configuration, const std::vector<Bytes>& nals) {
    // The first 22 bytes are kept as they are, and the next one counts the arrays. Each parameter
    // set gets an array of its own: type, a count of 1, then length and bytes.
    Bytes body(configuration.begin(), configuration.begin() + 22);
    body.push_back(static_cast<std::uint8_t>(nals.size()));
    for (const Bytes& nal : nals) {
        body.push_back(nal[0] >> 1);
        Be(body, 1, 2);
        Be(body, nal.size(), 2);
        Append(body, nal);
    }
    return body;
}

// One coded HEVC picture: its configuration box's body and its coded data.
struct CodedPicture {
    Bytes configuration;
    Bytes data;
    std::vector<Bytes> parameterSets;
};

CodedPicture EncodedPicture(int width, int height) {
    const testing::ScratchFolder folder;
    const std::string ppm = folder.File("source.ppm");
    testing::WritePnm(ppm, testing::TexturedPicture(width, height));
    const std::string png = folder.File("source.png");
    const std::string heic = folder.File("source.heic");
    // Needs the convert and heif-enc programs; if either fails, the exception stops the suite's
    // set-up.
    if (testing::Run("convert '" + ppm + "' -depth 8 -define png:color-type=2 '" + png +
                     "' >/dev/null 2>&1") != 0 ||
        testing::Run("heif-enc -q 80 -o '" + heic + "' '" + png + "' >/dev/null 2>&1") != 0)
        throw std::runtime_error("cannot encode a picture");
    const Bytes file = testing::ReadBytes(heic);
    CodedPicture picture;
    picture.configuration = BodyOf(file, "hvcC");
    picture.data = BodyOf(file, "mdat");
    // Byte 22 holds the number of arrays and the first array starts at 23. An array is a type byte
    // and a two-byte count, followed by that many sets, each behind a two-byte length.
    std::size_t at = 23;
    for (int array = 0; array < picture.configuration.at(22); ++array) {
        const std::size_t count =
            std::size_t{picture.configuration.at(at + 1)} << 8 | picture.configuration.at(at + 2);
        at += 3;
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t length =
                std::size_t{picture.configuration.at(at)} << 8 | picture.configuration.at(at + 1);
            picture.parameterSets.emplace_back(
                picture.configuration.begin() + static_cast<std::ptrdiff_t>(at + 2),
                picture.configuration.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
            at += 2 + length;
        }
    }
    return picture;
}

// A HEIF file whose primary image (item 2) is a grid of one tile (item 1, coded as `tile`)
// with the canvas that `grid` describes, kept in the inline data box.
struct GridFile {
    Bytes configuration;
    Bytes tileData;
    int tileWidth = 0, tileHeight = 0;
    const char* type = "grid";
    Bytes grid;                             // the description of the canvas
    std::optional<std::size_t> gridLength;  // in the item's location, when not the grid's own
    // These go into the grid item's size property only. The canvas in `grid` is separate, so the
    // two can disagree.
    int declaredWidth = 0, declaredHeight = 0;

    Bytes Build() const {
        const auto meta = [&](std::uint64_t dataAt) {
            Bytes hdlr;
            Be(hdlr, 0, 4);
            hdlr.insert(hdlr.end(), {'p', 'i', 'c', 't'});
            Be(hdlr, 0, 13);
            Bytes pitm;
            Be(pitm, 2, 2);
            Bytes infos;
            Be(infos, 2, 2);
            for (const auto& [id, type] : {std::pair{1, "hvc1"}, std::pair{2, type}}) {
                Bytes info;
                Be(info, static_cast<std::uint64_t>(id), 2);
                Be(info, 0, 2);
                info.insert(info.end(), type, type + 4);
                info.push_back(0);
                Append(infos, FullBoxOf("infe", 2, 0, info));
            }
            Bytes dimg;
            // The reference runs from item 2, the grid, to one image, item 1, the tile.
            Be(dimg, 2, 2);
            Be(dimg, 1, 2);
            Be(dimg, 1, 2);
            const auto ispe = [](int w, int h) {
                Bytes body;
                Be(body, static_cast<std::uint64_t>(w), 4);
                Be(body, static_cast<std::uint64_t>(h), 4);
                return FullBoxOf("ispe", 0, 0, body);
            };
            // The order matters, as properties are referred to by position from 1: the
            // configuration is 1, the tile's size 2 and the canvas's size 3.
            Bytes ipco = BoxOf("hvcC", configuration);
            Append(ipco, ispe(tileWidth, tileHeight));
            Append(ipco, ispe(declaredWidth, declaredHeight));
            Bytes ipma;
            Be(ipma, 2, 4);
            // Item 1 has two properties, 0x81 (the configuration, with the top bit marking it
            // essential) and 2; item 2 has one, number 3.
            ipma.insert(ipma.end(), {0, 1, 2, 0x81, 0x02, 0, 2, 1, 0x03});
            Bytes iprp = BoxOf("ipco", ipco);
            Append(iprp, FullBoxOf("ipma", 0, 0, ipma));
            // Offsets, lengths and base offsets take 4 bytes each, and there is no extent index.
            // The fixed width also keeps the metadata's size independent of the offset's value.
            Bytes iloc = {0x44, 0x40};
            Be(iloc, 2, 2);
            // Method 0 counts the offset from the start of the file, method 1 from the start of
            // the inline data box.
            for (const auto& [id, method, offset, length] :
                 {std::tuple{1, 0, dataAt, tileData.size()},
                  std::tuple{2, 1, std::uint64_t{0}, gridLength.value_or(grid.size())}}) {
                Be(iloc, static_cast<std::uint64_t>(id), 2);
                Be(iloc, static_cast<std::uint64_t>(method), 2);
                Be(iloc, 0, 2 + 4);
                Be(iloc, 1, 2);
                Be(iloc, offset, 4);
                Be(iloc, length, 4);
            }
            Bytes body = FullBoxOf("hdlr", 0, 0, hdlr);
            Append(body, FullBoxOf("pitm", 0, 0, pitm));
            Append(body, FullBoxOf("iinf", 0, 0, infos));
            Append(body, FullBoxOf("iref", 0, 0, BoxOf("dimg", dimg)));
            Append(body, BoxOf("iprp", iprp));
            Append(body, FullBoxOf("iloc", 1, 0, iloc));
            Append(body, BoxOf("idat", grid));
            return FullBoxOf("meta", 0, 0, body);
        };
        // The length is given because the text holds zero bytes, at which a plain C string would
        // end.
        const std::string brands("heic\0\0\0\0mif1heic", 16);
        Bytes file = BoxOf("ftyp", Bytes(brands.begin(), brands.end()));
        // The tile's offset depends on the size of the metadata that states it, so the metadata is
        // built once with offset 0 just to be measured. The 8 is the header of the media data box.
        const std::uint64_t dataAt = file.size() + meta(0).size() + 8;
        Append(file, meta(dataAt));
        Append(file, BoxOf("mdat", tileData));
        return file;
    }
};

Bytes GridDescription(std::uint32_t width, std::uint32_t height) {
    // The second byte tells whether sizes take 4 bytes or 2, and the two zeros after it are rows
    // and columns less one, hence a single tile. For 40 x 30 the result is 0 0 0 0 0 40 0 30.
    Bytes grid = {0, width > 0xFFFF || height > 0xFFFF ? std::uint8_t{1} : std::uint8_t{0}, 0, 0};
    const int field = grid[1] != 0 ? 4 : 2;
    Be(grid, width, field);
    Be(grid, height, field);
    return grid;
}

std::vector<PictureSize> SizesOf(const Bytes& file) {
    return DecodedPictureSizes(
        [&](std::uint64_t offset, std::span<std::uint8_t> out) {
            // The offset is compared first, so that the subtraction cannot wrap round below zero.
            if (offset > file.size() || out.size() > file.size() - offset) return false;
            std::memcpy(out.data(), file.data() + offset, out.size());
            return true;
        },
        file.size());
}

// The error that reading raises ("" for a picture), and that it comes at once.
std::string ErrorOf(const Bytes& bytes) {
    // The stream reads straight from the caller's bytes, which must outlive it. The cast only
    // satisfies fmemopen's signature, as the mode is read-only.
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::runtime_error("fmemopen failed");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    try {
        ReadHeif(file.get());
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    return error;
}

class HeifGridFiles : public ::testing::Test {
  protected:
    // Encoding starts two outside programs, so it is done once for the suite; Grid copies from the
    // shared tile, and the tests change only their copies.
    static void SetUpTestSuite() { tile_ = new CodedPicture(EncodedPicture(64, 48)); }
    static void TearDownTestSuite() {
        delete tile_;
        tile_ = nullptr;
    }

    GridFile Grid(std::uint32_t width, std::uint32_t height) const {
        GridFile file;
        file.configuration = tile_->configuration;
        file.tileData = tile_->data;
        file.tileWidth = 64;
        file.tileHeight = 48;
        file.grid = GridDescription(width, height);
        // The declared size stays 40 x 30 whatever canvas is asked for, so a refusal of a huge
        // canvas has to come from the grid's description.
        file.declaredWidth = 40;
        file.declaredHeight = 30;
        return file;
    }

    static CodedPicture* tile_;
};

CodedPicture* HeifGridFiles::tile_ = nullptr;

TEST_F(HeifGridFiles, SizesOfTheGridAndItsTileAreFound) {
    if (testing::kWebBuild) GTEST_SKIP() << testing::kNoHeifLibrary;
    // The encoder codes a picture of whole coding blocks, larger than the picture it was given.
    std::optional<PictureSize> coded;
    // The parameter sets are of several types; the first that gives a size is the sequence
    // parameter set.
    for (const Bytes& set : tile_->parameterSets) {
        if (!coded) coded = SequenceParameterSetSize(set);
    }
    ASSERT_TRUE(coded);
    EXPECT_GE(coded->width, 64u);
    EXPECT_GE(coded->height, 48u);
    EXPECT_LT(coded->width * coded->height, 2 * 64u * 48u);

    const Bytes file = Grid(40, 30).Build();
    // The tile's coded size comes first and the canvas second; the vector comparison fixes this
    // order.
    EXPECT_EQ(SizesOf(file), (std::vector<PictureSize>{*coded, {40, 30}}));
    EXPECT_EQ(ErrorOf(file), "");

    // The file cut anywhere: what can be followed, never a read past the end.
    for (std::size_t cut = 0; cut < file.size(); cut += 7) {
        const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
        for (const PictureSize& size : SizesOf(part)) {
            EXPECT_TRUE(size == (PictureSize{40, 30}) || size == *coded) << cut;
        }
    }
}

TEST_F(HeifGridFiles, PicturesLargerThanAreHeldAreRefusedBeforeDecoding) {
    if (testing::kWebBuild) GTEST_SKIP() << testing::kNoHeifLibrary;
    const Bytes hugeSequence = SequenceParameterSet(0, 1, 30000, 30000);

    GridFile configured = Grid(40, 30);
    std::vector<Bytes> sets = tile_->parameterSets;
    for (Bytes& set : sets) {
        // Only sets of type 33 are exchanged, so the configuration still carries the tile's other
        // sets.
        if ((set[0] >> 1) == 33) set = hugeSequence;
    }
    configured.configuration = ConfigurationWith(tile_->configuration, sets);

    // A sequence parameter set in the coded data overrides the configured one.
    GridFile inBand = Grid(40, 30);
    // Coded data is a run of units, each behind its length, here 4 bytes. The huge set goes in
    // front of the tile's own units, while the configuration stays as encoded.
    Bytes data;
    Be(data, hugeSequence.size(), 4);
    Append(data, hugeSequence);
    Append(data, tile_->data);
    inBand.tileData = data;

    // 20000 x 20000 is 400 million pixels and 30000 x 30000 is 900 million. ErrorOf also checks
    // the time taken, so a slow refusal fails too.
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"grid canvas of more pixels than are held", Grid(20000, 20000).Build()},
        {"configured picture of more pixels than are held", configured.Build()},
        {"coded picture of more pixels than are held", inBand.Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.file), "Out of memory");
    }
}

TEST_F(HeifGridFiles, SizeOfAnOverlayCanvasIsFound) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        GridFile file = Grid(40, 30);
        file.type = "iovl";
        // As in a grid, the second byte chooses between 4-byte and 2-byte fields.
        file.grid = {0, wide ? std::uint8_t{1} : std::uint8_t{0}};
        Be(file.grid, 0xFFFF, 8);  // fill colour
        // In 2 bytes only the low half of 70000 is kept, 70000 - 65536 = 4464, and the canvas
        // expected below is cut in the same way.
        Be(file.grid, 70000, wide ? 4 : 2);
        Be(file.grid, 3, wide ? 4 : 2);
        Be(file.grid, 0, wide ? 8 : 4);  // where the one image goes
        const std::vector<PictureSize> sizes = SizesOf(file.Build());
        const PictureSize canvas{wide ? 70000u : 70000u & 0xFFFF, 3};
        EXPECT_NE(std::find(sizes.begin(), sizes.end(), canvas), sizes.end());
    }
}

// The library reads an item's inline data on past the end of its box: the size it will make
// is the one in the bytes that follow.
TEST_F(HeifGridFiles, GridDescriptionIsReadPastTheInlineDataBox) {
    GridFile file = Grid(40, 30);
    // Four bytes keep the header and drop width and height, while the item's location goes on
    // stating 8 bytes. The missing four are then the first four after the box.
    file.grid.resize(4);
    file.gridLength = 8;
    const Bytes built = file.Build();
    // The inline data box is the metadata's last; the media data box's header follows it.
    const std::vector<PictureSize> sizes = SizesOf(built);
    const std::string mdat = "mdat";
    const auto at = static_cast<std::size_t>(
        std::search(built.begin(), built.end(), mdat.begin(), mdat.end()) - built.begin());
    // The four bytes before the type are the media data box's size; read as two 2-byte fields, its
    // high half serves as the width and its low half as the height.
    const PictureSize following{std::uint64_t{built[at - 4]} << 8 | built[at - 3],
                                std::uint64_t{built[at - 2]} << 8 | built[at - 1]};
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), following), sizes.end());
}

}  // namespace
}  // namespace wirolit
