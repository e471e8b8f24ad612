/*
 * Makes HEIC and AVIF files from generated pictures, with ImageMagick and heif-enc or with libheif
 * itself, and checks what ReadHeif gives for them. Sound files are decoded a second time by
 * heif-convert, and the two results are compared pixel by pixel. The other half takes a sound file
 * apart into its top-level boxes, changes sizes, dimensions or coded data at the offsets found,
 * and expects a set error message or a picture. The command-line tools must be on the path. A tool
 * that fails throws from the helper that ran it, so a test stops there instead of judging a file
 * that was not written.
 */
#include "imaging/heif_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <libheif/heif.h>

#include "imaging/picture_formats.h"
#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::Pnm;
using testing::ScratchFolder;

// Lets a test read bytes it has changed in memory without a file on disk. The stream reads
// straight from the caller's bytes, so they must stay in place until ReadHeif returns.
Bitmap ReadHeifBytes(const Bytes& bytes) {
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::runtime_error("fmemopen failed");
    return ReadHeif(file.get());
}

Bitmap ReadHeifFile(const std::string& path) {
    const testing::Stream file = testing::OpenStream(path);
    return ReadHeif(file.get());
}

// The output of the command is thrown away, so the exception carries the command line itself,
// ready to be run by hand.
void RunOrThrow(const std::string& command) {
    if (testing::Run(command + " >/dev/null 2>&1") != 0)
        throw std::runtime_error("failed: " + command);
}

// `picture` through ImageMagick to a PNG (with `pngOptions`), then heif-enc with `options`.
std::string EncodeWithHeifEnc(const ScratchFolder& folder, const std::string& name,
                              const std::string& picture, const std::string& pngOptions,
                              const std::string& options) {
    // The PNG keeps the whole name, as in picture.heic.png, so it cannot collide with the result.
    // The extension of `name` also picks the coding: none of the option strings here names one,
    // and heif-enc goes by the output file.
    const std::string png = folder.File(name + ".png");
    const std::string out = folder.File(name);
    RunOrThrow("convert '" + picture + "' " + pngOptions + " '" + png + "'");
    RunOrThrow("heif-enc " + options + " -o '" + out + "' '" + png + "'");
    return out;
}

// The file name is fixed, so a folder holds one source picture at a time and a second call
// replaces the first.
std::string WrittenPnm(const ScratchFolder& folder, const Pnm& pnm) {
    const std::string path = folder.File("source.ppm");
    testing::WritePnm(path, pnm);
    return path;
}

// heif-convert's decoding, flattened on white by ImageMagick, as the top 8 bits of 16-bit RGB:
// heif-convert widens samples of more than 8 bits by shifting, and ImageMagick widens 8-bit
// samples by 257, so that the top byte is the sample's top 8 bits either way.
Pnm DecodeWithHeifConvert(const ScratchFolder& folder, const std::string& heif) {
    const std::string png = folder.File("reference.png");
    const std::string ppm = folder.File("reference.ppm");
    RunOrThrow("heif-convert '" + heif + "' '" + png + "'");
    RunOrThrow("convert '" + png + "' -background white -alpha remove -alpha off -depth 16 " +
               "-type TrueColor 'ppm:" + ppm + "'");
    // The whole file goes into the text stream, but formatted reading touches just the header; the
    // samples are then taken from `bytes` by index.
    const Bytes bytes = testing::ReadBytes(ppm);
    std::istringstream header(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxValue = 0;
    Pnm pnm;
    header >> magic >> pnm.width >> pnm.height >> maxValue;
    // A maximum of 65535 means two bytes for each sample, which the size check and the stride of 2
    // below rely on.
    if (magic != "P6" || maxValue != 65535) throw std::runtime_error("unexpected PPM from convert");
    pnm.channels = 3;
    // Reading stops right after the maximum value, and one whitespace byte separates it from the
    // samples. With the header "P6", "67 45" and "65535" on three lines, the position is 14 and
    // the samples start at 15.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t count = static_cast<std::size_t>(pnm.width) * pnm.height * 3;
    // Checked before the loop, which indexes without bounds checks. A 67 x 45 picture has 9045
    // samples and so needs 18090 bytes after the header.
    if (bytes.size() < start + 2 * count) throw std::runtime_error("short PPM from convert");
    // PPM stores the high byte of a 16-bit sample first, so stepping by two from `start` picks the
    // top bytes.
    for (std::size_t i = 0; i < count; ++i) pnm.samples.push_back(bytes[start + 2 * i]);
    return pnm;
}

// Gives the largest difference in any one channel of any pixel. Pictures of different sizes give
// 256, one more than 8-bit samples can differ by, so they exceed whatever tolerance a test allows
// and no pixel outside either picture is read.
int LargestDifference(const Bitmap& picture, const Pnm& reference) {
    if (picture.Width() != reference.width || picture.Height() != reference.height) return 256;
    int largest = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* s = reference.At(x, y);
            const ColourValue c = picture.Pixel(x, y);
            // The casts keep the subtraction signed: 10 against 12 gives -2 and then 2, where
            // unsigned arithmetic would wrap to a huge number.
            largest = std::max({largest, std::abs(static_cast<int>(RedOf(c)) - s[0]),
                                std::abs(static_cast<int>(GreenOf(c)) - s[1]),
                                std::abs(static_cast<int>(BlueOf(c)) - s[2])});
        }
    }
    return largest;
}

