/*
 * Writes the calibration sheet as a PDF and checks it through outside readers rather than its own
 * drawing code. The rasterised page goes through the marker detector, and the corners found are
 * held against the layout; pdfinfo and pdftotext confirm the page size and the printed
 * instructions. A path that cannot be created must end in an exception.
 */
#include "sheet/sheet_pdf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/errors.h"
#include "sheet/markers.h"
#include "sheet_raster.h"

using namespace wirolit;
using namespace wirolit::testing;
using ::testing::HasSubstr;

namespace {

constexpr int kDpi = 150;

// The page has one grey sample per pixel, which is copied into all three bytes of an Rgb24 pixel.
Bitmap PictureOf(const Pnm& page) {
    Bitmap picture(page.width, page.height, PixelFormat::Rgb24);
    for (int y = 0; y < page.height; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < page.width; ++x) {
            const std::uint8_t v = *page.At(x, y);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    return picture;
}

}  // namespace

TEST(WriteSheetPdf, PrintsEveryMarkerWhereTheLayoutPutsIt) {
    for (Paper paper : kPapers) {
        SCOPED_TRACE(PaperName(paper));
        const SheetLayout& layout = LayoutOf(paper);
        const Pnm& page = RasterisedSheet(paper, kDpi);
        const double perMm = kDpi / 25.4;
        // The PDF gives its page in whole points, the nearest to the paper's millimetres (A4 is
        // 595 x 842 pt), and pdftoppm rounds the page's pixels up.
        const double slack = 0.5 * kDpi / 72 + 1;
        EXPECT_NEAR(page.width, layout.pageWidthMm * perMm, slack);
        EXPECT_NEAR(page.height, layout.pageHeightMm * perMm, slack);

        const std::vector<DetectedMarker> found = DetectMarkers(PictureOf(page));
        std::set<int> ids;
        for (const DetectedMarker& d : found) {
            ids.insert(d.id);
            const SheetMarker* printed = layout.FindMarker(d.id);
            ASSERT_NE(printed, nullptr) << d.id;
            EXPECT_EQ(d.correctedBits, 0) << d.id;
            for (std::size_t k = 0; k < 4; ++k) {
                // The printed corner in picture pixels, whose centres lie on whole numbers.
                const double x = (printed->corners[k].x * 1000 + layout.workLeftMm) * perMm - 0.5;
                const double y = (printed->corners[k].y * 1000 + layout.workTopMm) * perMm - 0.5;
                EXPECT_NEAR(d.corners[k].x, x, 1.0) << d.id << " corner " << k;
                EXPECT_NEAR(d.corners[k].y, y, 1.0) << d.id << " corner " << k;
            }
        }
        // Both counts are needed: a marker found twice could otherwise stand in for a missing one.
        EXPECT_EQ(found.size(), layout.markers.size());
        EXPECT_EQ(ids.size(), layout.markers.size());
        for (const SheetMarker& m : layout.markers) EXPECT_TRUE(ids.count(m.id)) << m.id;
    }
}

TEST(WriteSheetPdf, HasExactlyThePaperSizeAndSaysHowToPrintIt) {
    EnsureOffscreenGui();
    ScratchFolder folder;
    const std::string pdf = folder.File("letter.pdf");
    WriteSheetPdf(pdf, Paper::Letter);
    ASSERT_EQ(wirolit::testing::Run("pdfinfo '" + pdf + "' > '" + folder.File("info.txt") + "'"),
              0);
    const Bytes info = ReadBytes(folder.File("info.txt"));
    // Letter is 8.5 x 11 inches, at 72 points to the inch 612 x 792, so this size needs no
    // rounding.
    EXPECT_THAT(std::string(info.begin(), info.end()), HasSubstr("612 x 792 pts (letter)"));
    ASSERT_EQ(wirolit::testing::Run("pdftotext '" + pdf + "' '" + folder.File("text.txt") + "'"),
              0);
    const Bytes text = ReadBytes(folder.File("text.txt"));
    const std::string words(text.begin(), text.end());
    EXPECT_THAT(words, HasSubstr("print at 100 %, not fitted to the page"));
    EXPECT_THAT(words, HasSubstr("Letter"));
    EXPECT_THAT(words, HasSubstr("100 mm"));
}

TEST(WriteSheetPdf, ReportsAFileThatCannotBeWritten) {
    EnsureOffscreenGui();
    EXPECT_THROW(WriteSheetPdf("/nonexistent-folder/sheet.pdf", Paper::A4), wirolit::Exception);
}
