#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "detection/segmentation.h"
#include "imaging/jpeg_reader.h"
#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/recording_progress.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

// The body as the window finds it: the whole picture loaded, then detected.
DetectedBody LoadThenDetect(const std::string& path, std::int32_t threshold) {
    const Bitmap picture = LoadPicture(path);
    DetectedBody body;
    body.width = picture.Width();
    body.height = picture.Height();
    body.fileResolution = picture.FileResolution();
    body.mask = BlankMask(body.width, body.height);
    testing::RecordingProgress bar;
    DetectObject(picture, body.mask, threshold, body.objectPixelCount, body.firstObjectRow,
                 body.lastObjectRow, bar);
    return body;
}

DetectedBody DetectWhileLoading(const std::string& path, std::int32_t threshold) {
    MaskSink sink(threshold);
    LoadPictureInto(path, sink);
    return sink.Finish();
}

DetectedBody DetectWhileDecodingInBands(const std::string& path, std::int32_t threshold,
                                        int bands) {
    MaskSink sink(threshold);
    const testing::Stream file = testing::OpenStream(path);
    ReadJpegInto(file.get(), ColourOutput::TrueColour, sink, bands);
    return sink.Finish();
}

::testing::AssertionResult SameBody(const DetectedBody& a, const DetectedBody& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    if (a.objectPixelCount != b.objectPixelCount || a.firstObjectRow != b.firstObjectRow ||
        a.lastObjectRow != b.lastObjectRow) {
        return ::testing::AssertionFailure()
               << "numbers differ: " << a.objectPixelCount << " " << a.firstObjectRow << " "
               << a.lastObjectRow << " against " << b.objectPixelCount << " " << b.firstObjectRow
               << " " << b.lastObjectRow;
    }
    if (a.fileResolution.has_value() != b.fileResolution.has_value() ||
        (a.fileResolution && (a.fileResolution->x != b.fileResolution->x ||
                              a.fileResolution->y != b.fileResolution->y))) {
        return ::testing::AssertionFailure() << "resolutions differ";
    }
    if (a.mask.Format() != b.mask.Format() || a.mask.Stride() != b.mask.Stride())
        return ::testing::AssertionFailure() << "mask storage differs";
    for (std::int32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.mask.Row(y), b.mask.Row(y), a.mask.Stride()) != 0)
            return ::testing::AssertionFailure() << "mask row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// A picture whose channel sums cross every threshold below in many places.
testing::Pnm Body(int width, int height) {
    return testing::TexturedPicture(width, height);
}

struct FileCase {
    const char* name;
    int width, height;
    const char* cjpegOptions;
};

// Detected while decoding, a JPEG gives exactly the mask and numbers of loading it whole and
// detecting then, in one pass and in bands, with and without restart markers, for odd sizes,
// every chroma subsampling, gray, progressive and arithmetic-coded files, and pictures one pixel
// wide or high; a file named without its extension is found by its content.
TEST(MaskSink, JpegDetectedWhileDecodingGivesTheMaskOfLoadThenDetect) {
    const FileCase cases[] = {
        {"Sampling420", 211, 173, "-sample 2x2"},
        {"Restarts420", 211, 173, "-sample 2x2 -restart 1"},
        {"RestartsEveryFewMcus", 211, 173, "-sample 2x2 -restart 5B"},
        {"Sampling422", 97, 301, "-sample 2x1 -restart 1"},
        {"Sampling444", 150, 67, "-sample 1x1"},
        {"Sampling12", 64, 129, "-sample 1x2 -restart 3B"},
        {"Gray", 101, 77, "-grayscale"},
        {"Progressive", 90, 110, "-progressive"},
        {"Arithmetic", 90, 50, "-arithmetic"},
        {"OneColumn", 1, 40, ""},
        {"OneRow", 40, 1, ""},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string jpeg =
            testing::EncodeWithCjpeg(folder, "body", Body(c.width, c.height), c.cjpegOptions);
        const std::string unnamed = folder.File("body");
        testing::WriteBytes(unnamed, testing::ReadBytes(jpeg));
        for (const std::int32_t threshold : {0, 260, 382, 600}) {
            SCOPED_TRACE(threshold);
            const DetectedBody expected = LoadThenDetect(jpeg, threshold);
            EXPECT_TRUE(SameBody(DetectWhileLoading(jpeg, threshold), expected));
            EXPECT_TRUE(SameBody(DetectWhileLoading(unnamed, threshold), expected));
            for (const int bands : {1, 3, 7}) {
                EXPECT_TRUE(SameBody(DetectWhileDecodingInBands(jpeg, threshold, bands), expected))
                    << bands << " bands";
            }
        }
    }
}