// One way of encoding the test picture. The name becomes part of the test's name, so it must be
// unique and made of letters and digits. Both option strings go into a shell command unquoted, so
// they can hold several words and must quote for themselves whatever the shell would expand.
struct EncoderCase {
    const char* name;
    const char* file;
    const char* pngOptions;
    const char* heifEncOptions;
    int tolerance;  // alpha composition may round the other way
};

// GoogleTest finds this by argument lookup when it prints a parameter. Without it, the struct
// would be shown as raw bytes, pointers included.
void PrintTo(const EncoderCase& c, std::ostream* out) {
    *out << c.name;
}

class HeifMatchesReferenceDecoder : public ::testing::TestWithParam<EncoderCase> {};

TEST_P(HeifMatchesReferenceDecoder, PixelsAreHeifConvertsOnWhite) {
    const EncoderCase& c = GetParam();
    ScratchFolder folder;
    // Both sides are odd, so where chroma is halved the last column and row have a chroma sample
    // that covers less than a full pair of pixels.
    const std::string source = WrittenPnm(folder, testing::TexturedPicture(67, 45));
    const std::string heif =
        EncodeWithHeifEnc(folder, c.file, source, c.pngOptions, c.heifEncOptions);
    const Bitmap picture = ReadHeifFile(heif);
    // Expected of the 10-bit, 12-bit and alpha cases too: the reader reduces samples to 8 bits and
    // blends transparency away.
    ASSERT_EQ(picture.Format(), PixelFormat::Rgb24);
    ASSERT_EQ(picture.Width(), 67);
    ASSERT_EQ(picture.Height(), 45);
    EXPECT_LE(LargestDifference(picture, DecodeWithHeifConvert(folder, heif)), c.tolerance);
}

