#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/jpeg_reader.h"
#include "platform/errors.h"
#include "platform/interruption.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::MarkerOffset;
using testing::Pnm;
using testing::ScratchFolder;

Bitmap ReadJpegFileInBands(const std::string& path, int bands) {
    const testing::Stream file = testing::OpenStream(path);
    return ReadJpegInBands(file.get(), ColourOutput::TrueColour, bands);
}

// The same decoding of the file's bytes in memory, as a web page's file is read.
Bitmap ReadJpegBytesInBands(const Bytes& bytes, int bands) {
    const testing::Stream stream(
        fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
    if (!stream) throw std::runtime_error("fmemopen failed");
    BitmapSink sink;
    ReadJpegBytesInto(stream.get(), bytes, ColourOutput::TrueColour, sink, bands);
    return std::move(sink.Picture());
}

// The rows of two pictures of the same storage are the same bytes.
::testing::AssertionResult SamePixels(const Bitmap& a, const Bitmap& b) {
    if (a.Format() != b.Format() || a.Width() != b.Width() || a.Height() != b.Height()) {
        return ::testing::AssertionFailure() << "different sizes or formats";
    }
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) * a.BitsPerPixel() / 8;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) {
            return ::testing::AssertionFailure() << "row " << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

// Decoded in bands on several threads, a picture is byte for byte the one-pass decoding, with
// and without restart markers (at every row, or every few MCUs so that only some rows start at
// one), for odd sizes and every chroma subsampling, and for tall pictures; read from a file and
// from its bytes in memory.
TEST(JpegBands, BandedDecodingGivesTheOnePassPixels) {
    struct Case {
        int width, height;
        const char* options;
    };
    const Case cases[] = {
        {211, 173, "-sample 2x2"},
        {211, 173, "-sample 2x2 -restart 1"},
        {211, 173, "-sample 2x2 -restart 5B"},
        {97, 301, "-sample 2x1 -restart 1"},
        {97, 301, "-sample 2x1"},
        {150, 67, "-sample 1x1 -restart 2"},
        {150, 67, "-sample 1x1"},
        {64, 129, "-sample 1x2 -restart 3B"},
        {33, 250, "-sample 1x2"},
        // The lowest bands pass over more iMCU rows than one call of the library passes over.
        {40, 2100, "-sample 2x2"},
        {24, 1500, "-sample 1x1 -restart 7B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.options);
        ScratchFolder folder;
        const std::string jpeg = testing::EncodeWithCjpeg(
            folder, "banded", testing::TexturedPicture(c.width, c.height), c.options);
        const Bytes bytes = testing::ReadBytes(jpeg);
        const Bitmap plain = ReadJpegFileInBands(jpeg, 1);
        for (const int bands : {2, 3, 7, 64}) {
            EXPECT_TRUE(SamePixels(ReadJpegFileInBands(jpeg, bands), plain)) << bands << " bands";
            EXPECT_TRUE(SamePixels(ReadJpegBytesInBands(bytes, bands), plain))
                << bands << " bands from memory";
        }
    }
}

// A check that asks to stop at its `stopAt`-th question.
class StopAfter final : public InterruptionCheck {
  public:
    explicit StopAfter(int stopAt) : left_(stopAt) {}
    bool StopRequested() override { return --left_ <= 0; }
    int Asked(int stopAt) const { return stopAt - left_; }

  private:
    int left_;
};

// A caller's interruption check stops a decoding between the library's row calls, in one pass,
// in bands whose helpers then stop too (the sanitizers' run finds a helper left running), and
// for gray files; the decoder decodes again afterwards.
TEST(JpegBands, DecodingStopsBetweenRowCallsWhenTheCallerAsks) {
    ScratchFolder folder;
    const Pnm texture = testing::TexturedPicture(64, 1200);
    const std::string colour = testing::EncodeWithCjpeg(folder, "colour", texture, "-sample 2x2");
    const std::string gray = testing::EncodeWithCjpeg(folder, "gray", texture, "-grayscale");
    for (const std::string& path : {colour, gray}) {
        for (const int bands : {1, 4}) {
            SCOPED_TRACE(path + " in " + std::to_string(bands) + " bands");
            StopAfter check(3);
            {
                const ScopedInterruption scope(check);
                EXPECT_THROW(ReadJpegFileInBands(path, bands), Interrupted);
            }
            EXPECT_EQ(check.Asked(3), 3);
            EXPECT_TRUE(SamePixels(ReadJpegFileInBands(path, bands), ReadJpegFileInBands(path, 1)));
        }
    }
}

// The error that `read` raises, or "" when it gives a picture, then stored in `picture`.
std::string BandedOutcome(const std::function<Bitmap()>& read, Bitmap& picture) {
    try {
        picture = read();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// Damaged files give in bands what they give in one pass, the same pixels or the same error: a
// restart marker numbered out of turn or missing, a file cut inside the data, and a second frame
// after the data, which only the end of the decoding meets. A file with a long tail after its
// end-of-image marker, read by each band on its own instead of once for all, decodes whole. The
// same bytes in memory give the same outcome.
TEST(JpegBands, BandedDecodingOfDamagedFilesGivesTheOnePassOutcome) {
    ScratchFolder folder;
    const Pnm texture = testing::TexturedPicture(120, 160);
    const Bytes whole = testing::ReadBytes(
        testing::EncodeWithCjpeg(folder, "whole", texture, "-sample 2x2 -restart 1"));
    const Bytes plainWhole =
        testing::ReadBytes(testing::EncodeWithCjpeg(folder, "plain", texture, "-sample 2x2"));
    std::vector<std::size_t> restarts;
    for (std::size_t i = MarkerOffset(whole, 0xDA); i + 1 < whole.size(); ++i) {
        if (whole[i] == 0xFF && whole[i + 1] >= 0xD0 && whole[i + 1] <= 0xD7) restarts.push_back(i);
    }
    ASSERT_GT(restarts.size(), 6u);
    Bytes misnumbered = whole;
    misnumbered[restarts[4] + 1] = 0xD0 + ((whole[restarts[4] + 1] - 0xD0 + 3) & 7);
    Bytes missing(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(restarts[3]));
    missing.insert(missing.end(), whole.begin() + static_cast<std::ptrdiff_t>(restarts[3]) + 2,
                   whole.end());
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    auto longTail = [&](Bytes jpeg) {
        jpeg.resize(jpeg.size() + texture.width * texture.height * 3, 0x55);
        return jpeg;
    };
    for (const auto& [name, bytes] :
         std::map<std::string, Bytes>{{"misnumbered", misnumbered},
                                      {"missing", missing},
                                      {"cut", cut},
                                      {"second frame, restarts", testing::WithSecondFrame(whole)},
                                      {"second frame", testing::WithSecondFrame(plainWhole)},
                                      {"long tail, restarts", longTail(whole)},
                                      {"long tail", longTail(plainWhole)}}) {
        SCOPED_TRACE(name);
        const Bytes& damaged = bytes;
        const std::string path = folder.File("damaged.jpg");
        testing::WriteBytes(path, damaged);
        Bitmap plain;
        const std::string plainError =
            BandedOutcome([&] { return ReadJpegFileInBands(path, 1); }, plain);
        for (const int bands : {2, 5}) {
            for (const bool inMemory : {false, true}) {
                SCOPED_TRACE(std::to_string(bands) + (inMemory ? " bands from memory" : " bands"));
                Bitmap banded;
                EXPECT_EQ(BandedOutcome(
                              [&] {
                                  return inMemory ? ReadJpegBytesInBands(damaged, bands)
                                                  : ReadJpegFileInBands(path, bands);
                              },
                              banded),
                          plainError);
                if (plainError.empty()) {
                    EXPECT_TRUE(SamePixels(banded, plain));
                }
            }
        }
    }
}

}  // namespace
}  // namespace wirolit
