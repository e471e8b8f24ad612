#include "detection/body_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "detection/auto_threshold.h"
#include "detection/segmentation.h"
#include "imaging/jpeg_reader.h"
#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "platform/orientation.h"
#include "platform/pixel_box.h"
#include "support/jpeg_fixtures.h"
#include "support/random_picture.h"

namespace wirolit {
namespace {

using testing::ScratchFolder;

// The rule itself, pixel by pixel: which pixels can be body (row 0, column 0 and the region
// taken in the picture as the rule sees it, upright or stored), their histogram, the threshold,
// and each pixel's class, with the numbers as a scan of the stored pixels in order leaves them.
DetectedBody ReferenceBody(const Bitmap& picture, const BodyRule& rule) {
    const PixelTurn turn(rule.upright ? picture.FileOrientation() : Orientation::TopLeft,
                         picture.Width(), picture.Height());
    const auto canBeBody = [&](std::int32_t x, std::int32_t y) {
        const auto [seenX, seenY] = turn.Upright(x, y);
        if (seenX == 0 || seenY == 0) return false;
        if (!rule.region) return true;
        const PixelBox& r = *rule.region;
        return seenX >= r.x && seenX < r.x + r.width && seenY >= r.y && seenY < r.y + r.height;
    };
    const auto sumAt = [&](std::int32_t x, std::int32_t y) {
        const ColourValue c = picture.Pixel(x, y);
        return static_cast<std::int32_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
    };
    DetectedBody body;
    body.width = picture.Width();
    body.height = picture.Height();
    body.thresholdMethod = rule.method;
    body.threshold = rule.threshold;
    if (rule.method != ThresholdMethod::Fixed) {
        SumHistogram histogram{};
        for (std::int32_t y = 0; y < body.height; ++y)
            for (std::int32_t x = 0; x < body.width; ++x)
                if (canBeBody(x, y)) ++histogram[static_cast<std::size_t>(sumAt(x, y))];
        body.threshold = AutomaticThreshold(rule.method, histogram).value_or(-1);
    }
    body.mask = BlankMask(body.width, body.height);
    bool firstPending = true;
    std::optional<PixelBox> candidates;
    for (std::int32_t y = 0; y < body.height; ++y) {
        for (std::int32_t x = 0; x < body.width; ++x) {
            if (canBeBody(x, y))
                candidates = candidates ? Union(*candidates, {x, y, 1, 1}) : PixelBox{x, y, 1, 1};
            if (!canBeBody(x, y) || !IsBodySum(rule.tone, sumAt(x, y), body.threshold)) continue;
            body.mask.SetPixel(x, y, clBlack);
            ++body.objectPixelCount;
            if (firstPending) {
                body.firstObjectRow = y;
                firstPending = false;
            } else {
                body.lastObjectRow = y;
            }
        }
    }
    body.candidates = candidates.value_or(PixelBox{});
    return body;
}

::testing::AssertionResult SameBody(const DetectedBody& a, const DetectedBody& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ";
    if (a.threshold != b.threshold || a.thresholdMethod != b.thresholdMethod)
        return ::testing::AssertionFailure() << "thresholds " << a.threshold << " " << b.threshold;
    if (a.candidates != b.candidates) return ::testing::AssertionFailure() << "candidates differ";
    if (a.objectPixelCount != b.objectPixelCount || a.firstObjectRow != b.firstObjectRow ||
        a.lastObjectRow != b.lastObjectRow) {
        return ::testing::AssertionFailure()
               << "numbers differ: " << a.objectPixelCount << " " << a.firstObjectRow << " "
               << a.lastObjectRow << " against " << b.objectPixelCount << " " << b.firstObjectRow
               << " " << b.lastObjectRow;
    }
    if (a.mask.Stride() != b.mask.Stride()) return ::testing::AssertionFailure() << "strides";
    for (std::int32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.mask.Row(y), b.mask.Row(y), a.mask.Stride()) != 0)
            return ::testing::AssertionFailure() << "mask row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

DetectedBody Streamed(const std::string& jpeg, const BodyRule& rule, int bands) {
    MaskSink sink(rule);
    const testing::Stream file = testing::OpenStream(jpeg);
    ReadJpegInto(file.get(), ColourOutput::TrueColour, sink, bands);
    return sink.Finish();
}

DetectedBody Taken(Bitmap picture, const BodyRule& rule) {
    MaskSink sink(rule);
    sink.Take(std::move(picture));
    return sink.Finish();
}

// The picture's rows given to the sink as a reader that decodes row by row gives them: the
// orientation reported before the first writer, `bands` writers made at once, each writing the
// rows of its band a few at a time.
DetectedBody Written(const Bitmap& picture, const BodyRule& rule, std::int32_t bands) {
    MaskSink sink(rule);
    sink.Start(picture.Width(), picture.Height(), picture.Format());
    sink.SetPalette(picture.Palette());
    sink.SetFileOrientation(picture.FileOrientation());
    std::vector<std::unique_ptr<RowWriter>> writers;
    for (std::int32_t band = 0; band < bands; ++band) writers.push_back(sink.NewWriter());
    const std::int32_t height = picture.Height();
    const std::size_t rowBytes =
        (static_cast<std::size_t>(picture.Width()) * picture.BitsPerPixel() + 7) / 8;
    for (std::int32_t band = 0; band < bands; ++band) {
        RowWriter& writer = *writers[static_cast<std::size_t>(band)];
        const std::int32_t end = height * (band + 1) / bands;
        for (std::int32_t first = height * band / bands; first < end; first += 5) {
            const std::int32_t count = std::min(5, end - first);
            std::array<std::uint8_t*, kMaxRowsPerWrite> rows{};
            writer.Rows(first, count, rows.data());
            for (std::int32_t i = 0; i < count; ++i)
                std::memcpy(rows[static_cast<std::size_t>(i)], picture.Row(first + i), rowBytes);
            writer.Written(first, count);
        }
    }
    // The writers hand in their histograms as they go.
    writers.clear();
    return sink.Finish();
}

// A dark disc on a noisy light background with a flat band, like a photograph of a plate.
testing::Pnm DiscPicture(int width, int height) {
    testing::Pnm pnm{width, height, 3, {}};
    std::mt19937 random(5);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2, dy = y - height / 2;
            const bool disc = dx * dx + dy * dy < height * height / 9;
            const int level = y < 8 ? 200 : (disc ? 40 : 190) + static_cast<int>(random() % 50);
            for (int c = 0; c < 3; ++c) pnm.samples.push_back(static_cast<std::uint8_t>(level + c));
        }
    }
    return pnm;
}

