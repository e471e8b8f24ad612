#include "imaging/jpeg_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/platform_traits.h"

// jerror.h after jpeglib.h (from the fixtures): the message code enumeration.
#include <jerror.h>

namespace wirolit {
namespace {

using testing::Bytes;
using testing::MarkerOffset;
using testing::Pnm;
using testing::ScratchFolder;

// The Stream lives until ReadJpeg has returned, so the pointer from get() stays valid for the
// whole read. The Bitmap is used after the stream is gone and so must not depend on it.
Bitmap ReadJpegFile(const std::string& path) {
    const testing::Stream file = testing::OpenStream(path);
    return ReadJpeg(file.get());
}

// Reads from memory, so a test can try many variants of a file without writing each one. The
// stream works on `bytes` in place, and mode "rb" never writes to them, which is what makes the
// const_cast acceptable. POSIX lets fmemopen refuse a size of zero, so an empty input belongs in a
// real file, as in the JERR_INPUT_EMPTY check.
Bitmap ReadJpegBytes(const Bytes& bytes) {
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::runtime_error("fmemopen failed");
    return ReadJpeg(file.get());
}

// The code of the EJPEG that reading raises, or -1 when it raises none.
int JpegErrorCode(const Bytes& bytes) {
    // Only EJPEG becomes a code. Another exception type passes through and fails the calling test,
    // so a wrong type is not mistaken for "no error".
    try {
        ReadJpegBytes(bytes);
    } catch (const EJPEG& error) {
        // Ties the text to the number: code 52 must read "JPEG error #52".
        EXPECT_EQ(error.Message(), "JPEG error #" + std::to_string(error.Code()));
        return error.Code();
    }
    return -1;
}

// djpeg's output for `jpeg` with `options`; a file that ends early makes djpeg warn (status 2).
Pnm DecodeWithDjpeg(const ScratchFolder& folder, const std::string& jpeg,
                    const std::string& options) {
    // Each call in the same folder reuses this name. That works because ReadPnm has loaded the
    // picture before a later call overwrites it.
    const std::string out = folder.File("reference.pnm");
    // The paths are quoted for the shell, but the options are left bare so that "-dct float
    // -colors 236" splits into separate arguments.
    const int status = testing::Run("djpeg " + options + " -pnm -outfile '" + out + "' '" + jpeg +
                                    "' 2>/dev/null");
    if (status != 0 && status != 2) throw std::runtime_error("djpeg " + options + " failed");
    return testing::ReadPnm(out);
}

// Counts the pixels of `picture` that differ from `reference` (gray or RGB samples).
int DifferingPixels(const Bitmap& picture, const Pnm& reference) {
    // The loops run over the reference's size, so `picture` must be at least as large. Callers
    // assert its width and height first.
    int differing = 0;
    for (int y = 0; y < reference.height; ++y) {
        for (int x = 0; x < reference.width; ++x) {
            const std::uint8_t* s = reference.At(x, y);
            // A gray sample is spread over the three channels: gray 90 is compared as the colour
            // (90, 90, 90).
            const ColourValue expected = reference.channels == 3 ? MakeColour(s[0], s[1], s[2])
                                                                 : MakeColour(s[0], s[0], s[0]);
            if (picture.Pixel(x, y) != expected) ++differing;
        }
    }
    return differing;
}

// Offsets of the marker segments before the first scan's data, with their marker bytes.
std::map<std::size_t, std::uint8_t> HeaderMarkers(const Bytes& jpeg) {
    // The start-of-image marker has no length field, so it is entered by hand and the walk begins
    // behind it at offset 2. With fewer than two bytes, at(1) throws.
    std::map<std::size_t, std::uint8_t> markers{{0, jpeg.at(1)}};
    std::size_t at = 2;
    // A step reads four bytes: 0xFF, the marker and its two length bytes.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        markers[at] = jpeg[at + 1];
        // The start-of-scan marker is recorded before the walk stops. The coded data behind its
        // header carries no lengths to step over.
        if (jpeg[at + 1] == 0xDA) break;
        // The length is big-endian and counts its own two bytes but not the marker's two. A
        // segment at offset 2 with length bytes 00 10 is 16 long, so the next marker is at 2 + 2 +
        // 16 = 20.
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    return markers;
}

// The options go into the encoder's option string as they stand, so one case may hold several,
// separated by spaces. The name becomes part of the test name, which GoogleTest limits to letters,
// digits and underscores.
struct ReferenceCase {
    const char* name;
    const char* cjpegOptions;
};

// GoogleTest finds this overload through the argument's namespace. Without it, a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest builds a new fixture object for each test, so folder_ is not shared and names such as
// "colour" can be used again in another test.
class JpegMatchesReferenceDecoder : public ::testing::TestWithParam<ReferenceCase> {
  protected:
    // Neither side is a multiple of 8 or 16 (83 = 5 x 16 + 3, 61 = 3 x 16 + 13), so the right and
    // bottom edges end inside a block and the cropping of padded blocks is tested too.
    static constexpr int kWidth = 83;
    static constexpr int kHeight = 61;

