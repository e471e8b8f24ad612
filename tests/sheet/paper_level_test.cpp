#include "sheet/paper_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "detection/segmentation.h"
#include "support/random_picture.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

LocalBackground::Reversed Upright() {
    return {};
}

// A slanted view of a rectangle of the sheet, the spans it gives and their box.
struct SlantedArea {
    RowSpans spans;
    PixelBox box;
};

SlantedArea Slanted(std::int32_t width, std::int32_t height) {
    SheetFit fit;
    fit.sheetToPicture.m = {900, 200, 30, -100, 700, 25, 0.8, 0.5, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    SlantedArea area;
    area.spans = SpansInside(fit, {0.0107, 0.0203}, {0.1193, 0.0997}, width, height);
    area.box = *area.spans.Box();
    return area;
}

Bitmap Grey(std::int32_t width, std::int32_t height,
            const std::function<std::int32_t(std::int32_t, std::int32_t)>& level) {
    Bitmap picture(width, height, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const auto g = static_cast<std::uint32_t>(std::clamp(level(x, y), 0, 255));
            picture.SetPixel(x, y, MakeColour(g, g, g));
        }
    }
    return picture;
}

}  // namespace

TEST(PaperContrast, IsTheQuotientRoundedDownAndSumThresholdAtItsLargestBodySum) {
    for (std::int32_t level = 1; level <= kMaxChannelSum; ++level) {
        for (std::int32_t sum = 0; sum <= kMaxChannelSum; ++sum) {
            const std::int32_t exact = std::min(kPaperContrastOne * sum / level, kMaxChannelSum);
            ASSERT_EQ(PaperContrast(sum, level), exact) << sum << " / " << level;
        }
        for (const std::int32_t threshold : {0, 200, 333, 511, 764}) {
            const std::int32_t largest = SumThresholdAt(threshold, level);
            ASSERT_LE(PaperContrast(largest, level), threshold) << level;
            if (largest < kMaxChannelSum) {
                ASSERT_GT(PaperContrast(largest + 1, level), threshold) << level;
            }
        }
    }
    EXPECT_EQ(PaperContrast(300, 0), kMaxChannelSum);
}