// Four-component files pass through their conversion to colours, a JFIF density comes through
// as the file's resolution, and a file that ends early is detected as far as the library fills it.
TEST(MaskSink, ConvertedCutAndDensityFilesGiveTheMaskOfLoadThenDetect) {
    ScratchFolder folder;
    const auto sample = [](int x, int y, int component) {
        return static_cast<std::uint8_t>((x * 7 + y * 13 + component * 50) % 256);
    };
    const std::string cmyk = folder.File("cmyk.jpg");
    testing::WriteWithCompressor(cmyk, {37, 29, 4, JCS_CMYK, JCS_YCCK, true, 90, sample});
    const std::string dense = folder.File("dense.jpg");
    testing::CompressorInput input{45, 33, 3, JCS_RGB, JCS_YCbCr, false, 90, sample};
    input.densityUnit = 2;
    input.xDensity = 120;
    input.yDensity = 120;
    testing::WriteWithCompressor(dense, input);
    const std::string whole = testing::EncodeWithCjpeg(folder, "whole", Body(83, 61), "");
    Bytes bytes = testing::ReadBytes(whole);
    bytes.resize(bytes.size() * 3 / 5);
    const std::string cut = folder.File("cut.jpg");
    testing::WriteBytes(cut, bytes);

    for (const std::string& path : {cmyk, dense, cut}) {
        SCOPED_TRACE(path);
        const DetectedBody expected = LoadThenDetect(path, 382);
        EXPECT_TRUE(SameBody(DetectWhileLoading(path, 382), expected));
        EXPECT_EQ(expected.fileResolution.has_value(), path == dense);
    }
}

// Other formats are read whole and detected as they are.
TEST(MaskSink, PictureReadWholeIsDetectedAsItIs) {
    ScratchFolder folder;
    testing::BmpRecipe recipe;
    recipe.width = 5;
    recipe.height = -3;
    // Rows of five pixels (15 bytes, padded to 16): dark pixels where the row's pattern says.
    for (const char* row : {"..#.#", ".##..", "#...#"}) {
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t level = row[x] == '#' ? 10 : 250;
            recipe.pixels.insert(recipe.pixels.end(), {level, level, level});
        }
        recipe.pixels.push_back(0);
    }
    const std::string bmp = folder.File("small.bmp");
    testing::WriteBytes(bmp, testing::EncodeBmp(recipe));
    const DetectedBody body = DetectWhileLoading(bmp, 100);
    EXPECT_TRUE(SameBody(body, LoadThenDetect(bmp, 100)));
    // Row 0 and column 0 are background: (1, 1), (2, 1) and (4, 2) remain.
    EXPECT_EQ(body.objectPixelCount, 3);
    EXPECT_EQ(body.firstObjectRow, 1);
    EXPECT_EQ(body.lastObjectRow, 2);
}

// The error of loading, or "" when the picture loads.
template <typename Load>
std::string ErrorOf(Load load) {
    try {
        load();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// The offset of the first segment with marker `code`, found by walking the segments.
// Damaged files, and names that hold no picture, fail with the text that loading them gives, in
// one pass and in bands, or give the same body: among them a misnumbered restart marker, which
// the decoder resynchronises at, and a second frame after the data, which only the end of the
// decoding meets.
TEST(MaskSink, DamagedFilesGiveTheOutcomeOfLoading) {
    ScratchFolder folder;
    const Bytes jpeg =
        testing::ReadBytes(testing::EncodeWithCjpeg(folder, "good", Body(40, 90), "-restart 1"));
    const auto write = [&](const std::string& name, const Bytes& bytes) {
        const std::string path = folder.File(name);
        testing::WriteBytes(path, bytes);
        return path;
    };
    Bytes misnumbered = jpeg;
    std::size_t restarts = 0;
    for (std::size_t i = testing::MarkerOffset(jpeg, 0xDA); i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7 && ++restarts == 4)
            misnumbered[i + 1] = static_cast<std::uint8_t>(0xD0 + ((jpeg[i + 1] - 0xD0 + 3) & 7));
    }
    const Bytes secondFrame = testing::WithSecondFrame(jpeg);
    const std::string twoComponents = folder.File("two.jpg");
    testing::WriteWithCompressor(twoComponents, {8, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, false, 90,
                                                 [](int, int, int) { return std::uint8_t{7}; }});
    const std::string files[] = {
        write("empty.jpg", {}),
        write("notjpeg.jpg", {'h', 'e', 'l', 'l', 'o'}),
        write("header.jpg", Bytes(jpeg.begin(), jpeg.begin() + 30)),
        write("misnumbered.jpg", misnumbered),
        write("second-frame.jpg", secondFrame),
        twoComponents,
    };
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const std::string expected = ErrorOf([&] { LoadPicture(path); });
        EXPECT_EQ(ErrorOf([&] { DetectWhileLoading(path, 382); }), expected);
        if (expected.empty()) {
            EXPECT_TRUE(SameBody(DetectWhileLoading(path, 382), LoadThenDetect(path, 382)));
            EXPECT_TRUE(
                SameBody(DetectWhileDecodingInBands(path, 382, 3), LoadThenDetect(path, 382)));
        }
        const std::string banded = ErrorOf([&] {
            const testing::Stream file = testing::OpenStream(path);
            ReadJpegInBands(file.get(), ColourOutput::TrueColour, 3);
        });
        EXPECT_EQ(ErrorOf([&] { DetectWhileDecodingInBands(path, 382, 3); }), banded);
    }
    for (const std::string& path : {write("unknown", {'h', 'e', 'l', 'l', 'o'}),
                                    folder.File("missing.jpg"), folder.File("")}) {
        SCOPED_TRACE(path);
        const std::string expected = ErrorOf([&] { LoadPicture(path); });
        EXPECT_NE(expected, "");
        EXPECT_EQ(ErrorOf([&] { DetectWhileLoading(path, 382); }), expected);
    }
}

}  // namespace
}  // namespace wirolit