    // The textured test picture through cjpeg with the case's settings and `extraOptions`.
    std::string Encode(const std::string& name, const std::string& extraOptions = "") const {
        // The two strings are joined without a separator, so a non-empty `extraOptions` must end
        // in a space: "-grayscale " and "-progressive" give "-grayscale -progressive".
        return testing::EncodeWithCjpeg(folder_, name, testing::TexturedPicture(kWidth, kHeight),
                                        extraOptions + GetParam().cjpegOptions);
    }

    // Reads `jpeg` for `colours` into `picture` and checks that it has `format`, the test
    // picture's size and every pixel as djpeg gives it with `djpegOptions`.
    void ExpectDecodedAsDjpeg(const std::string& jpeg, ColourOutput colours, PixelFormat format,
                              const std::string& djpegOptions, Bitmap& picture) const {
        // The picture comes back through a parameter because ASSERT macros return without a value
        // and so need a void function. They leave only this function, so a caller that goes on to
        // use `picture` has to check for a fatal failure itself.
        const testing::Stream file = testing::OpenStream(jpeg);
        picture = ReadJpeg(file.get(), colours);
        ASSERT_EQ(picture.Format(), format);
        ASSERT_EQ(picture.Width(), kWidth);
        ASSERT_EQ(picture.Height(), kHeight);
        EXPECT_EQ(DifferingPixels(picture, DecodeWithDjpeg(folder_, jpeg, djpegOptions)), 0);
    }