// The rules: both tones at a fixed threshold and at both automatic ones, over the whole picture,
// an inner region, regions reaching the picture's edges (row 0 and column 0 among them) and a
// corner region.
std::vector<BodyRule> Rules(std::int32_t width, std::int32_t height) {
    const std::optional<PixelBox> regions[] = {
        std::nullopt,
        PixelBox{37, 21, 100, 40},
        PixelBox{0, 0, width, height},
        PixelBox{0, 0, 5, height},
        PixelBox{width - 9, height - 7, 9, 7},
    };
    std::vector<BodyRule> rules;
    for (const BodyTone tone : {BodyTone::Dark, BodyTone::Light})
        for (const ThresholdMethod method :
             {ThresholdMethod::Fixed, ThresholdMethod::Otsu, ThresholdMethod::Triangle})
            for (const std::optional<PixelBox>& region : regions)
                rules.push_back({tone, method, 382, region});
    return rules;
}

std::string Describe(const BodyRule& rule) {
    std::string text = rule.tone == BodyTone::Dark ? "dark" : "light";
    text += " method " + std::to_string(static_cast<int>(rule.method));
    if (rule.region) {
        const PixelBox& r = *rule.region;
        text += " region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                std::to_string(r.width) + "," + std::to_string(r.height);
    }
    return text;
}