// A tolerance of 0 asks for identical pixels, lossy codings included, since both sides decode the
// same file. The lossless case uses matrix 0, the identity, so RGB is stored without a colour
// conversion. In the alpha case the opacity is the column divided by the width, from 0 at the left
// edge to 66/67 at the right, so many different blends with white are compared.
INSTANTIATE_TEST_SUITE_P(
    Encodings, HeifMatchesReferenceDecoder,
    ::testing::Values(
        EncoderCase{"Heic", "picture.heic", "-depth 8 -define png:color-type=2", "-q 80", 0},
        EncoderCase{"HeicLossless444", "picture.heic", "-depth 8 -define png:color-type=2",
                    "-L -p chroma=444 --matrix_coefficients=0", 0},
        EncoderCase{"Avif", "picture.avif", "-depth 8 -define png:color-type=2", "-q 80", 0},
        EncoderCase{"Avif12Bit", "picture.avif",
                    "-depth 16 -define png:bit-depth=16 -define png:color-type=2", "-b 12 -q 80",
                    0},
        EncoderCase{"Heic10Bit", "picture.heic",
                    "-depth 16 -define png:bit-depth=16 -define png:color-type=2", "-b 10 -q 80",
                    0},
        EncoderCase{"HeicWithAlpha", "picture.heic",
                    "-depth 8 -alpha set -channel A -fx 'i/w' +channel "
                    "-define png:color-type=6",
                    "-q 80", 1}),
    [](const ::testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

// A picture dark in its left third and light elsewhere, encoded by the library with an
// orientation that the file states and the reader must apply.
std::string EncodeOriented(const ScratchFolder& folder, heif_orientation orientation, int width,
                           int height) {
    // Paired with heif_deinit below; the library counts these calls.
    heif_init(nullptr);
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
    int stride = 0;
    std::uint8_t* samples = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division sets the border: for a width of 48, columns 0 to 15 are dark. The
            // two grays lie far apart so that lossy coding cannot carry one across the limit in
            // Dark.
            const std::uint8_t v = x < width / 3 ? 20 : 230;
            // Rows are `stride` bytes apart, which can be more than three times the width because
            // the library may pad them.
            std::uint8_t* p = samples + static_cast<std::size_t>(stride) * y + 3 * x;
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    }
    heif_encoding_options* options = heif_encoding_options_alloc();
    // The samples stay as drawn; the orientation goes into the file as properties for a reader to
    // apply.
    options->image_orientation = orientation;
    const heif_error encoded = heif_context_encode_image(context, image, encoder, options, nullptr);
    const std::string path = folder.File("oriented.heic");
    const heif_error written = heif_context_write_to_file(context, path.c_str());
    // Worked out before the releases, with the throw after them, so a failed encoding frees its
    // objects too.
    const bool ok = encoded.code == heif_error_Ok && written.code == heif_error_Ok;
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_deinit();
    if (!ok) throw std::runtime_error("cannot encode an oriented picture");
    return path;
}

// Red alone is enough because the picture is gray; 100 lies between the 20 and 230 it is drawn
// with.
bool Dark(ColourValue c) {
    return RedOf(c) < 100;
}

TEST(HeifReader, RotationAndMirrorOfTheFileAreApplied) {
    struct Case {
        heif_orientation orientation;
        int width, height;  // as shown
        // Where the dark third of the stored picture ends up: a pixel inside it and one outside.
        int darkX, darkY, lightX, lightY;
    };
    // A clockwise quarter turn takes stored (x, y) to (31 - y, x), so (2, 15) in the dark third
    // lands at (16, 2), and the shown picture is 32 wide and 48 high. The mirror takes column 2 to
    // 47 - 2 = 45.
    const Case cases[] = {
        {heif_orientation_normal, 48, 32, 2, 16, 45, 16},
        {heif_orientation_flip_horizontally, 48, 32, 45, 16, 2, 16},
        {heif_orientation_rotate_90_cw, 32, 48, 16, 2, 16, 45},
        {heif_orientation_rotate_270_cw, 32, 48, 16, 45, 16, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        ScratchFolder folder;
        // The stored size is the same for each case; the expected sizes differ only by what the
        // orientation does to it.
        const std::string heif = EncodeOriented(folder, c.orientation, 48, 32);
        const Bitmap picture = ReadHeifFile(heif);
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        EXPECT_TRUE(Dark(picture.Pixel(c.darkX, c.darkY)));
        EXPECT_FALSE(Dark(picture.Pixel(c.lightX, c.lightY)));
        // The two probes catch a wrong direction; this comparison covers the remaining pixels.
        EXPECT_EQ(LargestDifference(picture, DecodeWithHeifConvert(folder, heif)), 0);
    }
}

TEST(HeifReader, ContentChoosesTheReaderByTheFileTypeBox) {
    ScratchFolder folder;
    const std::string source = WrittenPnm(folder, testing::TexturedPicture(32, 16));
    const std::string png = "-depth 8 -define png:color-type=2";
    const std::string heic = EncodeWithHeifEnc(folder, "photo.heic", source, png, "-q 80");
    const std::string avif = EncodeWithHeifEnc(folder, "photo.avif", source, png, "-q 80");
    // Hands over at most kSignatureBytes from the start of the file, so the format must be settled
    // by those alone. An unrecognised start gives "".
    const auto formatOf = [](const std::string& path) -> std::string {
        const Bytes bytes = testing::ReadBytes(path);
        const PictureFormat* format = FormatOfContent(
            std::span(bytes.data(), std::min<std::size_t>(bytes.size(), kSignatureBytes)));
        return format == nullptr ? "" : std::string(format->name);
    };
    EXPECT_EQ(formatOf(heic), "HEIF");
    EXPECT_EQ(formatOf(avif), "AVIF");
    EXPECT_EQ(LoadPicture(heic).Width(), 32);
    EXPECT_EQ(LoadPicture(avif).Width(), 32);

    // Brands of other ISO media files, and file type boxes whose brands are out of reach.
    const auto box = [](std::string text) { return Bytes(text.begin(), text.end()); };
    // The first four bytes are the box size and brands follow "ftyp". A size of 0x18 = 24 takes in
    // bytes 20 to 23, where "heic" stands as the second compatible brand; 0x14 = 20 ends just
    // before it, so the same brands no longer count. The explicit lengths keep the zero bytes, at
    // which a plain literal would end. The literals are split after the size because "f" is a
    // hexadecimal digit and would join the escape.
    const std::vector<std::pair<Bytes, bool>> starts = {
        {box(std::string("\0\0\0\x18"
                         "ftypmif1\0\0\0\0mif1heic",
                         24)),
         true},
        {box(std::string("\0\0\0\x18"
                         "ftypmsf1\0\0\0\0msf1avis",
                         24)),
         true},
        {box(std::string("\0\0\0\x18"
                         "ftypisom\0\0\0\0isommp41",
                         24)),
         false},
        {box(std::string("\0\0\0\x18"
                         "ftypqt  \0\0\0\0qt  heic",
                         24)),
         true},
        {box(std::string("\0\0\0\x14"
                         "ftypqt  \0\0\0\0qt  heic",
                         24)),
         false},
        {box(std::string("\0\0\0\x18"
                         "moovheic\0\0\0\0heicheic",
                         24)),
         false},
        {box(std::string("\0\0\0\x18"
                         "ftyp",
                         8)),
         false},
    };
    for (const auto& [start, heif] : starts) {
        EXPECT_EQ(IsHeif(start), heif) << std::string(start.begin(), start.end());
    }
}

// --- Hostile files ---------------------------------------------------------------------------

struct Box {
    // Offset of the box's size field from the start of the file. The size is what the header
    // states and is not checked against the file's length.
    std::size_t at;
    std::uint32_t size;
    std::string type;
};

// Reads a big-endian number; at() throws when it would run past the end. Each byte is widened
// before its shift, since a byte of 0x80 or more moved up 24 places would not fit a signed int.
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 |
           std::uint32_t{b.at(at + 2)} << 8 | b.at(at + 3);
}

// Works on its own copy, so the sound file stays unchanged and calls can be nested to alter two
// fields.
Bytes WithBe32(Bytes b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    return b;
}

// Hops from header to header by the stated sizes without looking inside the boxes. It ends when
// fewer than 8 bytes are left, which includes a size that leads past the end.
std::vector<Box> TopLevelBoxes(const Bytes& b) {
    std::vector<Box> boxes;
    for (std::size_t at = 0; at + 8 <= b.size();) {
        const std::uint32_t size = Be32(b, at);
        boxes.push_back({at, size,
                         std::string(b.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                     b.begin() + static_cast<std::ptrdiff_t>(at + 8))});
        // A size below 8 cannot cover its own header, and 0 would keep the loop in place for ever.
        // The box is still listed before the walk ends.
        if (size < 8) break;
        at += size;
    }
    return boxes;
}

// The last occurrence of `text`: the primary image's property comes after those of the images
// it is made of.
std::size_t FindLast(const Bytes& b, const std::string& text) {
    const auto found = std::find_end(b.begin(), b.end(), text.begin(), text.end());
    if (found == b.end()) throw std::runtime_error("no " + text);
    return static_cast<std::size_t>(found - b.begin());
}

// The size must not exceed the number of bytes.
Bytes Cut(const Bytes& bytes, std::size_t size) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

// The error that reading raises ("" for a picture), with nothing printed on the way.
std::string ErrorOf(const Bytes& bytes) {
    ::testing::internal::CaptureStderr();
    // Stays empty when a picture comes back. Only the program's own Exception becomes text;
    // another type of exception passes on and fails the test.
    std::string error;
    try {
        ReadHeifBytes(bytes);
    } catch (const Exception& e) {
        error = e.Message();
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the library stays quiet";
    return error;
}

// Makes a sound file for each test, named by the parameter, whose extension picks the coding.
class HeifHostileFiles : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        const std::string source = WrittenPnm(folder_, testing::TexturedPicture(64, 48));
        good_ = testing::ReadBytes(EncodeWithHeifEnc(folder_, GetParam(), source,
                                                     "-depth 8 -define png:color-type=2", "-q 80"));
        boxes_ = TopLevelBoxes(good_);
        // The tests use boxes_[1] as the meta box and boxes_[2] as the media data. A failed
        // assertion here keeps the test body from running with wrong offsets.
        ASSERT_EQ(boxes_.size(), 3u);
        ASSERT_EQ(boxes_[0].type, "ftyp");
        ASSERT_EQ(boxes_[1].type, "meta");
        ASSERT_EQ(boxes_[2].type, "mdat");
    }

    ScratchFolder folder_;
    Bytes good_;
    std::vector<Box> boxes_;
};

