#include "measure/annotation_legend.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wirolit;

// The longest round length that fits, on either side of the powers of ten, and its label.
TEST(RoundScaleBar, TakesTheLongestRoundLengthThatFits) {
    const struct {
        double pixelsPerM, maxPixels;
        double millimetres;
        int pixels;
        const char* label;
    } cases[] = {
        {4000, 54, 10, 40, "10 mm"},                              // 13.5 mm fit
        {4000, 40, 10, 40, "10 mm"},                              // exactly 10 mm
        {4000, 39.9, 5, 20, "5 mm"},                              // a little under
        {1000, std::nextafter(1000.0, 0.0), 500, 500, "500 mm"},  // a hair under 1000 mm
        {1000, 1000, 1000, 1000, "1000 mm"},                      // exactly 1000 mm
        {1000, 250, 200, 200, "200 mm"},                          // 250 mm fit
        {100000, 54, 0.5, 50, "0.5 mm"},                          // 0.54 mm fit
        {3e6, 100, 0.02, 60, "0.02 mm"},                          // 0.033 mm fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScaleBar bar = RoundScaleBar(c.pixelsPerM, c.maxPixels);
        EXPECT_DOUBLE_EQ(bar.millimetres, c.millimetres);
        EXPECT_EQ(bar.pixels, c.pixels);
        EXPECT_EQ(bar.label, c.label);
    }
}
