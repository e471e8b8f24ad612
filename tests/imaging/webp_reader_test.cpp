/*
 * Feeds WebP files held in memory to ReadWebp and checks the bitmaps against dwebp's output or
 * known source pixels, and the failures against exact error texts. The inputs are made at run
 * time: a fixture picture goes into a scratch folder, the command-line tools cwebp, img2webp or
 * webpmux turn it into WebP, and the result is read back as bytes, so those tools and dwebp must
 * be runnable from the shell. The hostile cases start from the same kinds of valid files and then
 * cut or overwrite them, which ties each error to one known change.
 */
#include "imaging/webp_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/jpeg_fixtures.h"
#include "support/read_failure.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

Bitmap ReadWebpBytes(const Bytes& bytes) {
    // The stream reads directly from the vector's storage, so `bytes` has to outlive it. The
    // const_cast only satisfies fmemopen's signature: mode "rb" never writes to the buffer.
    const testing::Stream file(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!file) throw std::runtime_error("fmemopen failed");
    return ReadWebp(file.get());
}

// Two different odd sides: swapped axes show up, and a 24-bit row takes 135 bytes, not a multiple
// of 4, so a mistake in row padding does too. The fixed coordinates used below must stay inside
// this size.
constexpr int kWidth = 45;
constexpr int kHeight = 29;

// A PAM with alpha: a textured body, opaque, on a background that fades from opaque at the left
// to transparent at the right, with a transparent hole through the body.
void WriteCutOutPam(const std::string& path) {
    const testing::Pnm texture = testing::TexturedPicture(kWidth, kHeight);
    const std::string header = "P7\nWIDTH " + std::to_string(kWidth) + "\nHEIGHT " +
                               std::to_string(kHeight) +
                               "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    Bytes bytes(header.begin(), header.end());
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The bounds are strict: the hole is columns 21 to 24 and rows 6 to 21, inside a body
            // of columns 11 to 34 on the same rows.
            const bool hole = x > 20 && x < 25 && y > 5 && y < 22;
            const bool body = x > 10 && x < 35 && y > 5 && y < 22 && !hole;
            const std::uint8_t* rgb = texture.At(x, y);
            // Outside the body, opacity falls with x in integer steps: 255 at column 0, 255 - 127
            // = 128 at column 22, and exactly 0 at column 44, which the white check on the right
            // edge relies on.
            const int alpha = hole ? 0 : body ? 255 : 255 - x * 255 / (kWidth - 1);
            bytes.insert(bytes.end(), {rgb[0], rgb[1], rgb[2], static_cast<std::uint8_t>(alpha)});
        }
    }
    testing::WriteBytes(path, bytes);
}

// dwebp's decoding of `webp`, each pixel composed over white by its opacity.
std::vector<ColourValue> DecodeWithDwebp(const ScratchFolder& folder, const std::string& webp) {
    const std::string out = folder.File("reference.pam");
    if (testing::Run("dwebp -quiet -pam '" + webp + "' -o '" + out + "'") != 0)
        throw std::runtime_error("dwebp failed for " + webp);
    const Bytes bytes = testing::ReadBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find("ENDHDR\n");
    // rfind with position 0 acts as a "starts with" test. Four samples per pixel must be confirmed
    // here because the loop below steps by 4 bytes.
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos ||
        text.find("DEPTH 4") == std::string::npos) {
        throw std::runtime_error("unexpected PAM header");
    }
    std::vector<ColourValue> pixels;
    // The 7 skips "ENDHDR\n" itself, so `at` starts on the first sample.
    for (std::size_t at = end + 7; at + 4 <= bytes.size(); at += 4) {
        const auto over = [&](int c) {
            // Adding 127 before dividing by 255 rounds to the nearest integer. Sample 100 at
            // opacity 128 gives (12800 + 32385 + 127) / 255 = 177. Opacity 255 returns the sample
            // unchanged and opacity 0 gives 255. The comparison is exact, so the reader has to
            // round to the same values.
            return (bytes[at + c] * bytes[at + 3] + 255u * (255u - bytes[at + 3]) + 127) / 255;
        };
        pixels.push_back(MakeColour(over(0), over(1), over(2)));
    }
    return pixels;
}

// Goes row by row from the top, the order of samples in a PAM, so the result can be compared index
// by index with DecodeWithDwebp's.
std::vector<ColourValue> PixelsOf(const Bitmap& picture) {
    std::vector<ColourValue> pixels;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) pixels.push_back(picture.Pixel(x, y));
    return pixels;
}