    ScratchFolder folder_;
};

// Colour files: the float inverse DCT with fancy upsampling and block smoothing, exactly as
// djpeg gives them with the same settings (its defaults apart from the DCT).
TEST_P(JpegMatchesReferenceDecoder, ColourFileGivesTheDecodersRgbExactly) {
    Bitmap picture;
    ExpectDecodedAsDjpeg(Encode("colour"), ColourOutput::TrueColour, PixelFormat::Rgb24,
                         "-dct float", picture);
}

// Grayscale files: one-pass quantisation to 236 levels with Floyd-Steinberg dithering, which is
// what djpeg does for a grayscale file when asked for 236 colours.
TEST_P(JpegMatchesReferenceDecoder, GrayscaleFileGivesTheDecodersQuantisedGraysExactly) {
    // Pixel gives a colour rather than an index, so the comparison catches a wrong palette entry
    // as well as a wrong index.
    Bitmap picture;
    ExpectDecodedAsDjpeg(Encode("gray", "-grayscale "), ColourOutput::TrueColour,
                         PixelFormat::Indexed8, "-dct float -colors 236 -dither fs", picture);
}

// For a screen of 8 bits or fewer: colour files through the two-pass quantiser to 236 colours
// with Floyd-Steinberg dithering, as djpeg quantises them by default when asked for 236 colours.
TEST_P(JpegMatchesReferenceDecoder, ColourFileForAPaletteScreenGivesTheQuantisersColoursExactly) {
    Bitmap picture;
    // Ends the test if the helper stopped at one of its assertions. Otherwise the loops below
    // would examine a picture already known to be wrong.
    ASSERT_NO_FATAL_FAILURE(ExpectDecodedAsDjpeg(Encode("colour"), ColourOutput::Palette,
                                                 PixelFormat::Indexed8,
                                                 "-dct float -colors 236 -dither fs", picture));
    // Collects the distinct colours in use. The lower bound rules out a picture reduced to a small
    // fixed palette, the upper one a quantiser that exceeds its 236 colours.
    std::set<ColourValue> colours;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) colours.insert(picture.Pixel(x, y));
    EXPECT_GT(colours.size(), 16u) << "the colours of the picture, not a few grays";
    EXPECT_LE(colours.size(), 236u);
}

// Each of the eight settings runs through the three tests above, which makes 24 tests. They vary
// the entropy coding, the scan order, the restart markers and the chroma sampling. cjpeg counts
// "-restart 1" in rows of coding units, not in single units.
INSTANTIATE_TEST_SUITE_P(
    EncoderSettings, JpegMatchesReferenceDecoder,
    ::testing::Values(ReferenceCase{"Baseline", ""}, ReferenceCase{"Progressive", "-progressive"},
                      ReferenceCase{"Arithmetic", "-arithmetic"},
                      ReferenceCase{"RestartEveryRow", "-restart 1"},
                      ReferenceCase{"Sampling420", "-sample 2x2"},
                      ReferenceCase{"Sampling422", "-sample 2x1"},
                      ReferenceCase{"Sampling444", "-sample 1x1"},
                      ReferenceCase{"Progressive444", "-progressive -sample 1x1 -quality 95"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

// Flat blocks at a quality whose DC steps are no multiple of 8 have samples halfway between two
// levels, which the float inverse DCT's C code rounds up and its x86-64 SSE2 code to even: the
// web build's library, without SIMD code, is patched to round as the SSE2 code does
// (cmake/web-patches), so that both builds give djpeg's pixels here.
TEST(JpegReader, FlatBlocksHalfwayBetweenLevelsAreRoundedAsTheDecoderDoes) {
    testing::Pnm picture{48, 32, 3, {}};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int tile = x / 8 + y / 8 * 6;
            for (int c = 0; c < 3; ++c)
                picture.samples.push_back(static_cast<std::uint8_t>(40 + 7 * tile + 50 * c));
        }
    }
    const struct {
        const char* cjpegOptions;
        const char* djpegOptions;
    } cases[] = {{"-quality 70 -sample 1x1", "-dct float"},
                 {"-quality 70 -sample 2x2", "-dct float"},
                 {"-quality 70 -grayscale", "-dct float -colors 236 -dither fs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cjpegOptions);
        ScratchFolder folder;
        const std::string jpeg = testing::EncodeWithCjpeg(folder, "flat", picture, c.cjpegOptions);
        EXPECT_EQ(
            DifferingPixels(ReadJpegFile(jpeg), DecodeWithDjpeg(folder, jpeg, c.djpegOptions)), 0);
    }
}

TEST(JpegReader, GrayscalePaletteHolds236EquallySpacedGrays) {
    ScratchFolder folder;
    const Bitmap picture = ReadJpegFile(
        testing::EncodeWithCjpeg(folder, "gray", testing::TexturedPicture(64, 64), "-grayscale"));
    // The palette has all 256 entries, but only the first 236 are compared below. The pixel
    // indexes must therefore stay under 236.
    ASSERT_EQ(picture.Palette().size(), 256u);
    for (std::uint32_t i = 0; i < 236; ++i) {
        // Adding 235 / 2 = 117 before the division rounds to the nearest level. Entry 0 gives 0,
        // entry 117 gives 29952 / 235 = 127, and entry 235 gives 60042 / 235 = 255, so the scale
        // runs from black to white.
        const std::uint32_t level = (i * 255 + 235 / 2) / 235;
        EXPECT_EQ(picture.Palette()[i], MakeColour(level, level, level)) << "entry " << i;
    }
    // Row holds the stored indexes, not colours. The set is ordered, so its last element is the
    // highest index in use.
    std::set<std::uint8_t> used;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) used.insert(picture.Row(y)[x]);
    }
    EXPECT_LT(*used.rbegin(), 236);
    // A gradient dithered over the levels uses many of them.
    EXPECT_GT(used.size(), 50u);
}

TEST(JpegReader, FileThatEndsEarlyIsDecodedAsFarAsItGoesAndFilledAsTheLibraryDoes) {
    // The reference is the machine's 64-bit djpeg, whose Huffman decoder fills a cut file from
    // another point than the 32-bit WebAssembly build of the same library; and the web build's
    // standard error is no descriptor that gtest can catch.
    if (testing::kWebBuild) GTEST_SKIP() << "a cut file is filled as the 64-bit library fills it";
    for (const char* options : {"", "-progressive"}) {
        SCOPED_TRACE(options);
        ScratchFolder folder;
        const std::string whole =
            testing::EncodeWithCjpeg(folder, "whole", testing::TexturedPicture(83, 61), options);
        Bytes bytes = testing::ReadBytes(whole);
        bytes.resize(bytes.size() * 3 / 5);
        const std::string cut = folder.File("cut.jpg");
        testing::WriteBytes(cut, bytes);

        // The library warns about the missing data; the warning is dropped, not printed.
        ::testing::internal::CaptureStderr();
        const Bitmap picture = ReadJpegFile(cut);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_EQ(picture.Width(), 83);
        ASSERT_EQ(picture.Height(), 61);
        EXPECT_EQ(DifferingPixels(picture, DecodeWithDjpeg(folder, cut, "-dct float")), 0);
        EXPECT_GT(DifferingPixels(picture, DecodeWithDjpeg(folder, whole, "-dct float")), 0);
    }
}

// Every prefix of a file either decodes to the full picture or fails with a decoder error.
TEST(JpegReader, FileCutAnywhereGivesThePictureOrADecoderError) {
    // With 17 rows the picture needs more than one row of coding units, whether these are 8 or 16
    // high, so "-restart 1" puts restart markers into the data and some cuts fall next to them.
    for (const char* options :
         {"-progressive -restart 1", "-restart 1", "-arithmetic -grayscale"}) {
        SCOPED_TRACE(options);
        ScratchFolder folder;
        const Bytes jpeg = testing::ReadBytes(
            testing::EncodeWithCjpeg(folder, "small", testing::TexturedPicture(24, 17), options));
        const std::size_t firstScan = MarkerOffset(jpeg, 0xDA);
        // Starts at 1, as ReadJpegBytes is not meant for empty input, and stops one byte short of
        // the whole file. Every length is decoded once, which is why the picture is so small.
        for (std::size_t length = 1; length < jpeg.size(); ++length) {
            try {
                const Bitmap picture = ReadJpegBytes(Bytes(jpeg.begin(), jpeg.begin() + length));
                EXPECT_EQ(picture.Width(), 24) << "cut at " << length;
                EXPECT_EQ(picture.Height(), 17) << "cut at " << length;
                // A picture may only come out once the cut lies beyond the start of the first scan
                // marker. A shorter prefix has no image data and must raise EJPEG; another
                // exception type would escape the catch and fail the test.
                EXPECT_GT(length, firstScan) << "cut at " << length;
            } catch (const EJPEG&) {
                // Cuts inside a marker segment feed the filler bytes to the marker's reader.
            }
        }
    }
}

TEST(JpegReader, FatalErrorsCarryTheRelease6aMessageNumbers) {
    ScratchFolder folder;
    const Bytes jpeg = testing::ReadBytes(
        testing::EncodeWithCjpeg(folder, "small", testing::TexturedPicture(16, 16), ""));
    Bytes twelveBit = jpeg;
    // The frame segment is laid out as FF C0, two length bytes, then the sample precision, which
    // puts the precision at offset 4. The rest of the file stays valid, so the precision alone
    // causes the error.
    twelveBit.at(MarkerOffset(jpeg, 0xC0) + 4) = 12;
    // A header that ends (with an end-of-image marker) before the frame, or after it.
    const auto headerUpTo = [&jpeg](std::uint8_t marker) {
        // Copies everything in front of the marker, then closes the file with FF D9. Cutting at C0
        // leaves no frame at all; cutting at DA leaves a frame without a scan, and the two have
        // different codes.
        Bytes header(jpeg.begin(),
                     jpeg.begin() + static_cast<std::ptrdiff_t>(MarkerOffset(jpeg, marker)));
        header.insert(header.end(), {0xFF, 0xD9});
        return header;
    };
    const std::string bmpText = "BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00";

    EXPECT_EQ(JpegErrorCode(Bytes{'h', 'e', 'l', 'l', 'o'}), 52);  // JERR_NO_SOI
    EXPECT_EQ(JpegErrorCode(Bytes(bmpText.begin(), bmpText.end())), 52);
    // A single byte already counts as input, so this is a missing start marker (52) and not an
    // empty file (41).
    EXPECT_EQ(JpegErrorCode(Bytes{0xFF}), 52);
    EXPECT_EQ(JpegErrorCode(twelveBit), 13);         // JERR_BAD_PRECISION
    EXPECT_EQ(JpegErrorCode(headerUpTo(0xC0)), 50);  // JERR_NO_IMAGE
    EXPECT_EQ(JpegErrorCode(headerUpTo(0xDA)), 58);  // JERR_SOF_NO_SOS

    const std::string empty = folder.File("empty.jpg");
    testing::WriteBytes(empty, {});
    // ADD_FAILURE is needed because a read that raises nothing would otherwise pass unnoticed.
    try {
        ReadJpegFile(empty);
        ADD_FAILURE() << "an empty file decoded";
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Message(), "JPEG error #41");  // JERR_INPUT_EMPTY
    }
}

