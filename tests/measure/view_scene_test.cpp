// The view's scene as a measurement keeps it: the body each view pixel shows against the mask's
// bodies, the marks against the records, and the map back to --through's coordinates, for
// pictures drawn at their size and shrunk, and for the top view of a rendered sheet photo.
#include "measure/view_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "measure/measurement.h"
#include "platform/bitmap.h"
#include "sheet/sheet_layout.h"
#include "sheet_photo.h"

using namespace wirolit;

namespace {

// A half-open pixel rectangle, so its width is right - left and two rectangles that share an edge
// have no pixel in common.
struct Rect {
    std::int32_t left, top, right, bottom;  // right and bottom excluded
    bool Holds(std::int64_t x, std::int64_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// Paints black rectangles on white without clipping them, so each rectangle has to lie within the
// given width and height.
Bitmap PictureOf(std::int32_t width, std::int32_t height, const std::vector<Rect>& rects) {
    Bitmap picture = Bitmap::White(width, height, PixelFormat::Rgb24);
    for (const Rect& r : rects)
        for (std::int32_t y = r.top; y < r.bottom; ++y)
            for (std::int32_t x = r.left; x < r.right; ++x) picture.SetPixel(x, y, clBlack);
    return picture;
}

// Applies toThrough as a 2 x 3 matrix stored row by row: t[0] to t[2] give the first coordinate,
// t[3] to t[5] the second, with t[2] and t[5] as the shifts.
std::array<double, 2> Through(const ViewScene& scene, const std::array<double, 2>& view) {
    const auto& t = scene.toThrough;
    return {t[0] * view[0] + t[1] * view[1] + t[2], t[3] * view[0] + t[4] * view[1] + t[5]};
}

// The hit map is stored row by row. A positive value is a body's index in scene.bodies plus one
// and 0 is background. The position is not checked, so callers must stay inside the scene.
std::int32_t HitAt(const ViewScene& scene, std::int64_t x, std::int64_t y) {
    return scene.hit[static_cast<std::size_t>(y * scene.width + x)];
}

// Each body's marks against its record, and its centroid mapped back through toThrough within
// half a view pixel (`viewPixel` in --through's units).
void ExpectMarksOfRecords(const ViewScene& scene, const Measurement& record, bool onSheet,
                          double viewPixel) {
    // The loop indexes both lists with the same k, so unequal sizes must stop here. ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(scene.bodies.size(), record.bodies.size());
    for (std::size_t k = 0; k < scene.bodies.size(); ++k) {
        SCOPED_TRACE(k);
        const ViewBody& view = scene.bodies[k];
        const BodyMeasurement& body = record.bodies[k];
        EXPECT_EQ(view.number, body.number);
        // The angles are compared exactly: the scene has to carry the record's own values, not
        // ones worked out again from view pixels.
        EXPECT_EQ(view.principalDeg[0], body.properties.principal[0].angleDeg);
        EXPECT_EQ(view.principalDeg[1], body.properties.principal[1].angleDeg);
        EXPECT_EQ(view.axisKind, body.axis.kind);
        // The record holds the centroid in metres and in pixels; onSheet picks the one in the unit
        // that toThrough maps to.
        const std::array<double, 2> centroid =
            onSheet ? body.properties.centroidM : body.properties.centroidPx;
        const std::array<double, 2> back = Through(scene, view.centroid);
        EXPECT_LE(std::hypot(back[0] - centroid[0], back[1] - centroid[1]), viewPixel / 2);
        // throughM is optional and is read here without a check, so onSheet may be true only for
        // records that have it set.
        const std::array<double, 2> through = onSheet ? *body.throughM : body.axis.throughPx;
        const std::array<double, 2> throughBack = Through(scene, view.through);
        EXPECT_LE(std::hypot(throughBack[0] - through[0], throughBack[1] - through[1]),
                  viewPixel / 2);
        // The body's own pixel under its centroid, for these convex bodies.
        EXPECT_EQ(HitAt(scene, static_cast<std::int64_t>(view.centroid[0]),
                        static_cast<std::int64_t>(view.centroid[1])),
                  static_cast<std::int32_t>(k + 1));
    }
}

MeasureRequest ViewRequest() {
    MeasureRequest request;
    request.bodies = BodiesMode::Each;
    request.view = true;
    return request;
}

TEST(ViewScene, PictureAtItsSizeShowsEachBodyInItsPixelsAndMarks) {
    const std::vector<Rect> rects = {{2, 2, 12, 9}, {20, 3, 27, 20}, {5, 14, 9, 18}};
    MeasureRequest request = ViewRequest();
    // The three rectangles have 70, 119 and 16 pixels, so a minimum of 20 drops just the last.
    request.minPixels = 20;  // the last rectangle, of 16 pixels, is no body of the records
    // One millimetre a pixel, which the legend must turn into 1 / 0.001 = 1000 pixels per metre.
    request.pixelSize = 0.001;
    request.scale = ScaleSource::PixelSize;
    request.axisKind = AxisLine::Kind::Vertical;
    request.through = std::array<double, 2>{10.25, 4.5};
    const Measurement record = MeasureBitmap(PictureOf(30, 22, rects), "rects", request, ".", 0);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.view);
    const ViewScene& scene = *record.view;
    EXPECT_EQ(scene.kind, ViewScene::Kind::Picture);
    ASSERT_EQ(scene.width, 30);
    ASSERT_EQ(scene.height, 22);
    ASSERT_EQ(record.bodies.size(), 2u);
    for (std::int32_t y = 0; y < scene.height; ++y) {
        for (std::int32_t x = 0; x < scene.width; ++x) {
            // The dropped rectangle is still black in the mask, so its pixels must read
            // kUndrawnBody and not 0: the view tells a body left out of the records from
            // background.
            const std::int32_t expected = rects[0].Holds(x, y)   ? 1
                                          : rects[1].Holds(x, y) ? 2
                                          : rects[2].Holds(x, y) ? kUndrawnBody
                                                                 : 0;
            ASSERT_EQ(HitAt(scene, x, y), expected) << x << "," << y;
            if (expected > 0) {
                // Hit value 1 belongs to record.bodies[0], hence the minus one. The colour follows
                // the body's number, not its place in the list.
                EXPECT_EQ(scene.pixels[static_cast<std::size_t>(y * 30 + x)],
                          BodyColour(record.bodies[static_cast<std::size_t>(expected - 1)].number));
            }
        }
    }
    ExpectMarksOfRecords(scene, record, false, 1);
    // The box is left, top, width and height, not two corners: 27 - 20 = 7 and 20 - 3 = 17.
    EXPECT_EQ(scene.bodies[1].box, (std::array<double, 4>{20, 3, 7, 17}));
    ASSERT_TRUE(scene.legend.pixelsPerM);
    EXPECT_DOUBLE_EQ(*scene.legend.pixelsPerM, 1000);
    EXPECT_TRUE(scene.legend.numbered);
    EXPECT_TRUE(scene.outline.empty());
}

TEST(ViewScene, ShrunkPictureShowsABodyOnlyWhereItsPixelsFall) {
    // 4100 columns: the view is shrunk to 2048 across, two or three mask columns a view pixel.
    const std::vector<Rect> rects = {{100, 10, 1301, 40}, {1302, 20, 4000, 90}};
    MeasureRequest request = ViewRequest();
    const Measurement record = MeasureBitmap(PictureOf(4100, 100, rects), "wide", request, ".", 0);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.view);
    const ViewScene& scene = *record.view;
    ASSERT_EQ(scene.width, 2048);
    // About 0.4995, so one view pixel spans 1 / scale = 2.00195 mask pixels.
    const double scale = 2048.0 / 4100;
    EXPECT_DOUBLE_EQ(scene.toThrough[0], 1 / scale);
    std::array<std::int64_t, 2> seen{};
    for (std::int32_t y = 0; y < scene.height; ++y) {
        for (std::int32_t x = 0; x < scene.width; ++x) {
            const std::int32_t h = HitAt(scene, x, y);
            // Both rectangles are bodies of the records, so kUndrawnBody has no place here. The
            // check also keeps h - 1 from going negative as an index below.
            ASSERT_GE(h, 0);
            // Some mask pixel of the body falls on this view pixel, and none of it on a pixel
            // that shows nothing.
            const Rect footprint{static_cast<std::int32_t>(std::ceil(x / scale)),
                                 static_cast<std::int32_t>(std::ceil(y / scale)),
                                 static_cast<std::int32_t>(std::ceil((x + 1) / scale)),
                                 static_cast<std::int32_t>(std::ceil((y + 1) / scale))};
            // Strict comparisons suit half-open rectangles: touching edges do not meet. View
            // column 649 covers mask columns 1300 and 1301, so its footprint is [1300, 1302). It
            // meets the first body, which ends before 1301, but not the second, which starts at
            // 1302.
            const auto meets = [&](const Rect& r) {
                return footprint.left < r.right && r.left < footprint.right &&
                       footprint.top < r.bottom && r.top < footprint.bottom;
            };
            if (h == 0) {
                EXPECT_FALSE(meets(rects[0]) || meets(rects[1])) << x << "," << y;
            } else {
                EXPECT_TRUE(meets(rects[static_cast<std::size_t>(h - 1)])) << x << "," << y;
                ++seen[static_cast<std::size_t>(h - 1)];
            }
        }
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    // Half of 1 / scale allows the marks about one mask pixel of error.
    ExpectMarksOfRecords(scene, record, false, 1 / scale);
    EXPECT_FALSE(scene.legend.pixelsPerM);  // pixel units
}

TEST(ViewScene, SheetTopViewShowsTheBodiesInTheSheetsPlane) {
    // mkdtemp writes the directory's name over the X's, so this must be a writable array.
    // Afterwards it holds the path used for the photo and for the removal.
    char pattern[] = "/tmp/wirolit-view-scene-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string photo = std::string(pattern) + "/sheet.jpg";
    ASSERT_TRUE(samples::WriteSheetPhoto(photo, {.width = 1600, .height = 1200}));
    MeasureRequest request = ViewRequest();
    request.scale = ScaleSource::Sheet;
    request.thresholdMethod = ThresholdMethod::Otsu;
    request.axisKind = AxisLine::Kind::Oblique;
    request.angle = 20;
    const Measurement record = MeasurePicture(photo, request, ".", std::nullopt);
    // The directory is removed before the record is checked, because a failed ASSERT would leave
    // the test at once and skip the removal.
    std::filesystem::remove_all(pattern);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.view);
    const ViewScene& scene = *record.view;
    EXPECT_EQ(scene.kind, ViewScene::Kind::Sheet);
    ASSERT_TRUE(scene.legend.pixelsPerM);
    const double pixelsPerM = *scene.legend.pixelsPerM;
    // The longer side exceeds the photo's 1600 pixels, so the top view has a size of its own.
    EXPECT_EQ(std::max(scene.width, scene.height), 2048);
    // On the sheet toThrough gives metres, so a view pixel measures 1 / pixelsPerM.
    ExpectMarksOfRecords(scene, record, true, 1 / pixelsPerM);