// The contrasts' histogram and the mask against the paper are those of a plain pass over the
// pixels in the spans, whatever the storage, under either tone and either kind of threshold; a
// fixed threshold's mask is the one the picture itself gives in the spans' box.
TEST(BodyAgainstPaper, IsAPlainPassOverThePixelsInTheSpans) {
    std::mt19937 random(7);
    constexpr std::int32_t kWidth = 700, kHeight = 520;
    const SlantedArea slanted = Slanted(kWidth, kHeight);
    const RowSpans& spans = slanted.spans;
    const PixelBox& box = slanted.box;
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        const Bitmap picture = RandomPicture(format, kWidth, kHeight, random);
        const GrayPicture gray = GrayOf(picture);
        const PaperLevel paper(gray, spans, box, 12, Upright());
        SumHistogram contrasts{}, colours{};
        std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
        for (std::int32_t y = box.y; y < box.y + box.height; ++y) {
            paper.Levels(y, levels.data());
            for (std::int32_t x = box.x; x < box.x + box.width; ++x) {
                if (!spans.Covers(y, x, x + 1)) continue;
                const ColourValue c = picture.Pixel(x, y);
                const auto r = static_cast<std::int32_t>(RedOf(c));
                const auto g = static_cast<std::int32_t>(GreenOf(c));
                const auto b = static_cast<std::int32_t>(BlueOf(c));
                const std::int32_t level = levels[static_cast<std::size_t>(x - box.x)];
                ++contrasts[static_cast<std::size_t>(PaperContrast(r + g + b, level))];
                ++colours[static_cast<std::size_t>(paper.Colour().Difference(r, g, b, level))];
            }
        }
        const PaperHistograms histograms = HistogramsInside(gray, spans, paper);
        ASSERT_EQ(histograms.contrasts, contrasts);
        ASSERT_EQ(histograms.colours, colours);

        for (const BodyTone tone : {BodyTone::Dark, BodyTone::Light}) {
            BodyRule region;
            region.tone = tone;
            region.threshold = 383;
            region.region = box;
            const CandidateArea area =
                CandidateAreaOf(region, kWidth, kHeight, Orientation::TopLeft);
            MaskSink whole(region);
            whole.Take(picture.Clone());
            DetectedBody expected = whole.Finish();
            KeepSpans(expected.mask, spans);
            const PaperSplit fixed = BodyAgainstPaper(
                gray, spans, area, paper, {.tone = tone, .relative = false, .threshold = 383});
            for (std::int32_t y = 0; y < kHeight; ++y) {
                ASSERT_EQ(std::memcmp(fixed.mask.Row(y), expected.mask.Row(y), fixed.mask.Stride()),
                          0)
                    << y;
            }

            const PaperSplit relative = BodyAgainstPaper(
                gray, spans, area, paper, {.tone = tone, .relative = true, .threshold = 480});
            SumHistogram sumsOfPaper{};
            std::int64_t body = 0;
            for (std::int32_t y = 0; y < kHeight; ++y) {
                if (y >= area.top && y < area.bottom) paper.Levels(y, levels.data());
                for (std::int32_t x = 0; x < kWidth; ++x) {
                    bool isBody = false;
                    if (spans.Covers(y, x, x + 1) && x >= area.left && x < area.right &&
                        y >= area.top && y < area.bottom) {
                        const ColourValue c = picture.Pixel(x, y);
                        const auto sum =
                            static_cast<std::int32_t>(RedOf(c) + GreenOf(c) + BlueOf(c));
                        isBody = IsBodySum(
                            tone, PaperContrast(sum, levels[static_cast<std::size_t>(x - box.x)]),
                            480);
                        if (!isBody) ++sumsOfPaper[static_cast<std::size_t>(sum)];
                    }
                    ASSERT_EQ(relative.mask.Pixel(x, y) == clBlack, isBody) << x << ", " << y;
                    body += isBody;
                }
            }
            EXPECT_GT(body, 1000);
            // The level is the median: the value of rank (n - 1) / 2 of the n paper pixels.
            std::uint64_t below = 0, total = 0;
            for (const std::uint64_t n : sumsOfPaper) total += n;
            for (std::int32_t v = 0; v < relative.level; ++v)
                below += sumsOfPaper[static_cast<std::size_t>(v)];
            EXPECT_LE(below, (total - 1) / 2);
            EXPECT_GT(below + sumsOfPaper[static_cast<std::size_t>(relative.level)],
                      (total - 1) / 2);
        }
        // Whatever differs from the paper: its contrast with colour at most 480, or above 543.
        const std::int32_t grain = 40;
        const CandidateArea inBox{box.x, box.y, box.x + box.width, box.y + box.height};
        const PaperSplit any = BodyAgainstPaper(
            gray, spans, inBox, paper,
            {.tone = BodyTone::Auto, .relative = true, .threshold = 480, .colourGrain = grain});
        std::int64_t dark = 0, light = 0;
        for (std::int32_t y = box.y; y < box.y + box.height; ++y) {
            paper.Levels(y, levels.data());
            for (std::int32_t x = box.x; x < box.x + box.width; ++x) {
                bool isBody = false;
                if (spans.Covers(y, x, x + 1)) {
                    const ColourValue c = picture.Pixel(x, y);
                    const auto r = static_cast<std::int32_t>(RedOf(c));
                    const auto g = static_cast<std::int32_t>(GreenOf(c));
                    const auto b = static_cast<std::int32_t>(BlueOf(c));
                    const std::int32_t level = levels[static_cast<std::size_t>(x - box.x)];
                    const std::int32_t contrast =
                        ColouredContrast(PaperContrast(r + g + b, level),
                                         paper.Colour().Difference(r, g, b, level), grain);
                    dark += contrast <= 480;
                    light += contrast > 543;
                    isBody = contrast <= 480 || contrast > 543;
                }
                ASSERT_EQ(any.mask.Pixel(x, y) == clBlack, isBody) << x << ", " << y;
            }
        }
        EXPECT_GT(dark, 1000);
        EXPECT_GT(light, 1000);
    }
}

