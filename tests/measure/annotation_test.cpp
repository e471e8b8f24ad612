#include "measure/annotation.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include "measure/annotation_marks.h"
#include "platform/offscreen_gui.h"
#include "support/drawn_legend.h"
#include "support/drawn_picture.h"

using namespace wirolit;

namespace {

// The turn of a picture that is upright as stored.
PixelTurn Upright(const Bitmap& mask) {
    return PixelTurn(Orientation::TopLeft, mask.Width(), mask.Height());
}

class Annotation : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { EnsureOffscreenGui(); }

    // The annotation of a black rectangle.
    static QImage Annotate(std::int32_t width, std::int32_t height, std::int32_t left,
                           std::int32_t top, std::int32_t right, std::int32_t bottom,
                           const AxisLine& axis) {
        Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = left; x < right; ++x) mask.SetPixel(x, y, 0);
        const MassProperties properties = ComputeMassProperties(SumMask(mask), 1.0, 1.0);
        return ImageOf(DrawAnnotatedPicture(mask, Upright(mask), Connectivity::Eight,
                                            {{0, {}, {}, properties, axis}}, false));
    }
};

// A `width` x `height` mask black but for `free`, drawn as body 1 at `pixelSizeM` a pixel, with
// the scale known or not.
QImage AnnotateAllBut(std::int32_t width, std::int32_t height, const QRect& free, double pixelSizeM,
                      bool scaleKnown) {
    Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (!free.contains(x, y)) mask.SetPixel(x, y, 0);
    const MassProperties properties = ComputeMassProperties(SumMask(mask), pixelSizeM, 1.0);
    const AnnotatedBody body{1, {width - 1, height - 1}, {0, 0, width, height}, properties, {}};
    return ImageOf(
        DrawAnnotatedPicture(mask, Upright(mask), Connectivity::Eight, {body}, scaleKnown));
}

bool IsGray(QRgb c) {
    return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) < 200;
}

// Green, also where the smoothing of the line's edges blends it with the white around it.
bool IsGreen(QRgb c) {
    return qGreen(c) > qRed(c) + 60 && qGreen(c) > qBlue(c) + 60;
}

bool IsRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

}  // namespace

TEST_F(Annotation, ShowsTheBodyTheCentroidAndTheRequestedAxis) {
    // A 60 x 20 bar; its centroid is (49.5, 49.5), a vertical axis through x = 10.
    const QImage image =
        Annotate(100, 80, 20, 40, 80, 60, {AxisLine::Kind::Vertical, {10.0, 0.0}, 0});
    ASSERT_EQ(image.size(), QSize(100, 80));
    EXPECT_TRUE(IsGray(image.pixel(25, 42)));
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_TRUE(IsRed(image.pixel(50, 50)));
    for (int y : {2, 40, 77}) EXPECT_TRUE(IsGreen(image.pixel(10, y))) << y;
    EXPECT_FALSE(IsGreen(image.pixel(30, 5)));
}

TEST_F(Annotation, ObliqueAxisIsDrawnAtItsAngleThroughItsPoint) {
    // 45 degrees descends to the right in picture coordinates.
    const QImage image =
        Annotate(100, 100, 40, 40, 60, 60, {AxisLine::Kind::Oblique, {20.0, 70.0}, 45});
    EXPECT_TRUE(IsGreen(image.pixel(10, 60)));
    EXPECT_TRUE(IsGreen(image.pixel(30, 80)));
    EXPECT_FALSE(IsGreen(image.pixel(30, 60)));
}

TEST_F(Annotation, LargeMasksShrinkToTheLongSideAndKeepThinBodies) {
    // Two bodies one pixel tall, rows 100 and 300, in a picture four times wider than the limit;
    // the principal axis runs between them, along row 200.
    Bitmap mask = Bitmap::White(4 * kAnnotationLongSide, 400, PixelFormat::Mask1);
    for (std::int32_t x = 100; x < 8000; ++x) {
        mask.SetPixel(x, 100, 0);
        mask.SetPixel(x, 300, 0);
    }
    const QImage image =
        ImageOf(DrawAnnotatedPicture(mask, Upright(mask), Connectivity::Eight,
                                     {{0,
                                       {},
                                       {},
                                       ComputeMassProperties(SumMask(mask), 1.0, 1.0),
                                       {AxisLine::Kind::Perpendicular, {0.0, 0.0}, 0}}},
                                     false));
    ASSERT_EQ(image.width(), kAnnotationLongSide);
    EXPECT_EQ(image.height(), 100);
    EXPECT_TRUE(IsGray(image.pixel(1000, 25)));
    EXPECT_TRUE(IsGray(image.pixel(1000, 75)));
    EXPECT_EQ(image.pixel(1000, 90), qRgb(255, 255, 255));
}