    // Each body's view pixels cover its area on the sheet.
    std::vector<std::int64_t> pixels(record.bodies.size());
    // Only positive hits count; background and undrawn bodies have no entry in pixels.
    for (const std::int32_t h : scene.hit)
        if (h > 0) ++pixels[static_cast<std::size_t>(h - 1)];
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        // Dividing by the square of the scale gives square metres: at 1000 pixels per metre, 5000
        // pixels are 0.005.
        const double area = static_cast<double>(pixels[k]) / (pixelsPerM * pixelsPerM);
        // One percent leaves room for edge pixels, which count whole or not at all.
        EXPECT_NEAR(area, record.bodies[k].properties.areaM2,
                    0.01 * record.bodies[k].properties.areaM2);
    }
    // The outline is the working area's corners.
    const std::array<PlanePoint, 4> area = LayoutOf(Paper::A4).WorkingArea();
    ASSERT_EQ(scene.outline.size(), 4u);
    // Corners are compared index by index, so the outline must keep the order of WorkingArea as
    // well as its positions.
    for (std::size_t k = 0; k < 4; ++k) {
        const std::array<double, 2> corner = Through(scene, scene.outline[k]);
        EXPECT_NEAR(corner[0], area[k].x, 1e-12);
        EXPECT_NEAR(corner[1], area[k].y, 1e-12);
    }
}

}  // namespace