// A JPEG detected while decoding, in one pass and in bands, and its decoded picture handed over
// whole, give the body of the rule applied pixel by pixel, for every rule: colour files whose
// sums are kept in blocks of every width, and a gray file whose rows come as palette indices.
TEST(MaskSinkRule, StreamedAndWholePicturesGiveTheBodyOfTheRule) {
    ScratchFolder folder;
    const std::string files[] = {
        testing::EncodeWithCjpeg(folder, "textured", testing::TexturedPicture(211, 173),
                                 "-sample 2x2"),
        testing::EncodeWithCjpeg(folder, "disc", DiscPicture(160, 120), "-sample 1x1"),
        testing::EncodeWithCjpeg(folder, "gray", testing::TexturedPicture(150, 67), "-grayscale"),
    };
    for (const std::string& jpeg : files) {
        SCOPED_TRACE(jpeg);
        const Bitmap picture = LoadPicture(jpeg);
        for (const BodyRule& rule : Rules(picture.Width(), picture.Height())) {
            SCOPED_TRACE(Describe(rule));
            const DetectedBody expected = ReferenceBody(picture, rule);
            ASSERT_GE(expected.threshold, 0);
            EXPECT_TRUE(SameBody(Taken(picture.Clone(), rule), expected));
            for (const int bands : {1, 3})
                EXPECT_TRUE(SameBody(Streamed(jpeg, rule, bands), expected)) << bands << " bands";
        }
    }
}

std::vector<testing::FormatCase> Storages() {
    return {
        {"Indexed1", PixelFormat::Indexed1, {}},
        {"Indexed4", PixelFormat::Indexed4, {}},
        {"Indexed8", PixelFormat::Indexed8, {}},
        {"Rgb16", PixelFormat::Rgb16, {0xF800, 0x07E0, 0x001F}},
        {"Rgb24", PixelFormat::Rgb24, {}},
        {"Rgb32", PixelFormat::Rgb32, {}},
        {"Rgb32Wide", PixelFormat::Rgb32, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"Mask1", PixelFormat::Mask1, {}},
    };
}

// A whole picture's sums are read in every storage as its pixels read.
TEST(MaskSinkRule, WholePicturesOfEveryStorageGiveTheBodyOfTheRule) {
    std::mt19937 random(11);
    for (const testing::FormatCase& f : Storages()) {
        SCOPED_TRACE(f.name);
        const Bitmap picture = testing::RandomPicture(f.format, 77, 45, random, f.masks);
        for (const BodyRule& rule : Rules(picture.Width(), picture.Height())) {
            SCOPED_TRACE(Describe(rule));
            const DetectedBody expected = ReferenceBody(picture, rule);
            if (expected.threshold < 0) continue;  // a 5-column strip of a mask may be one value
            EXPECT_TRUE(SameBody(Taken(picture.Clone(), rule), expected));
        }
    }
}

