// The demo pictures measured the way a user measures them, through the same core steps as the
// window: load, detect at the stated threshold, show, place the axis, compute, write the result.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "detection/segmentation.h"
#include "imaging/display_fitting.h"
#include "imaging/picture_loading.h"
#include "inertia/moment.h"
#include "numbers/number_text.h"
#include "platform/extended.h"
#include "sample_pictures.h"
#include "support/recording_progress.h"

namespace wirolit::samples {
namespace {

struct Expected {
    std::string file;
    std::string resultText;  // Edit3 under a "." decimal mark; the README lists these
};

class SamplesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        folder_ = std::filesystem::temp_directory_path() /
                  ("wirolit-samples-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        for (const SamplePicture& sample : SamplePictures())
            ASSERT_TRUE(WriteSampleFiles(folder_.string(), sample));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }

    static double Measure(const SamplePicture& sample, const std::string& extension) {
        const std::string path = (folder_ / (sample.name + extension)).string();
        Bitmap source = extension == ".bmp" ? LoadBmpFile(path) : LoadJpegFile(path);
        Bitmap mask = Bitmap::White(source.Width(), source.Height(), PixelFormat::Mask1);
        Bitmap view;
        double scale = 0;
        ShowScaled(source, view, scale);
        testing::RecordingProgress bar;
        std::int32_t count = 0, first = 0, last = 0;
        DetectObject(source, mask, sample.threshold, count, first, last, bar);
        ShowScaled(mask, view, scale);
        AxisPlacement axis;
        axis.kind = sample.axisKind;
        axis.x = sample.axisX;
        axis.y = sample.axisY;
        return ComputeMoment(&mask, count, first, last, sample.mass, sample.referenceLength, axis,
                             scale, bar);
    }

    static std::filesystem::path folder_;
};

std::filesystem::path SamplesTest::folder_;

const SamplePicture& Sample(const std::string& name) {
    for (const SamplePicture& s : SamplePictures())
        if (s.name == name) return s;
    throw std::runtime_error("no sample " + name);
}

TEST_F(SamplesTest, GiveTheResultsTheReadmeLists) {
    const Expected table[] = {
        {"disc.bmp", "0.0224984874577334"},
        {"disc.jpg", "0.0224984874577334"},
        {"plate_with_hole.bmp", "0.0620188109253649"},
        {"plate_with_hole.jpg", "0.0620188109253649"},
        {"bracket.bmp", "0.0256552500000003"},
        {"bracket.jpg", "0.0256552500000003"},
    };
    for (const Expected& row : table) {
        const std::filesystem::path file(row.file);
        const SamplePicture& sample = Sample(file.stem().string());
        EXPECT_EQ(NumberToText(Measure(sample, file.extension().string()), "."), row.resultText)
            << row.file;
    }
}

// The pixel grid and the JPEG's soft edges move the result only a little from the moment of the
// continuous body.
TEST_F(SamplesTest, AgreeWithContinuousGeometry) {
    for (const SamplePicture& sample : SamplePictures()) {
        for (const std::string extension : {".bmp", ".jpg"}) {
            const double moment = Measure(sample, extension);
            EXPECT_NEAR(moment / sample.analyticMoment, 1.0, 0.01) << sample.name << extension;
        }
    }
}

}  // namespace
}  // namespace wirolit::samples
