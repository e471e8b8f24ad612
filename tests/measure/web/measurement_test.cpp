// The measurement in the web build: the same bodies and properties, the view's scene for the page
// to draw, and a clear refusal of what the web build leaves out (the annotated pictures, the
// window's own number).
#include "measure/measurement.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bitmap.h"
#include "platform/error_text.h"

namespace wirolit {
namespace {

// A white picture with a black bar of 4 x 2 pixels at columns 3..6, rows 2..3.
Bitmap Bar() {
    Bitmap picture = Bitmap::White(12, 8, PixelFormat::Rgb24);
    for (std::int32_t y = 2; y < 4; ++y) {
        for (std::int32_t x = 3; x < 7; ++x) picture.SetPixel(x, y, clBlack);
    }
    return picture;
}

TEST(WebMeasurement, MeasuresTheBodyAsAnywhere) {
    const Measurement record = MeasureBitmap(Bar(), "bar", MeasureRequest{}, ".", 0);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_EQ(record.bodies.size(), 1u);
    const MassProperties& p = record.bodies[0].properties;
    EXPECT_EQ(p.pixels, 8);
    EXPECT_EQ(p.centroidPx, (std::array<double, 2>{4.5, 2.5}));
    EXPECT_EQ(p.principal[0].angleDeg, 0.0);
    EXPECT_EQ(p.principal[1].angleDeg, 90.0);
}

TEST(WebMeasurement, KeepsTheViewUnpainted) {
    MeasureRequest request;
    request.view = true;
    const Measurement record = MeasureBitmap(Bar(), "bar", request, ".", 0);
    ASSERT_TRUE(record.ok) << record.error;
    ASSERT_TRUE(record.view);
    const ViewScene& view = *record.view;
    ASSERT_EQ(view.width, 12);
    ASSERT_EQ(view.height, 8);
    for (std::int32_t y = 0; y < 8; ++y) {
        for (std::int32_t x = 0; x < 12; ++x) {
            const bool bar = x >= 3 && x < 7 && y >= 2 && y < 4;
            EXPECT_EQ(view.hit[static_cast<std::size_t>(y * 12 + x)], bar ? 1 : 0);
        }
    }
    ASSERT_EQ(view.bodies.size(), 1u);
    EXPECT_EQ(view.bodies[0].centroid, (std::array<double, 2>{5, 3}));
}

TEST(WebMeasurement, RefusesWhatTheWebBuildLeavesOut) {
    MeasureRequest annotated;
    annotated.annotate = true;
    MeasureRequest window;
    window.window = WindowPoint{{100, 100}, 1, 1, 0};
    const struct {
        const char* what;
        MeasureRequest request;
        const char* message;
    } cases[] = {
        {"annotated", annotated, "annotated pictures are not drawn in the browser"},
        {"window", window, "the window's own number needs the 80-bit arithmetic of x86 processors"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Measurement record = MeasureBitmap(Bar(), "bar", c.request, ".", 0);
        EXPECT_FALSE(record.ok);
        EXPECT_EQ(record.error, ErrorBoxText(c.message));
    }
}

}  // namespace
}  // namespace wirolit
