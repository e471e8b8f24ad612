// --sheet auto: the paper found by the markers measures as that paper given, a damaged sheet
// fails as with its paper given, and a picture without a sheet measures as without --sheet,
// from a file and from a picture in memory.
#include "measure/sheet_measurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/picture_loading.h"
#include "measure/measurement.h"
#include "measure/record_csv.h"
#include "measure/record_json.h"
#include "measure/request_reading.h"
#include "platform/bitmap.h"
#include "sample_pictures.h"
#include "sheet_photo.h"

using namespace wirolit;

namespace {

// Requests are built through ReadRequest instead of by setting fields, so the tests also cover
// what the reader makes of "auto" and of the defaults that depend on it.
MeasureRequest Read(const std::vector<std::pair<std::string, std::string>>& options) {
    GivenOptions given;
    for (const auto& [name, text] : options) given.Set(name, text);
    return ReadRequest(given, ".");
}

// The JSON records of a measurement, as the report writes them.
std::string Records(const Measurement& record, const MeasureRequest& request) {
    // Comparing text covers every field the report writes without naming them here. A failed
    // measurement still gives a line, made with an empty body, so its error takes part in the
    // comparison.
    std::string text;
    if (!record.ok) text += JsonLine(BodyRecordJson(record, BodyMeasurement{}, request));
    for (const BodyMeasurement& body : record.bodies)
        text += JsonLine(BodyRecordJson(record, body, request));
    return text;
}

// The comma-separated fields of one CSV line, none of which is quoted here.
std::vector<std::string> CsvFields(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Starts with one empty field and opens another at each comma, so empty columns keep their
    // places: "a,,b" gives "a", "" and "b", and a comma at the end gives a last empty field.
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

// The tests share one temporary folder, made before the first of them and removed with its
// contents after the last, so each photo needs a name of its own.
class SheetAuto : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wirolit-sheet-auto-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    static std::string Photo(const std::string& name, const samples::SheetPhotoOptions& options) {
        const std::string path = folder_ + "/" + name + ".jpg";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function returns the path.
        EXPECT_TRUE(samples::WriteSheetPhoto(path, options));
        return path;
    }

    static std::string folder_;
};

std::string SheetAuto::folder_;

TEST_F(SheetAuto, FindsEachPaperAndMeasuresAsThatPaperGiven) {
    for (const Paper paper : kPapers) {
        const std::string name(PaperName(paper));
        SCOPED_TRACE(name);
        const std::string path =
            Photo(name, {.paper = paper, .width = 1600, .height = 1200, .turnDeg = 120});
        // The two requests differ only in how the paper is chosen, by name or by its markers.
        const MeasureRequest given = Read({{"sheet", name}, {"bodies", "each"}});
        const MeasureRequest found = Read({{"sheet", "auto"}, {"bodies", "each"}});
        const Measurement expected = MeasurePicture(path, given, ".", std::nullopt);
        const Measurement record = MeasurePicture(path, found, ".", std::nullopt);
        // Checked before the texts are compared, since two measurements failing alike would also
        // give equal records.
        ASSERT_TRUE(record.ok) << record.error;
        ASSERT_TRUE(record.sheet);
        EXPECT_EQ(record.sheet->paper, paper);
        // Each record is written with its own request, so the text must not show whether the paper
        // was named or found.
        EXPECT_EQ(Records(record, found), Records(expected, given));
    }
}

TEST_F(SheetAuto, DamagedSheetFailsAsWithItsPaperGiven) {
    const struct {
        const char* name;
        samples::SheetPrint print;
    } cases[] = {{"one-marker", samples::SheetPrint::OneMarker},
                 {"duplicated", samples::SheetPrint::DuplicatedId}};
    // The expected error is taken from a run with the paper named, not written out here. A sheet
    // with a single marker must still count as a damaged sheet and not as a picture without one,
    // which would be measured in the plain way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Photo(
            c.name, {.paper = Paper::Letter, .width = 1600, .height = 1200, .print = c.print});
        const Measurement record = MeasurePicture(path, Read({{"sheet", "auto"}}), ".", 0);
        const Measurement expected = MeasurePicture(path, Read({{"sheet", "letter"}}), ".", 0);
        EXPECT_FALSE(record.ok);
        EXPECT_EQ(record.error, expected.error);
    }
}

TEST_F(SheetAuto, PictureWithoutASheetMeasuresAsWithoutSheet) {
    // A sheet printed without markers, and a demo picture from its file and from memory.
    const std::string unmarked =
        Photo("unmarked", {.width = 1600, .height = 1200, .print = samples::SheetPrint::NoMarkers});
    const samples::SamplePicture& sample = samples::SamplePictures().front();
    ASSERT_TRUE(samples::WriteSampleFiles(folder_, sample));
    const std::string demo = folder_ + "/" + sample.name + ".bmp";
    // The sets vary threshold, body, axis and number of bodies, so that falling back to a plain
    // measurement is seen to keep the other options.
    for (const auto& options : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"bodies", "each"}},
             {{"threshold", "auto"}, {"axis", "horizontal"}},
             {{"threshold", "auto"}, {"body", "light"}, {"bodies", "each"}}}) {
        std::vector<std::pair<std::string, std::string>> withAuto = options;
        withAuto.emplace_back("sheet", "auto");
        const MeasureRequest plain = Read(options);
        const MeasureRequest found = Read(withAuto);
        for (const std::string& path : {unmarked, demo}) {
            SCOPED_TRACE(path);
            const Measurement expected = MeasurePicture(path, plain, ".", 0);
            const Measurement record = MeasurePicture(path, found, ".", 0);
            ASSERT_TRUE(record.ok) << record.error;
            // An empty sheet shows that the plain way was taken; the equal records below then show
            // that it left no trace in the JSON.
            EXPECT_FALSE(record.sheet);
            EXPECT_EQ(Records(record, found), Records(expected, plain));
            // CSV keeps the sheet's columns, the lens's and the camera's among them, empty.
            const std::vector<std::string> names = CsvFields(CsvHeader(found));
            const std::vector<std::string> values =
                CsvFields(CsvRecordLine(record, record.bodies.front(), found));
            // Must stop the test on a mismatch, because the loop below uses one index for both
            // lists.
            ASSERT_EQ(values.size(), names.size());
            int sheetColumns = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i].starts_with("sheet.") || names[i].starts_with("bbox_m.") ||
                    names[i].starts_with("axis.through_m.")) {
                    ++sheetColumns;
                    EXPECT_EQ(values[i], "") << names[i];
                }
            }
            // The loop passes over names it does not match, so a column that was renamed or
            // dropped would go unnoticed there. These two lookups and the count make sure the
            // columns exist.
            EXPECT_TRUE(std::ranges::find(names, "sheet.lens.model") != names.end());
            EXPECT_TRUE(std::ranges::find(names, "sheet.camera.focal_px") != names.end());
            EXPECT_GT(sheetColumns, 10);
            // From a picture in memory, which is handed over twice.
            const Bitmap picture = LoadPicture(path);
            // A clone is handed over, so the loaded picture itself is not given away. The path
            // serves as the picture's name, which lets the records match those measured from the
            // file.
            const Measurement fromMemory = MeasureBitmap(picture.Clone(), path, found, ".", 0);
            EXPECT_EQ(Records(fromMemory, found), Records(expected, plain));
        }
    }
}

}  // namespace
