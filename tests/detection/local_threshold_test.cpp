// Bodies on a background whose light is not even: -t auto:local against one global threshold,
// the layout of the background in the upright picture, and the faults of the method.
#include "detection/local_threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "detection/labelling.h"
#include "detection/local_background.h"
#include "detection/segmentation.h"
#include "platform/errors.h"
#include "platform/orientation.h"

namespace wirolit {
namespace {

// Light discs on a dark cloth lit from the top left: the cloth runs from 160 to 30 in each
// channel, the discs 80 above it, so that the brightest cloth is lighter than the darkest disc.
Bitmap UnevenlyLitDiscs(std::int32_t width, std::int32_t height) {
    Bitmap picture(width, height, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double cloth = 160 - 130 * (x + y) / double(width + height - 2);
            bool disc = false;
            for (std::int32_t cy = 20; cy < height; cy += 40)
                for (std::int32_t cx = 20; cx < width; cx += 40)
                    disc = disc || std::hypot(x - cx, y - cy) <= 12;
            // Grain of up to 15 levels, so that a level moved by one moves some pixels' side.
            const auto grain = static_cast<double>((x * 7919 + y * 104729) % 31) - 15;
            const auto level =
                static_cast<std::uint32_t>(std::lround(cloth + (disc ? 80 : 0) + grain));
            picture.SetPixel(x, y, MakeColour(level, level, std::min(255u, level + 3)));
        }
    }
    return picture;
}

DetectedBody Detected(Bitmap picture, ThresholdMethod method, bool upright = true) {
    BodyRule rule;
    rule.tone = BodyTone::Light;
    rule.method = method;
    rule.upright = upright;
    MaskSink sink(rule);
    sink.Take(std::move(picture));
    return sink.Finish();
}

std::vector<LabelledBody> Bodies(const DetectedBody& body) {
    LabellingOptions options;
    options.bounds = body.candidates;
    options.minPixels = 20;
    return LabelBodies(body.mask, options);
}

TEST(LocalThreshold, FindsEveryBodyWhereOneThresholdMergesTheBrightBackground) {
    const Bitmap picture = UnevenlyLitDiscs(200, 160);
    const DetectedBody local = Detected(picture.Clone(), ThresholdMethod::Local);
    EXPECT_EQ(local.thresholdMethod, ThresholdMethod::Local);
    EXPECT_EQ(local.localRadius, DefaultBackgroundRadius(200, 160));
    const std::vector<LabelledBody> found = Bodies(local);
    ASSERT_EQ(found.size(), 20u);
    // Each disc whole, and nothing of the cloth: a disc of radius 12 has 441 to 481 pixels.
    for (const LabelledBody& disc : found) {
        EXPECT_GE(disc.sums.count, 430);
        EXPECT_LE(disc.sums.count, 490);
        EXPECT_LE(std::max(disc.box.width, disc.box.height), 25);
    }
    // One threshold over the whole picture takes the bright cloth with the discs beside it.
    const std::vector<LabelledBody> global =
        Bodies(Detected(picture.Clone(), ThresholdMethod::Otsu));
    EXPECT_NE(global.size(), 20u);
}

// A picture measured upright has the bodies, threshold and levels of the same picture turned
// upright and stored so, whichever the turn: the background's tiles lie in the upright picture.
TEST(LocalThreshold, ATaggedPictureMeasuresAsThePictureTurnedUpright) {
    const Bitmap upright = UnevenlyLitDiscs(97, 61);
    const DetectedBody expected = Detected(upright.Clone(), ThresholdMethod::Local);
    for (int tag = 1; tag <= 8; ++tag) {
        const auto turn = static_cast<Orientation>(tag);
        // The stored picture that `turn` makes upright.
        const bool across = tag >= 5;
        const std::int32_t width = across ? upright.Height() : upright.Width();
        const std::int32_t height = across ? upright.Width() : upright.Height();
        const PixelTurn map(turn, width, height);
        Bitmap stored(width, height, PixelFormat::Rgb24);
        for (std::int32_t y = 0; y < upright.Height(); ++y) {
            for (std::int32_t x = 0; x < upright.Width(); ++x) {
                const auto [sx, sy] = map.Stored(x, y);
                stored.SetPixel(sx, sy, upright.Pixel(x, y));
            }
        }
        stored.SetFileOrientation(turn);
        const DetectedBody body = Detected(std::move(stored), ThresholdMethod::Local);
        SCOPED_TRACE(tag);
        EXPECT_EQ(body.threshold, expected.threshold);
        EXPECT_EQ(body.objectPixelCount, expected.objectPixelCount);
        std::int64_t differing = 0;
        for (std::int32_t y = 0; y < upright.Height(); ++y) {
            for (std::int32_t x = 0; x < upright.Width(); ++x) {
                const auto [sx, sy] = map.Stored(x, y);
                differing +=
                    body.mask.Pixel(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)) !=
                    expected.mask.Pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The levels themselves: every pixel's level in a turned picture is the upright picture's.
TEST(LocalBackground, LaysItsTilesOutInTheUprightPicture) {
    const Bitmap upright = UnevenlyLitDiscs(97, 61);
    const auto levelsOf = [](const Bitmap& picture, LocalBackground::Reversed reversed) {
        const CandidateArea area{0, 0, picture.Width(), picture.Height()};
        const LocalBackground background(
            area, 8, BodyTone::Light, reversed, [&](std::int32_t y, std::uint16_t* sums) {
                for (std::int32_t x = 0; x < picture.Width(); ++x) {
                    const ColourValue c = picture.Pixel(x, y);
                    sums[x] = static_cast<std::uint16_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
                }
            });
        std::vector<std::int32_t> levels(static_cast<std::size_t>(picture.Width()) *
                                         static_cast<std::size_t>(picture.Height()));
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            background.Levels(y, levels.data() + static_cast<std::size_t>(y) * picture.Width());
        return levels;
    };
    const std::vector<std::int32_t> expected = levelsOf(upright, {});
    // Mirrored left to right, and turned half round.
    for (const auto& [turn, reversed] :
         {std::pair{Orientation::TopRight, LocalBackground::Reversed{true, false}},
          std::pair{Orientation::BottomRight, LocalBackground::Reversed{true, true}}}) {
        const PixelTurn map(turn, upright.Width(), upright.Height());
        Bitmap stored(upright.Width(), upright.Height(), PixelFormat::Rgb24);
        for (std::int32_t y = 0; y < upright.Height(); ++y) {
            for (std::int32_t x = 0; x < upright.Width(); ++x) {
                const auto [sx, sy] = map.Stored(x, y);
                stored.SetPixel(sx, sy, upright.Pixel(x, y));
            }
        }
        const std::vector<std::int32_t> levels = levelsOf(stored, reversed);
        std::int64_t differing = 0;
        for (std::int32_t y = 0; y < upright.Height(); ++y) {
            for (std::int32_t x = 0; x < upright.Width(); ++x) {
                const auto [sx, sy] = map.Stored(x, y);
                differing += levels[static_cast<std::size_t>(sy * upright.Width() + sx)] !=
                             expected[static_cast<std::size_t>(y * upright.Width() + x)];
            }
        }
        EXPECT_EQ(differing, 0) << static_cast<int>(turn);
        // Laid out by the stored picture instead, the levels are not the upright picture's.
        if (turn == Orientation::TopRight) {
            const std::vector<std::int32_t> wrong = levelsOf(stored, {});
            EXPECT_NE(wrong, levels);
        }
    }
}

TEST(LocalThreshold, RefusesARadiusLargerThanThePictureAndOneColour) {
    BodyRule rule;
    rule.method = ThresholdMethod::Local;
    rule.localRadius = 201;
    const auto errorOf = [&](Bitmap picture) {
        try {
            MaskSink sink(rule);
            sink.Take(std::move(picture));
            sink.Finish();
        } catch (const Exception& error) {
            return error.Message();
        }
        return std::string();
    };
    EXPECT_EQ(errorOf(UnevenlyLitDiscs(200, 160)),
              "--threshold: the radius 201 of auto:local is larger than the picture, 200 x 160");
    rule.localRadius = 200;
    EXPECT_EQ(errorOf(UnevenlyLitDiscs(200, 160)), "");
    EXPECT_EQ(errorOf(Bitmap::White(30, 20, PixelFormat::Rgb24)),
              "the automatic threshold separates nothing: every pixel that can be body has "
              "R + G + B = 765");
}

}  // namespace
}  // namespace wirolit
