// The public BMP conformance pictures: good files decode as Qt's reader decodes them, and no file
// of any folder does anything but give a picture or one of the reader's errors.
#include <gtest/gtest.h>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "imaging/bmp_reader.h"
#include "platform/errors.h"
#include "support/bmp_writer.h"

namespace wirolit {
namespace {

namespace fs = std::filesystem;

const fs::path kSuite = fs::path(WIROLIT_SHARED_DIR) / "bmpsuite";

std::vector<fs::path> FilesIn(const std::string& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSuite / folder))
        if (entry.path().extension() == ".bmp") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

Bitmap ReadFile(const fs::path& path) {
    testing::FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot open " + path.string());
    return ReadBmp(file.get());
}

// A channel of Qt's colour cut to the bits that the file's field holds: masked formats widen by
// putting the field's bits at the top of the byte, whatever Qt puts below them.
std::uint32_t Significant(std::uint32_t channel, const ChannelField& field) {
    if (field.width == 0 || field.width >= 8) return channel;
    const int drop = 8 - field.width;
    return (channel >> drop) << drop;
}

// An empty text when the picture has Qt's size and every pixel Qt's colour; otherwise the first
// difference.
std::string DifferenceFromQt(const Bitmap& mine, const fs::path& path) {
    const QImage qt(QString::fromStdString(path.string()));
    if (qt.isNull()) return "Qt does not read it";
    if (qt.width() != mine.Width() || qt.height() != mine.Height())
        return "size " + std::to_string(mine.Width()) + " x " + std::to_string(mine.Height()) +
               ", Qt " + std::to_string(qt.width()) + " x " + std::to_string(qt.height());
    const bool masked = mine.Format() == PixelFormat::Rgb16 || mine.Format() == PixelFormat::Rgb32;
    for (std::int32_t y = 0; y < mine.Height(); ++y) {
        for (std::int32_t x = 0; x < mine.Width(); ++x) {
            const QRgb q = qt.pixel(x, y);
            std::uint32_t r = qRed(q), g = qGreen(q), b = qBlue(q);
            if (masked) {
                r = Significant(r, mine.RedField());
                g = Significant(g, mine.GreenField());
                b = Significant(b, mine.BlueField());
            }
            const ColourValue expected = MakeColour(r, g, b);
            if (mine.Pixel(x, y) != expected) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, Qt %06X", x, y,
                              mine.Pixel(x, y), expected);
                return text;
            }
        }
    }
    return "";
}

class BmpSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::is_directory(kSuite / "g"))
            GTEST_SKIP() << "the BMP conformance pictures are not at " << kSuite.string();
    }
};

TEST_F(BmpSuite, GoodFilesDecodeAsQtDecodesThem) {
    const std::vector<fs::path> files = FilesIn("g");
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        try {
            EXPECT_EQ(DifferenceFromQt(ReadFile(path), path), "");
        } catch (const Exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

enum class Outcome { Picture, InvalidGraphic, ReadError, OutOfMemory };

// Reads a file and every pixel of the picture it gives; any failure but the reader's own errors
// escapes.
Outcome Take(const fs::path& path) {
    try {
        const Bitmap picture = ReadFile(path);
        if (picture.Empty()) throw std::runtime_error("an empty picture");
        ColourValue all = 0;
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x) all |= picture.Pixel(x, y);
        if (all > clWhite) throw std::runtime_error("a colour value past 24 bits");
        return Outcome::Picture;
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "Bitmap image is not valid");
        return Outcome::InvalidGraphic;
    } catch (const EReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
        return Outcome::ReadError;
    } catch (const EOutOfMemory&) {
        return Outcome::OutOfMemory;
    }
}

// Questionable and bad files: a picture or one of the reader's errors. Where the reader's rules
// decide the outcome (bit count, planes, width, compression, a colour table past the end, the
// pixel limit), that outcome.
TEST_F(BmpSuite, OtherFilesGiveAPictureOrAReaderError) {
    const std::map<std::string, Outcome> decided = {
        {"q/pal2.bmp", Outcome::InvalidGraphic},
        {"q/rgba64.bmp", Outcome::InvalidGraphic},
        {"q/rgb24jpeg.bmp", Outcome::InvalidGraphic},
        {"q/rgb24png.bmp", Outcome::InvalidGraphic},
        {"q/rgb24rle24.bmp", Outcome::InvalidGraphic},
        {"q/pal1huffmsb.bmp", Outcome::InvalidGraphic},
        {"b/badbitcount.bmp", Outcome::InvalidGraphic},
        {"b/badplanes.bmp", Outcome::InvalidGraphic},
        {"b/badwidth.bmp", Outcome::InvalidGraphic},
        {"b/badpalettesize.bmp", Outcome::ReadError},
        {"b/reallybig.bmp", Outcome::OutOfMemory},
    };
    std::size_t seen = 0;
    for (const std::string folder : {"q", "b"}) {
        for (const fs::path& path : FilesIn(folder)) {
            const std::string name = folder + "/" + path.filename().string();
            SCOPED_TRACE(name);
            try {
                const Outcome outcome = Take(path);
                if (const auto it = decided.find(name); it != decided.end()) {
                    EXPECT_EQ(outcome, it->second);
                    ++seen;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
        }
    }
    EXPECT_EQ(seen, decided.size());
}

// Questionable files that Qt reads too, and whose channels are 8 bits or narrower, decode to
// Qt's pixels: unusual offsets, OS/2 2.x headers, oversized colour tables, ignored alpha, colour
// profiles and top-down RLE.
TEST_F(BmpSuite, QuestionableFilesThatQtReadsDecodeAlike) {
    for (const char* name :
         {"q/pal1p1.bmp",        "q/pal8offs.bmp",      "q/pal8os2-hs.bmp",     "q/pal8os2-sz.bmp",
          "q/pal8os2v2.bmp",     "q/pal8os2v2-sz.bmp",  "q/pal8os2v2-40sz.bmp", "q/rgb16-231.bmp",
          "q/rgb16faketrns.bmp", "q/rgb24largepal.bmp", "q/rgb24lprof.bmp",     "q/rgb24prof.bmp",
          "q/rgb24prof2.bmp",    "q/rgb32-xbgr.bmp",    "q/rgb32fakealpha.bmp", "q/rgba16-4444.bmp",
          "q/rgba16-5551.bmp",   "q/rgba32-1.bmp",      "q/rgba32-2.bmp",       "b/rletopdown.bmp",
          "b/rgb16-880.bmp",     "b/badbitssize.bmp",   "b/badfilesize.bmp"}) {
        SCOPED_TRACE(name);
        const fs::path path = kSuite / name;
        try {
            EXPECT_EQ(DifferenceFromQt(ReadFile(path), path), "");
        } catch (const Exception& e) {
            ADD_FAILURE() << "refused: " << e.what();
        }
    }
}

}  // namespace
}  // namespace wirolit