// Every installed code with a release 6a name gets that release's number; the others keep their
// own. The release's table is read from the shared list of code names.
TEST(JpegReader, MessageCodesAreRenumberedByName) {
    std::ifstream list(WIROLIT_SHARED_DIR "/libjpeg-6a-message-codes.txt");
    if (!list) GTEST_SKIP() << "no shared list of release 6a message codes";
    std::map<std::string, int> release6a;
    // Each entry is a number, a space and a name: "58 JERR_SOF_NO_SOS" is stored as name to 58.
    // Blank lines and lines starting with # are skipped.
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t space = line.find(' ');
        release6a[line.substr(space + 1)] = std::stoi(line.substr(0, space));
    }
    // Guards against a shortened or misread list, whose lost names would silently be expected to
    // keep their own numbers.
    ASSERT_EQ(release6a.size(), 120u);
    // With JMESSAGE defined, including jerror.h again expands each message to its code's name as a
    // string. The enumeration comes from the same list in the same order, so the position in this
    // vector equals the installed code.
    const std::vector<std::string> installed = {
#define JMESSAGE(code, string) #code,
#include <jerror.h>
    };
    // Counts the codes that really change. Zero would mean the installed numbers already match the
    // release, and the test could not tell a renumbering from a function that returns its
    // argument.
    int renumbered = 0;
    for (int code = 0; code < static_cast<int>(installed.size()); ++code) {
        const auto found = release6a.find(installed[code]);
        const int expected = found == release6a.end() ? code : found->second;
        EXPECT_EQ(Release6aMessageCode(code), expected) << installed[code];
        if (expected != code) ++renumbered;
    }
    EXPECT_GT(renumbered, 0);
    // A number beyond the installed table comes back unchanged.
    EXPECT_EQ(Release6aMessageCode(5000), 5000);
}