// Two numbered bodies, each filled with a colour of its own, drawn upright: the stored 40 x 20
// mask turned a quarter clockwise is 20 x 40, stored (x, y) at upright (19 - y, x).
TEST_F(Annotation, NumberedBodiesHaveColoursOfTheirOwnInTheUprightPicture) {
    Bitmap mask = Bitmap::White(40, 20, PixelFormat::Mask1);
    for (std::int32_t y = 2; y < 6; ++y)
        for (std::int32_t x = 2; x < 8; ++x) mask.SetPixel(x, y, 0);
    for (std::int32_t y = 12; y < 18; ++y)
        for (std::int32_t x = 28; x < 38; ++x) mask.SetPixel(x, y, 0);
    const PixelTurn turn(Orientation::RightTop, 40, 20);
    const MassProperties none = ComputeMassProperties(SumMask(mask), 1.0, 1.0);
    std::vector<AnnotatedBody> bodies = {{1, {2, 2}, {}, none, {}}, {2, {30, 15}, {}, none, {}}};
    bodies[0].properties.centroidPx = {-100, -100};  // marks off the picture
    bodies[1].properties.centroidPx = {-100, -100};
    bodies[0].axis.throughPx = bodies[1].axis.throughPx = {-100, -100};
    const QImage image =
        ImageOf(DrawAnnotatedPicture(mask, turn, Connectivity::Eight, bodies, false));
    ASSERT_EQ(image.size(), QSize(20, 40));
    const QRgb first = image.pixel(19 - 3, 4);
    const QRgb second = image.pixel(19 - 15, 33);
    EXPECT_NE(first, qRgb(255, 255, 255));
    EXPECT_NE(second, qRgb(255, 255, 255));
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsGray(first));
    EXPECT_EQ(image.pixel(19 - 3, 33), qRgb(255, 255, 255));
}

// The legend takes the one place of the eight (corners, edges' middles) that no body covers, and
// shows each mark's colour and the numbered body's.
TEST_F(Annotation, LegendShowsTheMarksWhereNoBodyIs) {
    const struct {
        const char* place;
        QRect free;
    } cases[] = {
        {"top left", QRect(0, 0, 210, 160)},
        {"bottom middle", QRect(95, 140, 210, 160)},
        {"right middle", QRect(190, 70, 210, 160)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        const QImage image = AnnotateAllBut(400, 300, c.free, 0.00025, true);
        const std::optional<QRect> box = LegendBox(image);
        ASSERT_TRUE(box);
        EXPECT_TRUE(c.free.contains(*box))
            << box->x() << "," << box->y() << " " << box->width() << " x " << box->height();
        EXPECT_TRUE(AnyPixel(image, *box, IsCentroidRed));
        EXPECT_TRUE(AnyPixel(image, *box, IsLeastAxisBlue));
        EXPECT_TRUE(AnyPixel(image, *box, IsLargestAxisOrange));
        EXPECT_TRUE(AnyPixel(image, *box, IsAxisGreen));
        EXPECT_TRUE(AnyPixel(image, *box, [](QRgb p) { return p == BodyColour(1); }));
    }
}

// The bar is a round length at the drawn scale, also where the picture is shrunk to the long
// side (4096 pixels drawn as 2048) or the pixels are a few micrometres.
TEST_F(Annotation, ScaleBarIsARoundLengthAtTheDrawnScale) {
    const struct {
        std::int32_t width, height;
        double pixelSizeM;
        double drawnPixelsPerMm;
    } cases[] = {
        {400, 300, 0.00025, 4},
        {4096, 3072, 0.00025, 2},
        {600, 400, 0.000002, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QImage image =
            AnnotateAllBut(c.width, c.height, QRect(0, 0, c.width / 2 + 10, c.height / 2 + 10),
                           c.pixelSizeM, true);
        const std::optional<QRect> box = LegendBox(image);
        ASSERT_TRUE(box);
        const int bar = LongestRun(image, *box, qRgb(0, 0, 0));
        EXPECT_TRUE(IsRoundLength(bar, c.drawnPixelsPerMm)) << bar;
        EXPECT_GE(10 * bar, box->width()) << bar;
    }
    // At 0.25 mm a pixel, 10 mm is 40 pixels.
    const QImage quarter = AnnotateAllBut(400, 300, QRect(0, 0, 210, 160), 0.00025, true);
    EXPECT_NEAR(LongestRun(quarter, *LegendBox(quarter), qRgb(0, 0, 0)), 40, 1);
}

// In pixel units the legend has the marks but no bar.
TEST_F(Annotation, NoScaleBarWithoutAScale) {
    const QRect free(0, 0, 210, 160);
    const QImage scaled = AnnotateAllBut(400, 300, free, 0.00025, true);
    const QImage unscaled = AnnotateAllBut(400, 300, free, 1, false);
    const std::optional<QRect> with = LegendBox(scaled);
    const std::optional<QRect> without = LegendBox(unscaled);
    ASSERT_TRUE(with);
    ASSERT_TRUE(without);
    EXPECT_TRUE(AnyPixel(unscaled, *without, IsAxisGreen));
    EXPECT_LT(without->height(), with->height());
    EXPECT_LT(LongestRun(unscaled, *without, qRgb(0, 0, 0)), 10);
}

// A legend whose smallest readable text would take more than half of the picture is left out.
TEST_F(Annotation, ASmallPictureHasNoLegend) {
    for (const QSize size : {QSize(40, 20), QSize(200, 120)}) {
        SCOPED_TRACE(size.width());
        const QImage image =
            AnnotateAllBut(size.width(), size.height(), QRect(0, 0, 10, 10), 0.00025, true);
        EXPECT_FALSE(LegendBox(image));
    }
}