struct ReferenceCase {
    // Becomes part of the GoogleTest test name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    const char* name;
    bool alpha;
    const char* cwebpOptions;
    // The chunk that marks the kind of file the case is about.
    const char* chunk;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the struct
// as raw bytes.
void PrintTo(const ReferenceCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest builds a new fixture object for each parameter, so every case constructs its own
// folder_.
class WebpMatchesReferenceDecoder : public ::testing::TestWithParam<ReferenceCase> {
  protected:
    ScratchFolder folder_;
};

TEST_P(WebpMatchesReferenceDecoder, PixelsAreTheReferenceDecodersComposedOverWhite) {
    const ReferenceCase& c = GetParam();
    const std::string source = folder_.File(c.alpha ? "source.pam" : "source.ppm");
    if (c.alpha) {
        WriteCutOutPam(source);
    } else {
        testing::WritePnm(source, testing::TexturedPicture(kWidth, kHeight));
    }
    const std::string webp = folder_.File("picture.webp");
    ASSERT_EQ(testing::Run(std::string("cwebp -quiet ") + c.cwebpOptions + " '" + source +
                           "' -o '" + webp + "'"),
              0);
    const Bytes bytes = testing::ReadBytes(webp);
    // Guards the case itself: if the encoder chose another form, the pixels could still match
    // while the intended decoding path went untested. The trailing space in "VP8 " tells it from
    // "VP8L" and "VP8X".
    ASSERT_NE(std::string(bytes.begin(), bytes.end()).find(c.chunk), std::string::npos);

    const Bitmap picture = ReadWebpBytes(bytes);
    ASSERT_EQ(picture.Format(), PixelFormat::Rgb24);
    ASSERT_EQ(picture.Width(), kWidth);
    ASSERT_EQ(picture.Height(), kHeight);
    EXPECT_FALSE(picture.FileResolution().has_value());
    EXPECT_EQ(PixelsOf(picture), DecodeWithDwebp(folder_, webp));
    if (c.alpha) {
        // The transparent hole and the transparent right edge are background.
        EXPECT_EQ(picture.Pixel(22, 12), clWhite);
        EXPECT_EQ(picture.Pixel(kWidth - 1, 0), clWhite);
    }
}

// "-alpha_q 100" keeps the opacity plane lossless, so the hole and right edge stay exactly
// transparent even where the colours are lossy.
INSTANTIATE_TEST_SUITE_P(
    Files, WebpMatchesReferenceDecoder,
    ::testing::Values(ReferenceCase{"Lossless", false, "-lossless", "VP8L"},
                      ReferenceCase{"Lossy", false, "-q 70", "VP8 "},
                      ReferenceCase{"LosslessCutOut", true, "-lossless", "VP8L"},
                      ReferenceCase{"LossyCutOut", true, "-q 70 -alpha_q 100", "ALPH"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

// A lossless animation of two frames, the textured picture and its negative.
Bytes Animation(const ScratchFolder& folder) {
    const testing::Pnm first = testing::TexturedPicture(kWidth, kHeight);
    testing::Pnm second = first;
    // 255 is odd, so no sample equals its own negative: a reader that returned the second frame
    // would differ at every pixel.
    for (std::uint8_t& sample : second.samples) sample = static_cast<std::uint8_t>(255 - sample);
    testing::WritePnm(folder.File("first.ppm"), first);
    testing::WritePnm(folder.File("second.ppm"), second);
    const std::string webp = folder.File("animation.webp");
    if (testing::Run("img2webp -lossless '" + folder.File("first.ppm") + "' '" +
                     folder.File("second.ppm") + "' -o '" + webp + "' >/dev/null 2>&1") != 0)
        throw std::runtime_error("img2webp failed");
    return testing::ReadBytes(webp);
}

// An animation gives its first frame; lossless frames are the pictures they were made from.
TEST(WebpReader, AnimationGivesItsFirstFrame) {
    ScratchFolder folder;
    const Bytes bytes = Animation(folder);
    ASSERT_NE(std::string(bytes.begin(), bytes.end()).find("ANMF"), std::string::npos);
    const Bitmap picture = ReadWebpBytes(bytes);
    ASSERT_EQ(picture.Width(), kWidth);
    ASSERT_EQ(picture.Height(), kHeight);
    const testing::Pnm first = testing::TexturedPicture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* s = first.At(x, y);
            // The expected pixels come from the source picture, since dwebp does not decode
            // animations.
            ASSERT_EQ(picture.Pixel(x, y), MakeColour(s[0], s[1], s[2])) << x << ", " << y;
        }
    }
}

// A first frame smaller than the canvas lies on the canvas as it starts, transparent: white.
TEST(WebpReader, FirstFrameSmallerThanTheCanvasLiesOnWhite) {
    ScratchFolder folder;
    testing::WritePnm(folder.File("small.ppm"),
                      {10, 8, 3, [] {
                           Bytes samples;
                           for (int i = 0; i < 80; ++i)
                               samples.insert(samples.end(), {200, 30, 60});
                           return samples;
                       }()});
    testing::WritePnm(folder.File("big.ppm"), testing::TexturedPicture(kWidth, kHeight));
    const std::string webp = folder.File("offset.webp");
    // webpmux's "+100+6+4" means 100 ms at offset (6, 4); WebP stores frame offsets halved, so
    // they must be even. The second frame, at (0, 0), stretches the canvas to the full 45 x 29.
    ASSERT_EQ(
        testing::Run("cwebp -quiet -lossless '" + folder.File("small.ppm") + "' -o '" +
                     folder.File("small.webp") + "' && cwebp -quiet -lossless '" +
                     folder.File("big.ppm") + "' -o '" + folder.File("big.webp") +
                     "' && webpmux -frame '" + folder.File("small.webp") + "' +100+6+4 -frame '" +
                     folder.File("big.webp") + "' +100+0+0 -o '" + webp + "' >/dev/null"),
        0);
    const Bitmap picture = ReadWebpBytes(testing::ReadBytes(webp));
    ASSERT_EQ(picture.Width(), kWidth);
    ASSERT_EQ(picture.Height(), kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The 10 x 8 frame at (6, 4) covers columns 6 to 15 and rows 4 to 11.
            const bool inFrame = x >= 6 && x < 16 && y >= 4 && y < 12;
            ASSERT_EQ(picture.Pixel(x, y), inFrame ? MakeColour(200, 30, 60) : clWhite)
                << x << ", " << y;
        }
    }
}

// --- Hostile files -------------------------------------------------------------------------

std::string ErrorOf(const Bytes& bytes) {
    return testing::FailureOf([&] { ReadWebpBytes(bytes); });
}

const std::string kShort = "EReadError: Stream read error";

// Overwrites in place without a bounds check, so at + count must not exceed the size. For example,
// 16383 in 3 bytes becomes FF 3F 00.
void SetLittleEndian(Bytes& bytes, std::size_t at, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// File names are fixed, so a second call in the same folder overwrites the first call's files;
// earlier results survive because the bytes are returned.
Bytes Encode(const ScratchFolder& folder, const std::string& options, bool alpha = false) {
    const std::string source = folder.File(alpha ? "s.pam" : "s.ppm");
    if (alpha) {
        WriteCutOutPam(source);
    } else {
        testing::WritePnm(source, testing::TexturedPicture(kWidth, kHeight));
    }
    const std::string webp = folder.File("s.webp");
    if (testing::Run("cwebp -quiet " + options + " '" + source + "' -o '" + webp + "'") != 0)
        throw std::runtime_error("cwebp failed");
    return testing::ReadBytes(webp);
}

TEST(WebpHostileFiles, FileCutAnywhereIsAShortFile) {
    ScratchFolder folder;
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"lossless", Encode(folder, "-lossless")},
        {"lossless, alpha", Encode(folder, "-lossless", true)},
        {"lossy with metadata", Encode(folder, "-q 70 -metadata all")},
        {"lossy, alpha", Encode(folder, "-q 70", true)},
        {"animation", Animation(folder)},
    };
    for (const auto& [name, whole] : files) {
        SCOPED_TRACE(name);
        // Every chunk boundary and a few points inside each chunk.
        std::vector<std::size_t> cuts = {0, 4, 11, 12, 16, 20};
        for (std::size_t at = 12; at + 8 <= whole.size();) {
            const std::size_t size = whole[at + 4] | whole[at + 5] << 8 | whole[at + 6] << 16 |
                                     std::size_t{whole[at + 7]} << 24;
            // A chunk is an 8-byte header, its payload and a pad byte if the size is odd: size 5
            // advances 8 + 5 + 1 = 14.
            const std::size_t next = at + 8 + size + size % 2;
            // Before the chunk, inside its size field, halfway through its payload, and one byte
            // before its end, which for an odd size drops only the pad byte.
            for (const std::size_t cut : {at, at + 6, at + 8 + size / 2, next - 1})
                if (cut < whole.size()) cuts.push_back(cut);
            at = next;
        }
        for (const std::size_t cut : cuts) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            // The size in the RIFF header is left as it was, so it promises more than the cut file
            // holds.
            EXPECT_EQ(ErrorOf(Bytes(whole.begin(), whole.begin() + cut)), kShort);
        }
    }
}