TEST(JpegReader, PictureLargerThanTheLimitIsRefusedBeforeDecoding) {
    for (const char* options : {"", "-progressive -sample 1x1"}) {
        SCOPED_TRACE(options);
        ScratchFolder folder;
        Bytes jpeg = testing::ReadBytes(
            testing::EncodeWithCjpeg(folder, "small", testing::TexturedPicture(16, 16), options));
        const std::map<std::size_t, std::uint8_t> markers = HeaderMarkers(jpeg);
        // Offset 0 belongs to the start-of-image marker, so it can stand for "no frame found".
        // Both frame types are looked for because the second option set writes a progressive frame
        // (C2) instead of a baseline one (C0).
        std::size_t frame = 0;
        for (const auto& [offset, code] : markers) {
            if (code == 0xC0 || code == 0xC2) frame = offset;
        }
        ASSERT_NE(frame, 0u);
        // 65000 x 65000, within the format's limits.
        for (const std::size_t at : {frame + 5, frame + 7}) {
            // Height is stored at offset 5 of the frame segment and width at offset 7, both
            // big-endian: 0xFDE8 = 253 x 256 + 232 = 65000. The scan data still belongs to a 16 x
            // 16 picture, so the refusal has to come from the header alone.
            jpeg[at] = 0xFD;
            jpeg[at + 1] = 0xE8;
        }
        EXPECT_THROW(ReadJpegBytes(jpeg), EOutOfMemory);
    }
}

