// The top view that --annotate writes for a photo of the printed sheet, measured back from the
// PNG: rendered photos taken at a slant, their bodies at the sheet coordinates they were laid at.
#include "measure/sheet_annotation.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "measure/annotation.h"
#include "measure/measurement.h"
#include "platform/offscreen_gui.h"
#include "sheet/gray_picture.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"
#include "sheet_photo.h"
#include "support/drawn_legend.h"
#include "support/drawn_picture.h"

using namespace wirolit;

namespace {

struct Photo {
    const char* name;
    samples::SheetPhotoOptions camera;
};

const Photo kPhotos[] = {
    {"steep", {.width = 1600, .height = 1200, .slantDeg = 35, .turnDeg = 200, .rollDeg = 100}},
    {"turned", {.width = 1600, .height = 1200, .slantDeg = 20, .turnDeg = 300, .rollDeg = 40}},
};

MeasureRequest SheetRequest() {
    MeasureRequest request;
    request.scale = ScaleSource::Sheet;
    request.paper = Paper::A4;
    request.thresholdMethod = ThresholdMethod::Otsu;
    request.bodies = BodiesMode::Each;
    request.annotate = true;
    return request;
}

// The view's pixels per metre, from its width, and where a sheet coordinate (mm) falls in it.
struct ViewScale {
    double pixelsPerM;
    double At(double mm) const { return (mm / 1000 + kTopViewMarginM) * pixelsPerM; }
};

ViewScale ScaleOf(const QImage& view) {
    const SheetLayout& layout = LayoutOf(Paper::A4);
    return {view.width() / (layout.workWidthMm / 1000 + 2 * kTopViewMarginM)};
}

bool IsRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

bool IsBlueLine(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 100;
}

// The tint of a body, unlike the gray of the paper around it.
bool IsTinted(QRgb c) {
    return std::abs(qRed(c) - qBlue(c)) > 30;
}

// The mean of the red pixels within `reach` of (x, y): the centre of the centroid's cross.
QPointF RedCentre(const QImage& view, double x, double y, int reach) {
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int j = static_cast<int>(y) - reach; j <= static_cast<int>(y) + reach; ++j) {
        for (int i = static_cast<int>(x) - reach; i <= static_cast<int>(x) + reach; ++i) {
            if (view.valid(i, j) && IsRed(view.pixel(i, j))) {
                sumX += i + 0.5;
                sumY += j + 0.5;
                ++count;
            }
        }
    }
    if (count == 0) return {-1, -1};
    return {sumX / count, sumY / count};
}

// The paper's light gray around the bodies: neither a body's tint nor a mark's dark or coloured
// stroke.
bool IsPaper(QRgb c) {
    return !IsTinted(c) && qGreen(c) > 170;
}

// How far the body reaches from (x, y) along (dx, dy), starting `skip` pixels out, past the marks
// at the centre: up to the paper, so that a principal axis drawn along the way, whose smoothed
// edge over the tint is gray, stops nothing.
int TintedReach(const QImage& view, int x, int y, int dx, int dy, int skip) {
    int d = skip;
    while (view.valid(x + d * dx, y + d * dy) && !IsPaper(view.pixel(x + d * dx, y + d * dy))) ++d;
    return d;
}