TEST(WebpHostileFiles, EachBrokenStructureGivesItsError) {
    ScratchFolder folder;
    const Bytes lossless = Encode(folder, "-lossless");
    const Bytes lossy = Encode(folder, "-q 70");
    const Bytes animation = Animation(folder);
    // The canvas offsets used below hold only if this chunk comes first: 12 bytes of RIFF header,
    // 8 of chunk header and 4 of flags put the canvas width at 24.
    ASSERT_EQ(std::string(animation.begin() + 12, animation.begin() + 16), "VP8X");
    struct Case {
        const char* name;
        Bytes file;
        std::string error;
    };
    // Takes the file by value, so the shared originals stay intact and calls can nest, as for the
    // 16384 x 16385 canvas, which needs 16383 at 24 and 16384 at 27.
    const auto changed = [](Bytes bytes, std::size_t at, std::uint64_t value, int count) {
        SetLittleEndian(bytes, at, value, count);
        return bytes;
    };
    const auto damaged = [](Bytes bytes, std::size_t from) {
        // XOR with a nonzero value changes every byte it touches. Starting at 25 spares bytes 20
        // to 24, the signature and dimensions of a leading VP8L chunk, so the damage falls on the
        // coded data.
        for (std::size_t i = from; i < bytes.size(); i += 3) bytes[i] ^= 0x5A;
        return bytes;
    };
    Bytes randomTail = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
    std::uint32_t noise = 7;
    for (int i = 0; i < 4096; ++i) {
        // A fixed seed gives the same bytes on every run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        noise = noise * 1664525u + 1013904223u;
        randomTail.push_back(static_cast<std::uint8_t>(noise >> 24));
    }
    // The RIFF size leaves out its own 8-byte header: 12 + 4096 - 8 = 4100. With a true size, the
    // file is not rejected merely as short.
    SetLittleEndian(randomTail, 4, static_cast<std::uint32_t>(randomTail.size() - 8), 4);
    const std::size_t lossyFrame = std::string(lossy.begin(), lossy.end()).find("\x9D\x01\x2A");
    // The offset is used as an index below, so a missing start code has to stop the test here.
    ASSERT_NE(lossyFrame, std::string::npos);
    const std::string kDamaged = "EInvalidGraphic: WebP image data is damaged";
    // The extended header's canvas, each side less one in 24 bits, is at bytes 24 to 29. Only
    // an animation's canvas may differ from its pictures.
    const std::vector<Case> cases = {
        {"a RIFF file of another form", changed(lossless, 8, 0x45564157, 4),  // "WAVE"
         "EInvalidGraphic: WebP signature is not valid"},
        {"a RIFF size that claims 4 GB", changed(lossy, 4, 0xFFFFFFF0u, 4), kShort},
        {"an image chunk that claims 4 GB", changed(lossy, 16, 0xFFFFFFF0u, 4), kDamaged},
        // Past 2^32 pixels the library refuses the canvas itself.
        {"an animation canvas of 2^24 x 2^24", changed(animation, 24, 0xFFFFFFFFFFFFu, 6),
         kDamaged},
        {"an animation canvas of 16384 x 16385",
         changed(changed(animation, 24, 16383, 3), 27, 16384, 3), "EOutOfMemory: Out of memory"},
        {"a picture larger than the animation canvas", changed(animation, 24, 4, 3),
         "EInvalidGraphic: WebP animation is not valid"},
        {"lossless data damaged", damaged(lossless, 25), kDamaged},
        // Lossy data has no checksum: only its structure can be found damaged.
        {"a lossy frame without its start code", changed(lossy, lossyFrame, 0, 3), kDamaged},
        {"random bytes after the signature", randomTail, kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.file), c.error);
    }
}

}  // namespace
}  // namespace wirolit
