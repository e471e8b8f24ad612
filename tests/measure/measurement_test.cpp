// One picture measured from its file, from the file's bytes in memory and from the decoded
// picture: the same records, and the same errors, from each.
#include "measure/measurement.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/picture_loading.h"
#include "measure/record_json.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;

// Every record of a measurement as JSON text, the file's name left out.
std::string Records(Measurement record, const MeasureRequest& request) {
    record.file.clear();
    std::string text;
    if (!record.ok) return JsonLine(BodyRecordJson(record, BodyMeasurement{}, request));
    for (const BodyMeasurement& body : record.bodies)
        text += JsonLine(BodyRecordJson(record, body, request));
    return text;
}

TEST(Measurement, AFileItsBytesAndItsPictureGiveTheSameRecords) {
    const testing::ScratchFolder folder;
    const std::string jpeg =
        testing::EncodeWithCjpeg(folder, "textured", testing::TexturedPicture(160, 120), "");
    MeasureRequest request;
    request.bodies = BodiesMode::Each;
    request.thresholdMethod = ThresholdMethod::Otsu;
    request.massSource = MassSource::ArealDensity;
    request.arealDensity = 1;
    const Bytes bytes = testing::ReadBytes(jpeg);
    const std::string fromFile = Records(MeasurePicture(jpeg, request, ".", std::nullopt), request);
    ASSERT_NE(fromFile.find("\"ok\":true"), std::string::npos) << fromFile;
    EXPECT_EQ(Records(MeasureBytes(bytes, "textured.jpg", request, ".", std::nullopt), request),
              fromFile);
    EXPECT_EQ(
        Records(MeasureBitmap(LoadPicture(jpeg), "picture", request, ".", std::nullopt), request),
        fromFile);
}

TEST(Measurement, BytesThatAreNoPictureAreTheRecordsError) {
    const MeasureRequest request;
    const std::string names = "is not a BMP, JPEG, PNG, WebP, TIFF, AVIF or HEIF picture.";
    for (const Bytes& bytes : {Bytes{}, Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'}}) {
        const Measurement record = MeasureBytes(bytes, "dropped", request, ".", std::nullopt);
        EXPECT_FALSE(record.ok);
        EXPECT_EQ(record.file, "dropped");
        EXPECT_EQ(record.error, "dropped " + names);
    }
    // A JPEG cut short is the decoder's error, as from a file.
    const testing::ScratchFolder folder;
    const std::string jpeg =
        testing::EncodeWithCjpeg(folder, "cut", testing::TexturedPicture(64, 48), "");
    Bytes cut = testing::ReadBytes(jpeg);
    cut.resize(cut.size() / 3);
    const std::string path = folder.File("cut-short.jpg");
    testing::WriteBytes(path, cut);
    const Measurement fromBytes = MeasureBytes(cut, path, request, ".", std::nullopt);
    const Measurement fromFile = MeasurePicture(path, request, ".", std::nullopt);
    EXPECT_EQ(fromBytes.ok, fromFile.ok);
    EXPECT_EQ(fromBytes.error, fromFile.error);
}

TEST(Measurement, BytesAreReadByTheReaderTheirNameChoosesAsAFileIs) {
    // A name ending in .jpg or .bmp takes that reader whatever the bytes are, as the file does;
    // empty bytes are an empty file.
    const MeasureRequest request;
    const testing::ScratchFolder folder;
    const Bytes text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    for (const std::string name : {"text.jpg", "text.bmp", "text.png", "empty.jpg", "empty.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = name.starts_with("empty") ? Bytes{} : text;
        const std::string path = folder.File(name);
        testing::WriteBytes(path, bytes);
        const Measurement fromBytes = MeasureBytes(bytes, path, request, ".", std::nullopt);
        const Measurement fromFile = MeasurePicture(path, request, ".", std::nullopt);
        EXPECT_FALSE(fromBytes.ok);
        EXPECT_EQ(fromBytes.error, fromFile.error);
    }
}

}  // namespace
}  // namespace wirolit
