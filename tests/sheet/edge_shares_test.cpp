#include "sheet/edge_shares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "detection/segmentation.h"
#include "platform/black_runs.h"
#include "sheet/plane_sums.h"

using namespace wirolit;

namespace {

constexpr std::int32_t kSide = 112;

// How much of each pixel a shape covers, sampled 16 x 16, then blurred by a Gaussian of `blur`
// pixels as a lens blurs it.
std::vector<double> Coverage(const std::function<bool(double, double)>& inside, double blur) {
    constexpr int kSamples = 16;
    std::vector<double> cover(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            int in = 0;
            for (int j = 0; j < kSamples; ++j)
                for (int i = 0; i < kSamples; ++i)
                    in += inside(x - 0.5 + (i + 0.5) / kSamples, y - 0.5 + (j + 0.5) / kSamples);
            cover[y * kSide + x] = static_cast<double>(in) / (kSamples * kSamples);
        }
    }
    if (blur == 0) return cover;
    const int reach = static_cast<int>(std::ceil(4 * blur));
    std::vector<double> weights;
    double total = 0;
    for (int k = -reach; k <= reach; ++k)
        total += weights.emplace_back(std::exp(-k * k / (2 * blur * blur)));
    for (double& w : weights) w /= total;
    for (const bool down : {false, true}) {
        std::vector<double> out(cover.size());
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                double sum = 0;
                for (int k = -reach; k <= reach; ++k) {
                    const int u = down ? x : std::clamp(x + k, 0, kSide - 1);
                    const int v = down ? std::clamp(y + k, 0, kSide - 1) : y;
                    sum += weights[static_cast<std::size_t>(k + reach)] * cover[v * kSide + u];
                }
                out[y * kSide + x] = sum;
            }
        }
        cover.swap(out);
    }
    return cover;
}

// A photo of the shape: each pixel's R + G + B between the paper's and the body's levels by its
// coverage, under light that falls by a twentieth across the picture.
Bitmap Shot(const std::vector<double>& cover, double paper, double body) {
    Bitmap picture(kSide, kSide, PixelFormat::Rgb24);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double light = 1 - 0.05 * (x + y) / (2.0 * kSide);
            const double c = cover[y * kSide + x];
            const auto sum =
                static_cast<std::int32_t>(std::lround(light * (paper + c * (body - paper))));
            const std::uint32_t third = static_cast<std::uint32_t>(sum / 3);
            const std::uint32_t rest = static_cast<std::uint32_t>(sum % 3);
            picture.SetPixel(x, y, MakeColour(third + (rest > 0), third + (rest > 1), third));
        }
    }
    return picture;
}

RowSpans Everywhere() {
    RowSpans spans;
    spans.begin.assign(kSide, 1);
    spans.end.assign(kSide, kSide - 1);
    spans.begin.front() = spans.end.front() = 0;
    return spans;
}

struct Plate {
    double area = 0;
    double x = 0;
    double y = 0;
    double polar = 0;
};

Plate PlateOf(AreaMoments sums) {
    OrientPositive(sums);
    const double a = static_cast<double>(sums.area);
    const double x = static_cast<double>(sums.sumX) / a, y = static_cast<double>(sums.sumY) / a;
    return {
        a, x, y,
        static_cast<double>(sums.sumXX) - a * x * x + static_cast<double>(sums.sumYY) - a * y * y};
}

// The runs of the mask's black pixels, row by row.
std::vector<BodyRun> RunsOf(const Bitmap& mask, const std::function<bool(std::int32_t)>& keep) {
    std::vector<BodyRun> runs;
    for (std::int32_t y = 0; y < mask.Height(); ++y) {
        ForEachBlackRun(mask, y, [&](std::int64_t b, std::int64_t e) {
            if (keep(static_cast<std::int32_t>(b)))
                runs.push_back({y, static_cast<std::int32_t>(b), static_cast<std::int32_t>(e)});
        });
    }
    return runs;
}

// The mask of the pixels past `level` of the way from the paper to the body.
Bitmap MaskAt(const std::vector<double>& cover, double level) {
    Bitmap mask = BlankMask(kSide, kSide);
    for (int y = 1; y < kSide - 1; ++y)
        for (int x = 1; x < kSide - 1; ++x)
            if (cover[y * kSide + x] > level) mask.SetPixel(x, y, clBlack);
    return mask;
}

}  // namespace