class SheetTopView : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        EnsureOffscreenGui();
        char pattern[] = "/tmp/wirolit-sheet-view-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        for (const Photo& photo : kPhotos) {
            ASSERT_TRUE(samples::WriteSheetPhoto(Path(photo.name) + ".jpg", photo.camera));
            const Measurement record =
                MeasurePicture(Path(photo.name) + ".jpg", SheetRequest(), ".", std::nullopt);
            ASSERT_TRUE(record.ok) << record.error;
            ASSERT_EQ(record.bodies.size(), 2u);
            ASSERT_TRUE(record.annotation);
            EXPECT_TRUE(record.annotation->photographic);
            views_.push_back(ImageOf(record.annotation->pixels));
            std::vector<std::array<double, 4>> boxes;
            for (const BodyMeasurement& body : record.bodies) boxes.push_back(*body.boxM);
            boxes_.push_back(boxes);
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    static std::string Path(const std::string& name) { return folder_ + "/" + name; }
    static const QImage& View(const Photo& photo) {
        return views_[static_cast<std::size_t>(&photo - kPhotos)];
    }
    // The bodies' boxes in sheet metres, x, y, width, height.
    static const std::vector<std::array<double, 4>>& Boxes(const Photo& photo) {
        return boxes_[static_cast<std::size_t>(&photo - kPhotos)];
    }

    static std::string folder_;
    static std::vector<QImage> views_;
    static std::vector<std::vector<std::array<double, 4>>> boxes_;
};

std::string SheetTopView::folder_;
std::vector<QImage> SheetTopView::views_;
std::vector<std::vector<std::array<double, 4>>> SheetTopView::boxes_;

}  // namespace

TEST_F(SheetTopView, SpansTheWorkingAreaAtTheLongSideWithItsOutline) {
    const SheetLayout& layout = LayoutOf(Paper::A4);
    const double spanX = layout.workWidthMm + 2000 * kTopViewMarginM;
    const double spanY = layout.workHeightMm + 2000 * kTopViewMarginM;
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const QImage view = View(photo);
        ASSERT_FALSE(view.isNull());
        EXPECT_EQ(view.height(), kAnnotationLongSide);
        EXPECT_NEAR(view.width(), kAnnotationLongSide * spanX / spanY, 1);
        // The outline's top and left edges, at the working area's edges.
        const ViewScale at = ScaleOf(view);
        const QRgb top =
            view.pixel(static_cast<int>(at.At(layout.workWidthMm / 2)), static_cast<int>(at.At(0)));
        const QRgb left = view.pixel(static_cast<int>(at.At(0)),
                                     static_cast<int>(at.At(layout.workHeightMm / 3)));
        for (const QRgb c : {top, left}) {
            EXPECT_GT(qRed(c), 100);
            EXPECT_LT(qGreen(c), 60);
            EXPECT_GT(qBlue(c), 150);
        }
    }
}

TEST_F(SheetTopView, CentroidsLandAtTheirSheetCoordinates) {
    using samples::kDiscX, samples::kDiscY, samples::kPlateX, samples::kPlateY;
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const QImage view = View(photo);
        const ViewScale at = ScaleOf(view);
        for (const auto [x, y] : {std::array{kDiscX, kDiscY}, std::array{kPlateX, kPlateY}}) {
            const QPointF cross = RedCentre(view, at.At(x), at.At(y), 40);
            EXPECT_NEAR(cross.x(), at.At(x), 1.5) << x << ", " << y;
            EXPECT_NEAR(cross.y(), at.At(y), 1.5) << x << ", " << y;
        }
    }
}

TEST_F(SheetTopView, TheDiscIsRoundAndItsSizeTrue) {
    using samples::kDiscRadius, samples::kDiscX, samples::kDiscY;
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const QImage view = View(photo);
        const ViewScale at = ScaleOf(view);
        const int x = static_cast<int>(at.At(kDiscX));
        const int y = static_cast<int>(at.At(kDiscY));
        const int skip = 60;  // past the cross and the circle at the centre
        const int across =
            TintedReach(view, x, y, 1, 0, skip) + TintedReach(view, x, y, -1, 0, skip);
        const int down = TintedReach(view, x, y, 0, 1, skip) + TintedReach(view, x, y, 0, -1, skip);
        const double diameter = 2 * kDiscRadius / 1000 * at.pixelsPerM;
        EXPECT_NEAR(across, down, 3);
        EXPECT_NEAR(across, diameter, 4);
        EXPECT_NEAR(down, diameter, 4);
    }
}