TEST_P(HeifHostileFiles, DamagedStructureGivesAnErrorAtOnce) {
    const std::string damaged = "HEIF file is damaged";
    const std::size_t meta = boxes_[1].at;
    const std::size_t mdat = boxes_[2].at;
    const std::size_t ispe = FindLast(good_, "ispe");
    // The file type box stays whole, so the noise begins where the next box header is expected.
    Bytes randomAfterType = Cut(good_, boxes_[0].size);
    std::uint32_t noise = 7;
    for (int i = 0; i < 4096; ++i) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same bytes on each
        // run: from 7 the first is 204. The top byte is used because the low bits of such a
        // generator repeat after short cycles.
        noise = noise * 1103515245u + 12345u;
        randomAfterType.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    // `ispe` is the offset of the type name. Four bytes of version and flags follow it, so the
    // width is at +8 and the height at +12.
    const Bytes huge = WithBe32(WithBe32(good_, ispe + 8, 200000), ispe + 12, 200000);
    // The largest picture that is held, claimed by a file of a few hundred bytes.
    const Bytes claimsTheLimit = WithBe32(WithBe32(good_, ispe + 8, 16384), ispe + 12, 16384);
    // This makes 536,903,680 pixels and is refused for its size. The 16384 x 16384 claim,
    // 268,435,456 pixels, gets past that and fails later, in decoding, because the coded picture
    // is 64 x 48.
    const Bytes tooManyPixels = WithBe32(WithBe32(good_, ispe + 8, 32768), ispe + 12, 16385);

    // An empty `error` means that a picture is expected.
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"only the file type", Cut(good_, meta), damaged},
        {"cut inside the meta box header", Cut(good_, meta + 6), damaged},
        {"cut inside the meta box", Cut(good_, meta + boxes_[1].size / 2), damaged},
        {"cut before the media data", Cut(good_, mdat), damaged},
        {"cut inside the media data", Cut(good_, mdat + boxes_[2].size / 2), damaged},
        {"meta box claiming gigabytes", WithBe32(good_, meta, 0xFFFFFFF0u), damaged},
        // The image is read where the item locations say; the media box's own size is not used.
        {"media data claiming gigabytes", WithBe32(good_, mdat, 0xFFFFFFF0u), ""},
        {"random bytes after the file type", randomAfterType, damaged},
        {"zero width", WithBe32(good_, ispe + 8, 0), "HEIF image has no pixels"},
        {"huge dimensions", huge, "Out of memory"},
        {"more pixels than are held", tooManyPixels, "Out of memory"},
        {"claims the largest picture", claimsTheLimit, "HEIF image data cannot be decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf(c.bytes), c.error);
        // The limit catches a reader that does work in proportion to a claimed size rather than to
        // the bytes that are there.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// Coded data that the decoder cannot make sense of gives its error or a picture the decoder
// made of it, never a crash or a message on the terminal.
TEST_P(HeifHostileFiles, GarbledImageDataIsAnErrorOrAPicture) {
    const std::size_t mdat = boxes_[2].at;
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
        Bytes garbled = good_;
        std::uint32_t noise = seed;
        // Skips the 8-byte box header and then as many coded bytes as the seed, so seed 3 keeps
        // the first three. Each round thus differs in where the damage starts as well as in its
        // bytes, while the boxes before it stay intact.
        for (std::size_t i = mdat + 8 + seed; i < garbled.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            garbled[i] = static_cast<std::uint8_t>(noise >> 24);
        }
        const std::string error = ErrorOf(garbled);
        EXPECT_TRUE(error.empty() || error == "HEIF image data cannot be decoded" ||
                    error == "HEIF file is damaged")
            << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Codings, HeifHostileFiles,
                         ::testing::Values("hostile.heic", "hostile.avif"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Drops the eight characters of "hostile." and leaves "heic" or
                             // "avif", since a test name may not contain a dot.
                             return std::string(info.param).substr(8);
                         });

}  // namespace
}  // namespace wirolit
