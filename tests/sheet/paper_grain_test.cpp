#include "sheet/paper_grain.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "sheet/sheet_error.h"

using namespace wirolit;
using ::testing::HasSubstr;

namespace {

constexpr std::int32_t kWidth = 120, kHeight = 80;

// The whole picture as the working area.
RowSpans Everywhere() {
    RowSpans spans;
    spans.begin.assign(kHeight, 0);
    spans.end.assign(kHeight, kWidth);
    return spans;
}

Bitmap Picture(const std::function<std::uint32_t(std::int32_t, std::int32_t)>& grey) {
    Bitmap picture(kWidth, kHeight, PixelFormat::Rgb24);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t g = grey(x, y);
            picture.SetPixel(x, y, MakeColour(g, g, g));
        }
    }
    return picture;
}

// Paper of grey 200 with noise of up to `noise` levels, and a dark body of grey 60 in the middle.
std::uint32_t PrintedSheet(std::int32_t x, std::int32_t y, int noise) {
    if (std::abs(x - kWidth / 2) < 20 && std::abs(y - kHeight / 2) < 15) return 60;
    const auto n = static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) >> 4) %
                                    static_cast<unsigned>(2 * noise + 1)) -
                   noise;
    return static_cast<std::uint32_t>(200 + n);
}

}  // namespace

TEST(PaperGrain, IsSmallOnPrintedPaperAndLargeOnAScreensGrid) {
    const PixelBox box{0, 0, kWidth, kHeight};
    const RowSpans spans = Everywhere();
    // Threshold 390: the paper lies 210 above it on average.
    const Bitmap even =
        Picture([](std::int32_t x, std::int32_t y) { return PrintedSheet(x, y, 0); });
    EXPECT_EQ(PaperGrain(GrayOf(even), spans, box, 390, BodyTone::Dark), 0);
    const Bitmap noisy =
        Picture([](std::int32_t x, std::int32_t y) { return PrintedSheet(x, y, 3); });
    EXPECT_LT(PaperGrain(GrayOf(noisy), spans, box, 390, BodyTone::Dark), 0.05);
    EXPECT_NO_THROW(CheckPaperGrain(GrayOf(noisy), spans, box, 390, BodyTone::Dark));
    // Light falling off by a third across the page is no grain.
    const Bitmap lit = Picture([](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(PrintedSheet(x, y, 3) * (1 - x / (3.0 * kWidth)));
    });
    EXPECT_LT(PaperGrain(GrayOf(lit), spans, box, 300, BodyTone::Dark), 0.05);

    // Columns of grey 200 and 150 in turn, as a screen's grid beating with the camera's: every
    // pair of paper neighbours differs by 3 x 50, and the paper lies 3 x 175 - 390 = 135 above
    // the threshold on average.
    const Bitmap screen = Picture([](std::int32_t x, std::int32_t y) {
        return PrintedSheet(x, y, 0) == 60 ? 60u : (x % 2 == 0 ? 150u : 200u);
    });
    EXPECT_NEAR(PaperGrain(GrayOf(screen), spans, box, 390, BodyTone::Dark), 150.0 / 135, 0.01);
    try {
        CheckPaperGrain(GrayOf(screen), spans, box, 390, BodyTone::Dark);
        ADD_FAILURE() << "no error";
    } catch (const SheetError& e) {
        EXPECT_EQ(e.Fault(), SheetFault::GrainyPaper);
        EXPECT_THAT(e.what(), HasSubstr("The paper in the working area is not even"));
        EXPECT_THAT(e.what(), HasSubstr("(at most 25 %)"));
    }
}

TEST(PaperGrain, TakesThePaperByTheBodysToneAndOnlyInsideTheSpans) {
    const PixelBox box{0, 0, kWidth, kHeight};
    // A light body on dark paper striped in its columns: the stripes are paper under a light
    // body's rule, the body under a dark one's, which leaves no paper with a neighbour.
    const Bitmap striped = Picture([](std::int32_t x, std::int32_t) { return x % 2 ? 20u : 100u; });
    EXPECT_GT(PaperGrain(GrayOf(striped), Everywhere(), box, 600, BodyTone::Light), 0.25);
    EXPECT_EQ(PaperGrain(GrayOf(striped), Everywhere(), box, 600, BodyTone::Dark), 0);
    // The same stripes outside spans of one column each are not seen.
    RowSpans narrow = Everywhere();
    for (std::int32_t& e : narrow.end) e = 1;
    EXPECT_EQ(PaperGrain(GrayOf(striped), narrow, box, 600, BodyTone::Light), 0);
}