// The plate's long side runs at 30 degrees, descending to the right: the axis of its least
// moment, in blue, beyond its ends.
TEST_F(SheetTopView, ThePlatesLeastPrincipalAxisRunsAlongItsLength) {
    using samples::kPlateLength, samples::kPlateTurnDeg, samples::kPlateX, samples::kPlateY;
    const double a = kPlateTurnDeg * std::numbers::pi / 180;
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const QImage view = View(photo);
        const ViewScale at = ScaleOf(view);
        for (const double along : {-1.0, 1.0}) {
            const double d = along * (kPlateLength / 2 + 6);
            const QRgb c = view.pixel(static_cast<int>(at.At(kPlateX + d * std::cos(a))),
                                      static_cast<int>(at.At(kPlateY + d * std::sin(a))));
            EXPECT_TRUE(IsBlueLine(c))
                << along << ": " << qRed(c) << " " << qGreen(c) << " " << qBlue(c);
        }
    }
}

// The legend lies clear of both bodies, with each mark's colour and a scale bar of a round
// length at the view's scale.
TEST_F(SheetTopView, LegendLiesClearOfTheBodiesWithABarAtTheViewsScale) {
    for (const Photo& photo : kPhotos) {
        SCOPED_TRACE(photo.name);
        const QImage view = View(photo);
        const ViewScale at = ScaleOf(view);
        const std::optional<QRect> box = LegendBox(view);
        ASSERT_TRUE(box);
        for (const auto& [x, y, width, height] : Boxes(photo)) {
            const QRectF body(QPointF(at.At(1000 * x), at.At(1000 * y)),
                              QPointF(at.At(1000 * (x + width)), at.At(1000 * (y + height))));
            EXPECT_FALSE(QRectF(*box).intersects(body)) << x << ", " << y;
        }
        EXPECT_TRUE(AnyPixel(view, *box, IsCentroidRed));
        EXPECT_TRUE(AnyPixel(view, *box, IsLeastAxisBlue));
        EXPECT_TRUE(AnyPixel(view, *box, IsLargestAxisOrange));
        EXPECT_TRUE(AnyPixel(view, *box, IsAxisGreen));
        const int bar = LongestRun(view, *box, qRgb(0, 0, 0));
        EXPECT_TRUE(IsRoundLength(bar, at.pixelsPerM / 1000)) << bar;
        EXPECT_GE(10 * bar, box->width()) << bar;
    }
}

// A photo taken from straight above at 1 pixel a millimetre, 10 pixels of paper around the
// working area, whose whole area is body but its top left quarter: the view's first places are
// all body, and the legend goes to the one that is not.
TEST(SheetTopViewLegend, TakesThePlaceThatNoBodyCovers) {
    EnsureOffscreenGui();
    const SheetLayout& layout = LayoutOf(Paper::A4);
    const int width = static_cast<int>(layout.workWidthMm) + 20;
    const int height = static_cast<int>(layout.workHeightMm) + 20;
    SheetFit fit;
    fit.sheetToPicture.m = {1000, 0, 10, 0, 1000, 10, 0, 0, 1};
    fit.pictureToSheet = fit.sheetToPicture.Inverse();
    Bitmap mask = Bitmap::White(width, height, PixelFormat::Mask1);
    const double halfX = layout.workWidthMm / 2, halfY = layout.workHeightMm / 2;
    for (int y = 10; y < height - 10; ++y)
        for (int x = 10; x < width - 10; ++x)
            if (x - 10 >= halfX || y - 10 >= halfY) mask.SetPixel(x, y, 0);
    const GrayPicture gray = GrayOf(Bitmap::White(width, height, PixelFormat::Rgb24));
    const QImage view = ImageOf(
        DrawSheetTopView(gray, mask, fit, layout, Connectivity::Eight, {{0, {}, {}, {}, {}}}));
    const ViewScale at = ScaleOf(view);
    const std::optional<QRect> box = LegendBox(view);
    ASSERT_TRUE(box);
    EXPECT_LT(box->right(), at.At(halfX));
    EXPECT_LT(box->bottom(), at.At(halfY));
}