// A disc and a washer of known geometry, sharp or blurred, dark on light paper or light on
// dark, with the threshold a quarter to three quarters of the way from the paper: whole pixels
// move with the threshold, the shares stay on the true outline.
TEST(SharedSumsOnSheet, ADiscOrAWasherMeasuresTrueWhereverTheThresholdLies) {
    struct Case {
        double hole;
        double blur;
        double level;
        BodyTone tone;
        double tolerance;  // of the area; twice that of the polar moment
    };
    const Case cases[] = {
        {0, 0, 0.25, BodyTone::Dark, 0.001}, {0, 0, 0.75, BodyTone::Dark, 0.001},
        {0, 2, 0.25, BodyTone::Dark, 0.004}, {0, 2, 0.4, BodyTone::Dark, 0.002},
        {0, 2, 0.6, BodyTone::Dark, 0.002},  {0, 2, 0.75, BodyTone::Dark, 0.004},
        {9, 1, 0.5, BodyTone::Dark, 0.002},  {9, 2, 0.2, BodyTone::Dark, 0.004},
        {9, 2, 0.4, BodyTone::Dark, 0.004},  {0, 1.5, 0.4, BodyTone::Light, 0.002},
    };
    const double cx = 55.3, cy = 53.8, radius = 31.6;
    const RowSpans spans = Everywhere();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hole " << c.hole << " blur " << c.blur << " level "
                                          << c.level << " light " << (c.tone == BodyTone::Light));
        const auto inside = [&](double x, double y) {
            const double r = std::hypot(x - cx, y - cy);
            return r <= radius && r >= c.hole;
        };
        const std::vector<double> cover = Coverage(inside, c.blur);
        const bool light = c.tone == BodyTone::Light;
        const Bitmap photo = Shot(cover, light ? 240 : 650, light ? 610 : 190);
        const GrayPicture gray = GrayOf(photo);
        const PaperLevel paper(gray, spans, *spans.Box(), 8, {});
        const Bitmap mask = MaskAt(cover, c.level);
        const std::vector<BodyRun> runs = RunsOf(mask, [](std::int32_t) { return true; });
        const Plate plate =
            PlateOf(SharedSumsOnSheet(runs, {gray, paper, spans, mask, c.tone}, SheetFit{}));

        const double area = std::numbers::pi * (radius * radius - c.hole * c.hole);
        const double polar = std::numbers::pi * (std::pow(radius, 4) - std::pow(c.hole, 4)) / 2;
        const double wholeArea = static_cast<double>(SumMaskOnSheet(mask, SheetFit{}).area);
        EXPECT_NEAR(plate.area, area, c.tolerance * area) << "whole pixels: " << wholeArea;
        EXPECT_NEAR(plate.polar, polar, 2 * c.tolerance * polar);
        EXPECT_NEAR(plate.x, cx, 0.03);
        EXPECT_NEAR(plate.y, cy, 0.03);
    }
}

// A ring 11 pixels wide, whose deepest pixels the blur of both its outlines still reaches: its
// level is its own, not that of its blurred middle, so its area and polar moment stay true.
TEST(SharedSumsOnSheet, AThinRingsLevelIsTheBodysThroughTheBlur) {
    const double cx = 55.3, cy = 53.8, radius = 31.6, hole = 20.6;
    const RowSpans spans = Everywhere();
    for (const double blur : {2.0, 2.5}) {
        SCOPED_TRACE(::testing::Message() << "blur " << blur);
        const auto inside = [&](double x, double y) {
            const double r = std::hypot(x - cx, y - cy);
            return r <= radius && r >= hole;
        };
        const std::vector<double> cover = Coverage(inside, blur);
        const Bitmap photo = Shot(cover, 650, 190);
        const GrayPicture gray = GrayOf(photo);
        const PaperLevel paper(gray, spans, *spans.Box(), 8, {});
        const Bitmap mask = MaskAt(cover, 0.5);
        const std::vector<BodyRun> runs = RunsOf(mask, [](std::int32_t) { return true; });
        const Plate plate = PlateOf(
            SharedSumsOnSheet(runs, {gray, paper, spans, mask, BodyTone::Dark}, SheetFit{}));
        const double area = std::numbers::pi * (radius * radius - hole * hole);
        const double polar = std::numbers::pi * (std::pow(radius, 4) - std::pow(hole, 4)) / 2;
        EXPECT_NEAR(plate.area, area, 0.006 * area);
        EXPECT_NEAR(plate.polar, polar, 0.006 * polar);
    }
}

// A pixel of a neighbouring body is none of this body's share, however near it lies.
TEST(SharedSumsOnSheet, ANeighboursPixelsAreNoneOfItsShare) {
    const auto inside = [](double x, double y) {
        return std::hypot(x - 30.2, y - 55.1) <= 20.4 || std::hypot(x - 74.6, y - 55.1) <= 20.4;
    };
    const std::vector<double> cover = Coverage(inside, 0);
    const Bitmap photo = Shot(cover, 650, 190);
    const GrayPicture gray = GrayOf(photo);
    const RowSpans spans = Everywhere();
    const PaperLevel paper(gray, spans, *spans.Box(), 8, {});
    const Bitmap mask = MaskAt(cover, 0.5);
    const std::vector<BodyRun> left = RunsOf(mask, [](std::int32_t x) { return x < 52; });
    const Plate plate =
        PlateOf(SharedSumsOnSheet(left, {gray, paper, spans, mask, BodyTone::Dark}, SheetFit{}));
    const double area = std::numbers::pi * 20.4 * 20.4;
    EXPECT_NEAR(plate.area, area, 0.001 * area);
    EXPECT_NEAR(plate.x, 30.2, 0.02);
}