// Four-sample pixels in flat halves of two colours, the stored samples given per half.
struct FourComponentCase {
    // `left` and `right` are handed to the compressor as CMYK samples; `fileColourSpace` decides
    // whether it stores them as they are or converts them to YCCK first.
    const char* name;
    J_COLOR_SPACE fileColourSpace;
    bool adobeMarker;
    std::uint8_t left[4];
    std::uint8_t right[4];
    ColourValue leftColour;
    ColourValue rightColour;
};

void PrintTo(const FourComponentCase& c, std::ostream* out) {
    *out << c.name;
}

class FourComponentJpeg : public ::testing::TestWithParam<FourComponentCase> {};

TEST_P(FourComponentJpeg, ConvertsToRgb) {
    const FourComponentCase& c = GetParam();
    ScratchFolder folder;
    const std::string path = folder.File("four.jpg");
    // The colours meet at x = 8, the border between two 8 x 8 blocks, so a component stored at
    // full resolution has only flat blocks. Together with quality 100 this keeps the coding error
    // small.
    testing::WriteWithCompressor(path, {16, 16, 4, JCS_CMYK, c.fileColourSpace, c.adobeMarker, 100,
                                        [&c](int x, int, int component) {
                                            return x < 8 ? c.left[component] : c.right[component];
                                        }});
    const Bitmap picture = ReadJpegFile(path);
    ASSERT_EQ(picture.Format(), PixelFormat::Rgb24);
    ASSERT_EQ(picture.Width(), 16);
    ASSERT_EQ(picture.Height(), 16);
    // The round trip through the encoder may move a sample by one or two.
    const auto near = [](ColourValue a, ColourValue b) {
        // Written with additions because the channels are unsigned: for p = 0 and q = 1 the
        // difference p - q would wrap to a huge number, while 0 + 2 >= 1 holds.
        const auto close = [](std::uint32_t p, std::uint32_t q) {
            return p + 2 >= q && q + 2 >= p;
        };
        return close(RedOf(a), RedOf(b)) && close(GreenOf(a), GreenOf(b)) &&
               close(BlueOf(a), BlueOf(b));
    };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const ColourValue expected = x < 8 ? c.leftColour : c.rightColour;
            EXPECT_PRED2(near, picture.Pixel(x, y), expected) << "at " << x << "," << y;
        }
    }
}

// With an Adobe marker the samples are stored inverted (255 - ink): red = C x K / 255.
// Without it they are the inks: red = (255 - C) x (255 - K) / 255.
INSTANTIATE_TEST_SUITE_P(Layouts, FourComponentJpeg,
                         ::testing::Values(FourComponentCase{"AdobeCmyk",
                                                             JCS_CMYK,
                                                             true,
                                                             {200, 100, 50, 220},
                                                             {255, 0, 255, 255},
                                                             MakeColour(173, 86, 43),
                                                             MakeColour(255, 0, 255)},
                                           FourComponentCase{"AdobeYcck",
                                                             JCS_YCCK,
                                                             true,
                                                             {200, 100, 50, 220},
                                                             {0, 255, 128, 255},
                                                             MakeColour(173, 86, 43),
                                                             MakeColour(0, 255, 128)},
                                           FourComponentCase{"PlainCmyk",
                                                             JCS_CMYK,
                                                             false,
                                                             {55, 155, 205, 35},
                                                             {0, 255, 0, 0},
                                                             MakeColour(173, 86, 43),
                                                             MakeColour(255, 0, 255)}),
                         [](const ::testing::TestParamInfo<FourComponentCase>& info) {
                             // In the cases above, 200 and 220 give 200 x 220 / 255 = 172.5,
                             // rounded to 173. PlainCmyk holds 55 and 35, the complements of these
                             // samples, and so has to reach the same red.
                             return info.param.name;
                         });