std::string ErrorOf(const std::function<void()>& detect) {
    try {
        detect();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

// An automatic threshold that separates nothing is an error, streamed or whole: a picture of one
// colour, one that differs only in row 0 and column 0, a region of one colour, and no pixel that
// can be body. A fixed threshold takes such pictures as they are.
TEST(MaskSinkRule, AutomaticThresholdThatSeparatesNothingIsAnError) {
    ScratchFolder folder;
    testing::Pnm flat{40, 30, 3, testing::Bytes(40 * 30 * 3, 100)};
    const std::string jpeg = testing::EncodeWithCjpeg(folder, "flat", flat, "");
    const Bitmap decoded = LoadPicture(jpeg);
    const ColourValue c = decoded.Pixel(1, 1);
    const std::string oneValue =
        "the automatic threshold separates nothing: every pixel that can be body has R + G + B = ";
    const std::string none = "the automatic threshold separates nothing: no pixel can be body";
    const std::string sum = std::to_string(RedOf(c) + GreenOf(c) + BlueOf(c));
    for (const ThresholdMethod method : {ThresholdMethod::Otsu, ThresholdMethod::Triangle}) {
        const BodyRule rule{BodyTone::Dark, method, 0, std::nullopt};
        EXPECT_EQ(ErrorOf([&] { Streamed(jpeg, rule, 1); }), oneValue + sum);
        EXPECT_EQ(ErrorOf([&] { Taken(decoded.Clone(), rule); }), oneValue + sum);

        Bitmap framed = Bitmap::White(20, 10, PixelFormat::Rgb24);
        for (std::int32_t x = 0; x < 20; ++x) framed.SetPixel(x, 0, clBlack);
        for (std::int32_t y = 0; y < 10; ++y) framed.SetPixel(0, y, clRed);
        EXPECT_EQ(ErrorOf([&] { Taken(std::move(framed), rule); }), oneValue + "765");

        Bitmap halves = Bitmap::White(20, 10, PixelFormat::Rgb24);
        for (std::int32_t x = 10; x < 20; ++x)
            for (std::int32_t y = 0; y < 10; ++y) halves.SetPixel(x, y, MakeColour(1, 2, 3));
        const BodyRule inRight{BodyTone::Light, method, 0, PixelBox{12, 3, 8, 7}};
        EXPECT_EQ(ErrorOf([&] { Taken(halves.Clone(), inRight); }), oneValue + "6");
        const BodyRule inColumn0{BodyTone::Light, method, 0, PixelBox{0, 0, 1, 10}};
        const std::string noRoom =
            " holds no pixel that can be body: it lies outside the picture, or in its first row "
            "or column, which are never body";
        EXPECT_EQ(ErrorOf([&] { Taken(halves.Clone(), inColumn0); }),
                  "the region 0,0,1,10" + noRoom);
        EXPECT_EQ(ErrorOf([&] {
                      Streamed(jpeg, {BodyTone::Dark, method, 0, PixelBox{5, 0, 9, 1}}, 3);
                  }),
                  "the region 5,0,9,1" + noRoom);
        Bitmap narrow = Bitmap::White(1, 10, PixelFormat::Rgb24);
        EXPECT_EQ(ErrorOf([&] { Taken(std::move(narrow), rule); }), none);
    }
    const DetectedBody fixed = Streamed(jpeg, {BodyTone::Light, ThresholdMethod::Fixed, 0, {}}, 1);
    EXPECT_EQ(fixed.objectPixelCount, 39 * 29);
}

// A rule of the upright picture leaves out that picture's row 0 and column 0, whichever sides of
// the stored picture the orientation makes them, and takes the stored row 0 and column 0 where
// they are other sides; an automatic threshold comes from those pixels alone. For every
// orientation, rule and storage, whole, and for the storages a reader writes, row by row in bands.
TEST(MaskSinkRule, AnUprightRuleLeavesOutTheUprightPicturesRow0AndColumn0) {
    std::mt19937 random(13);
    for (const testing::FormatCase& f : Storages()) {
        SCOPED_TRACE(f.name);
        const Bitmap stored = testing::RandomPicture(f.format, 61, 44, random, f.masks);
        const bool written = f.format == PixelFormat::Rgb24 || f.format == PixelFormat::Indexed8;
        for (std::int64_t tag = 1; tag <= 8; ++tag) {
            SCOPED_TRACE("orientation " + std::to_string(tag));
            Bitmap picture = stored.Clone();
            picture.SetFileOrientation(*OrientationFromTag(tag));
            const auto [width, height] = UprightSize(picture.FileOrientation(), 61, 44);
            for (BodyRule rule : Rules(width, height)) {
                SCOPED_TRACE(Describe(rule));
                rule.upright = true;
                const DetectedBody expected = ReferenceBody(picture, rule);
                if (expected.threshold < 0)
                    continue;  // a 5-column strip of a mask may be one value
                EXPECT_TRUE(SameBody(Taken(picture.Clone(), rule), expected));
                if (!written) continue;
                for (const std::int32_t bands : {1, 3})
                    EXPECT_TRUE(SameBody(Written(picture, rule, bands), expected)) << bands;
            }
        }
    }
}

// A region given upright is carried to the stored picture by the file's orientation; a fixed
// threshold keeps its region error for a region wholly outside the picture.
TEST(MaskSinkRule, AnUprightRegionIsPlacedOnTheStoredPicture) {
    Bitmap stored = Bitmap::White(6, 4, PixelFormat::Rgb24);
    stored.SetFileOrientation(Orientation::RightTop);  // upright (3 - y, x), 4 x 6
    for (std::int32_t y = 0; y < 4; ++y)
        for (std::int32_t x = 0; x < 6; ++x) stored.SetPixel(x, y, clBlack);
    BodyRule rule{BodyTone::Dark, ThresholdMethod::Fixed, 382, PixelBox{0, 4, 2, 10}};
    rule.upright = true;
    // Upright column 1 (column 0 is never body), rows 4..5: stored columns 4..5, row 2.
    const DetectedBody body = Taken(stored.Clone(), rule);
    EXPECT_EQ(body.candidates, (PixelBox{4, 2, 2, 1}));
    EXPECT_EQ(body.objectPixelCount, 2);
    rule.region = PixelBox{4, 0, 5, 5};
    EXPECT_NE(ErrorOf([&] { Taken(stored.Clone(), rule); }).find("the region 4,0,5,5"),
              std::string::npos);
}

}  // namespace
}  // namespace wirolit