// A line too thin to show its own level, or a body as light as the paper, counts whole pixels.
TEST(SharedSumsOnSheet, ABodyWithoutALevelOfItsOwnCountsWholePixels) {
    const RowSpans spans = Everywhere();
    for (const double body : {190.0, 640.0}) {
        const double halfWidth = body == 190.0 ? 2.2 : 12.0;
        const auto inside = [&](double x, double y) {
            return std::abs(x - y * 0.3 - 40) <= halfWidth && y > 20 && y < 90;
        };
        const std::vector<double> cover = Coverage(inside, 0);
        const Bitmap photo = Shot(cover, 650, body);
        const GrayPicture gray = GrayOf(photo);
        const PaperLevel paper(gray, spans, *spans.Box(), 8, {});
        const Bitmap mask = MaskAt(cover, 0.4);
        const std::vector<BodyRun> runs = RunsOf(mask, [](std::int32_t) { return true; });
        const AreaMoments shared =
            SharedSumsOnSheet(runs, {gray, paper, spans, mask, BodyTone::Dark}, SheetFit{});
        const AreaMoments whole = SumMaskOnSheet(mask, SheetFit{});
        EXPECT_EQ(shared.pixels, whole.pixels);
        EXPECT_EQ(shared.area, whole.area) << body;
        EXPECT_EQ(shared.sumXX, whole.sumXX) << body;
    }
}

// A disc beside its hard shadow (the same disc 14 pixels aside, the paper in half the light),
// blurred 1 px, its mask cut half-way to the shadow as the shadow's split cuts it: with the
// shadow's pixels given, the shadow is none of its share and the paper's level is the lit
// paper's; without them, the shadow beside the edge counts as part.
TEST(SharedSumsOnSheet, AHardShadowBesideTheBodyIsPaper) {
    const double cx = 42.3, cy = 55.6, radius = 24.7, aside = 14;
    const auto disc = [&](double x, double y) { return std::hypot(x - cx, y - cy) <= radius; };
    const auto shadow = [&](double x, double y) {
        return !disc(x, y) && std::hypot(x - cx - aside, y - cy) <= radius;
    };
    const std::vector<double> part = Coverage(disc, 1);
    std::vector<double> cover = Coverage(shadow, 1);
    constexpr double kPaper = 650, kBody = 190;
    // Paper in half the light, as a fraction of the way from the paper to the body.
    const double shade = kPaper / 2 / (kPaper - kBody);
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = part[i] + shade * cover[i];
    const GrayPicture gray = GrayOf(Shot(cover, kPaper, kBody));
    const RowSpans spans = Everywhere();
    const PaperLevel paper(gray, spans, *spans.Box(), 8, {});
    const Bitmap mask = MaskAt(part, 0.5);
    // The shadow's pixels: past a third of the way to the body, and not the part's.
    BitPlane left(kSide, kSide);
    for (int y = 1; y < kSide - 1; ++y)
        for (int x = 1; x < kSide - 1; ++x)
            if (cover[y * kSide + x] > 1.0 / 3 && part[y * kSide + x] <= 0.5)
                BitPlane::Set(left.Row(y), x);
    const BitPlane nearShadow = left.Grown(kEdgeBand);
    const std::vector<BodyRun> runs = RunsOf(mask, [](std::int32_t) { return true; });
    const double area = std::numbers::pi * radius * radius;
    const Plate plate = PlateOf(SharedSumsOnSheet(
        runs, {gray, paper, spans, mask, BodyTone::Dark, &nearShadow}, SheetFit{}));
    // Beside the shadow the mask's whole pixels count, which the blur's half-way contour leaves
    // some 0.25 % short of the disc's area here.
    EXPECT_NEAR(plate.area, area, 0.005 * area);
    EXPECT_NEAR(plate.polar, std::numbers::pi * std::pow(radius, 4) / 2,
                0.01 * std::numbers::pi * std::pow(radius, 4) / 2);
    EXPECT_NEAR(plate.x, cx, 0.05);
    const Plate blind =
        PlateOf(SharedSumsOnSheet(runs, {gray, paper, spans, mask, BodyTone::Dark}, SheetFit{}));
    EXPECT_GT(blind.area, 1.02 * area);
}
