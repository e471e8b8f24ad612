#include "measure/annotation.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "support/drawn_picture.h"

using namespace wirolit;

namespace {

// The turn of a picture that is upright as stored.
PixelTurn Upright(const Bitmap& mask) {
    return PixelTurn(Orientation::TopLeft, mask.Width(), mask.Height());
}

class Annotation : public ::testing::Test {
  protected:
    // The annotation of a black rectangle.
    static QImage Annotate(std::int32_t width, std::int32_t height, std::int32_t left,
                           std::int32_t top, std::int32_t right, std::int32_t bottom,
                           const AxisLine& axis) {
        Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
        for (std::int32_t y = top; y < bottom; ++y)
            for (std::int32_t x = left; x < right; ++x) mask.SetPixel(x, y, 0);
        const MassProperties properties = ComputeMassProperties(SumMask(mask), 1.0, 1.0);
        return ImageOf(DrawAnnotatedPicture(mask, Upright(mask), Connectivity::Eight,
                                            {{0, {}, {}, properties, axis}}));
    }
};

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
                                       {AxisLine::Kind::Perpendicular, {0.0, 0.0}, 0}}}));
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
    const QImage image = ImageOf(DrawAnnotatedPicture(mask, turn, Connectivity::Eight, bodies));
    ASSERT_EQ(image.size(), QSize(20, 40));
    const QRgb first = image.pixel(19 - 3, 4);
    const QRgb second = image.pixel(19 - 15, 33);
    EXPECT_NE(first, qRgb(255, 255, 255));
    EXPECT_NE(second, qRgb(255, 255, 255));
    EXPECT_NE(first, second);
    EXPECT_FALSE(IsGray(first));
    EXPECT_EQ(image.pixel(19 - 3, 33), qRgb(255, 255, 255));
}
