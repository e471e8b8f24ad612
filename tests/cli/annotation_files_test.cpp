/*
 * Checks the names that annotation pictures get and the files written under them. The path test
 * works on text alone, while the saving tests write below a fresh temporary folder, which the
 * fixture makes before each test and removes with its contents afterwards. One small drawing is
 * saved, read back through QImage and compared with the formula that painted it.
 */
#include "cli/annotation_files.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"

using namespace wirolit;
using namespace wirolit::cli;

namespace {

class AnnotationFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/wirolit-annotation-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string folder_;
};

// A 3 x 2 drawing of distinct colours, so that a swapped channel or a lost row shows.
AnnotatedPicture Drawing(bool photographic) {
    AnnotatedPicture picture{Bitmap(3, 2, PixelFormat::Rgb24), photographic};
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x)
            picture.pixels.SetPixel(x, y,
                                    MakeColour(static_cast<std::uint32_t>(40 * x),
                                               static_cast<std::uint32_t>(100 * y), 200));
    return picture;
}

}  // namespace

TEST_F(AnnotationFiles, PathsKeepPicturesOfTheSameNameApart) {
    // The number goes with a distinct input path, not with each mention: b/part.bmp gets -2, while
    // the repeated a/part.bmp shares the first output. Keeping the old extension stops part.jpg
    // from colliding with part.bmp.
    EXPECT_EQ(AnnotationPaths("out", {"a/part.bmp", "b/part.bmp", "a/part.bmp", "part.jpg"}),
              (std::vector<std::string>{"out/part.bmp.png", "out/part.bmp-2.png",
                                        "out/part.bmp.png", "out/part.jpg.png"}));
    EXPECT_EQ(AnnotationPaths("out/", {"x.png"}), std::vector<std::string>{"out/x.png.png"});
}

TEST_F(AnnotationFiles, SavedPicturesReadBackPixelForPixel) {
    for (const bool photographic : {false, true}) {
        const std::string path = folder_ + "/drawing.png";
        const AnnotatedPicture picture = Drawing(photographic);
        SaveAnnotation(picture, path);
        const QImage image(QString::fromStdString(path));
        // A file that QImage can't read gives a null image of size 0 x 0, so this also stops the
        // test before any pixel is read.
        ASSERT_EQ(image.size(), QSize(3, 2));
        for (std::int32_t y = 0; y < 2; ++y) {
            for (std::int32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(image.pixel(x, y), qRgb(40 * x, 100 * y, 200)) << x << "," << y;
            }
        }
    }
}

TEST_F(AnnotationFiles, AnUnwritablePathIsAnError) {
    const std::string path = folder_ + "/missing/folder/a.png";
    try {
        SaveAnnotation(Drawing(false), path);
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot write file " + path);
    }
}