// Paper whose light falls across the page and through a soft band of shadow a third darker,
// with a pale body (two thirds of the paper's level, as pale as the shadow) across the band's
// edge and a dark one beside it; the same picture with the paper dark and the bodies light. The
// level follows the paper through the shadow and runs under the bodies as the paper around them
// does, so that one contrast splits every body from the paper to the pixel.
TEST(PaperLevel, FollowsASoftShadowAndNotAPaleBody) {
    constexpr std::int32_t kWidth = 480, kHeight = 360;
    // The paper's grey at column x: falling by a fifth across, and a band over columns 180 to
    // 300 whose edges are blurred by a Gaussian of 12 pixels, a tile and a fifth.
    const auto paperAt = [](std::int32_t x, double white) {
        const auto edge = [](double d) { return 0.5 * (1 + std::erf(d / 17.0)); };
        const double band = edge(x - 180.0) - edge(x - 300.0);
        return white * (1 - 0.2 * x / kWidth) * (1 - 0.35 * band);
    };
    const auto pale = [](std::int32_t x, std::int32_t y) {
        return std::abs(x - 180) < 60 && std::abs(y - 120) < 50;
    };
    const auto dark = [](std::int32_t x, std::int32_t y) {
        return std::hypot(x - 380.0, y - 260.0) < 45;
    };
    // Two tiles and more from the bodies, the level is the paper's own.
    const auto nearBody = [](std::int32_t x, std::int32_t y) {
        return (std::abs(x - 180) < 80 && std::abs(y - 120) < 70) ||
               std::hypot(x - 380.0, y - 260.0) < 65;
    };
    for (const BodyTone tone : {BodyTone::Dark, BodyTone::Light}) {
        SCOPED_TRACE(tone == BodyTone::Dark ? "dark bodies" : "light bodies");
        const bool darkBodies = tone == BodyTone::Dark;
        const double white = darkBodies ? 230 : 70;
        const auto grey = [&](std::int32_t x, std::int32_t y) {
            const double paperGrey = paperAt(x, white);
            double g = paperGrey;
            if (pale(x, y)) g = paperGrey * (darkBodies ? 0.66 : 1.6);
            if (dark(x, y)) g = paperGrey * (darkBodies ? 0.5 : 2.0);
            return static_cast<std::int32_t>(std::lround(g + ((x * 7 + y * 13) % 5) - 2));
        };
        const GrayPicture gray = GrayOf(Grey(kWidth, kHeight, grey));
        RowSpans spans;
        spans.begin.assign(kHeight, 4);
        spans.end.assign(kHeight, kWidth - 4);
        spans.begin[0] = spans.end[0] = 0;
        const PixelBox box = *spans.Box();
        const PaperLevel paper(gray, spans, box, 5, Upright());
        EXPECT_GT(paper.PaperTiles(), paper.Tiles() / 2);
        EXPECT_LT(paper.PaperTiles(), paper.Tiles());

        std::vector<std::int32_t> levels(static_cast<std::size_t>(box.width));
        for (std::int32_t y = box.y; y < box.y + box.height; ++y) {
            paper.Levels(y, levels.data());
            for (std::int32_t x = box.x; x < box.x + box.width; ++x) {
                if (nearBody(x, y)) continue;
                const double truth = 3 * paperAt(x, white);
                ASSERT_NEAR(levels[static_cast<std::size_t>(x - box.x)] / truth, 1, 0.05)
                    << x << ", " << y;
            }
        }
        BodyRule region;
        region.tone = tone;
        region.region = box;
        const CandidateArea area = CandidateAreaOf(region, kWidth, kHeight, Orientation::TopLeft);
        const std::optional<std::int32_t> threshold =
            OtsuThreshold(HistogramsInside(gray, spans, paper).contrasts);
        ASSERT_TRUE(threshold);
        const PaperSplit split = BodyAgainstPaper(
            gray, spans, area, paper, {.tone = tone, .relative = true, .threshold = *threshold});
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            for (std::int32_t x = 4; x < kWidth - 4; ++x) {
                ASSERT_EQ(split.mask.Pixel(x, y) == clBlack, pale(x, y) || dark(x, y))
                    << x << ", " << y;
            }
        }
        // The paper's contrasts are as narrow as its noise of two levels, not as wide as the
        // shadow's third.
        EXPECT_LT(split.spread, 0.05);
    }
}