TEST(JpegReader, APaletteScreenLeavesGrayAndFourComponentFilesAsTheyAre) {
    ScratchFolder folder;
    const std::string gray =
        testing::EncodeWithCjpeg(folder, "gray", testing::TexturedPicture(40, 30), "-grayscale");
    const std::string cmyk = folder.File("four.jpg");
    testing::WriteWithCompressor(
        cmyk, {16, 16, 4, JCS_CMYK, JCS_CMYK, true, 100, [](int x, int y, int component) {
                   // The sum can pass 255 and then wraps in the cast: x = 15, y = 15, component 3
                   // gives 258, stored as 2.
                   return static_cast<std::uint8_t>(x * 16 + y + component);
               }});
    for (const std::string& path : {gray, cmyk}) {
        const Bitmap asDecoded = ReadJpegFile(path);
        // Opens the file a second time, so that this read starts at its beginning again.
        const testing::Stream file = testing::OpenStream(path);
        const Bitmap forPalette = ReadJpeg(file.get(), ColourOutput::Palette);
        ASSERT_EQ(forPalette.Format(), asDecoded.Format()) << path;
        ASSERT_EQ(forPalette.Width(), asDecoded.Width()) << path;
        for (std::int32_t y = 0; y < asDecoded.Height(); ++y)
            for (std::int32_t x = 0; x < asDecoded.Width(); ++x)
                ASSERT_EQ(forPalette.Pixel(x, y), asDecoded.Pixel(x, y)) << path;
    }
}

TEST(JpegReader, ScreensOfEightBitsOrFewerTakeColourFilesInAPalette) {
    // The tested depths put the change between 8 and 15 bits per pixel.
    for (const int bits : {1, 4, 8})
        EXPECT_EQ(ColourOutputForScreen(bits), ColourOutput::Palette) << bits;
    for (const int bits : {15, 16, 24, 32})
        EXPECT_EQ(ColourOutputForScreen(bits), ColourOutput::TrueColour) << bits;
}

TEST(JpegReader, TwoComponentFileIsRefused) {
    ScratchFolder folder;
    const std::string path = folder.File("two.jpg");
    // JCS_UNKNOWN on both sides keeps the compressor from converting the samples, so a file with
    // exactly two components results. The refusal is an EInvalidGraphic, not an EJPEG with a
    // library code.
    testing::WriteWithCompressor(
        path, {8, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, false, 90,
               [](int x, int y, int c) { return static_cast<std::uint8_t>(x * 30 + y + c); }});
    try {
        ReadJpegFile(path);
        ADD_FAILURE() << "a two-component file decoded";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "JPEG image with 2 colour components is not supported");
    }
}

TEST(JpegReader, GivesTheJfifDensityAsPixelsPerMetre) {
    struct Case {
        int unit, x, y;
        std::optional<Resolution> expected;
    };
    // Unit 1 is dots per inch, so 300 becomes 300 / 0.0254, about 11811 per metre; unit 2 is dots
    // per centimetre, so 40 becomes 4000. A zero on one axis is enough to give no resolution at
    // all.
    const Case cases[] = {
        {1, 300, 150, Resolution{300 / 0.0254, 150 / 0.0254}},
        {2, 40, 40, Resolution{4000, 4000}},
        {0, 1, 1, std::nullopt},  // an aspect ratio only
        {1, 0, 72, std::nullopt},
    };
    ScratchFolder folder;
    const std::string path = folder.File("dense.jpg");
    for (const Case& c : cases) {
        testing::CompressorInput input{4,         4,     3,  JCS_RGB,
                                       JCS_YCbCr, false, 90, [](int, int, int) { return 128; }};
        input.densityUnit = c.unit;
        input.xDensity = c.x;
        input.yDensity = c.y;
        testing::WriteWithCompressor(path, input);
        const std::optional<Resolution> got = ReadJpegFile(path).FileResolution();
        // Compares presence first, so the values below are read only when both sides hold one.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.unit << " " << c.x;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->x, c.expected->x);
        EXPECT_DOUBLE_EQ(got->y, c.expected->y);
    }
}

}  // namespace
}  // namespace wirolit
