/*
 * Checks how a picture file gets its reader, by the extension or by its content, and what each
 * loader reports when a file is of the wrong kind or cannot be opened. The tests write small BMP,
 * JPEG, PNG and WebP files under matching and misleading names, then pass the paths to
 * LoadBmpFile, LoadJpegFile, LoadByContent or LoadPicture. Only LoadPicture is checked here for
 * heeding the name. The last test compares the number of open descriptors before and after a mix
 * of good and failing loads.
 */
#include "imaging/picture_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

// `reader` is the choice expected from the name alone. The files do not exist, as ChooseReader is
// given nothing but the text of the path.
struct ExtensionCase {
    const char* fileName;
    ReaderChoice reader;
};

void PrintTo(const ExtensionCase& c, std::ostream* out) {
    *out << '"' << c.fileName << '"';
}

class ReaderByExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ReaderByExtension, TextFromTheFirstDotOfThePathChoosesTheReader) {
    EXPECT_EQ(ChooseReader(GetParam().fileName), GetParam().reader);
}

// Only .bmp, .BMP, .jpg and .JPG select a reader; mixed case and .jpeg do not. The extension
// starts at the first dot of the whole path, so "/img.old/part.bmp" yields ".old/part.bmp" and
// falls to ByContent, as does any path with a dot in a folder name.
INSTANTIATE_TEST_SUITE_P(
    FileNames, ReaderByExtension,
    ::testing::Values(ExtensionCase{"/img/part.bmp", ReaderChoice::Bmp},
                      ExtensionCase{"/img/part.BMP", ReaderChoice::Bmp},
                      ExtensionCase{"/img/part.jpg", ReaderChoice::Jpeg},
                      ExtensionCase{"part.JPG", ReaderChoice::Jpeg},
                      ExtensionCase{"part.Jpg", ReaderChoice::ByContent},
                      ExtensionCase{"part.Bmp", ReaderChoice::ByContent},
                      ExtensionCase{"part.jpeg", ReaderChoice::ByContent},
                      ExtensionCase{"part.JPEG", ReaderChoice::ByContent},
                      ExtensionCase{"part.old.bmp", ReaderChoice::ByContent},
                      ExtensionCase{"/img.old/part.bmp", ReaderChoice::ByContent},
                      ExtensionCase{"/home/user/.pictures/part.jpg", ReaderChoice::ByContent},
                      ExtensionCase{"/img/part", ReaderChoice::ByContent},
                      ExtensionCase{"/img/part.", ReaderChoice::ByContent},
                      ExtensionCase{"", ReaderChoice::ByContent}));

// Two by two pixels, bottom row first in the file: red, green over blue, white.
Bytes SmallBmp() {
    testing::BmpRecipe recipe;
    recipe.width = 2;
    recipe.height = 2;
    // Pixels are stored as blue, green, red, so FF 00 00 is blue and 00 00 FF is red. BMP rows are
    // padded to a multiple of four bytes: each 6-byte row takes 8.
    recipe.pixels = testing::PaddedRows({{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
    return testing::EncodeBmp(recipe);
}

void ExpectSmallBmp(const Bitmap& picture) {
    // The size is asserted first, so no pixel outside a wrongly sized picture is read.
    ASSERT_EQ(picture.Width(), 2);
    ASSERT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Pixel(0, 0), clRed);
    EXPECT_EQ(picture.Pixel(1, 0), clLime);
    EXPECT_EQ(picture.Pixel(0, 1), MakeColour(0, 0, 255));
    EXPECT_EQ(picture.Pixel(1, 1), clWhite);
}

class PictureLoading : public ::testing::Test {
  protected:
    // Returns the full path, so that a call can be passed straight to a loader.
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_.File(name);
        testing::WriteBytes(path, bytes);
        return path;
    }
    // Encodes under the name "source" and copies the bytes to `name`, so a JPEG can sit under any
    // extension, even .bmp.
    std::string Jpeg(const std::string& name) {
        const Bytes bytes = testing::ReadBytes(
            testing::EncodeWithCjpeg(folder_, "source", testing::TexturedPicture(20, 10), ""));
        return Write(name, bytes);
    }

    ScratchFolder folder_;
};

TEST_F(PictureLoading, EachReaderReadsItsOwnKindOfFile) {
    ExpectSmallBmp(LoadBmpFile(Write("part.bmp", SmallBmp())));
    const Bitmap jpeg = LoadJpegFile(Jpeg("part.jpg"));
    EXPECT_EQ(jpeg.Width(), 20);
    EXPECT_EQ(jpeg.Height(), 10);
    EXPECT_EQ(jpeg.Format(), PixelFormat::Rgb24);
}

TEST_F(PictureLoading, ContentChoosesTheReaderWhateverTheName) {
    ExpectSmallBmp(LoadByContent(Write("part.jpeg", SmallBmp())));
    const Bitmap jpeg = LoadByContent(Jpeg("part.Jpg"));
    EXPECT_EQ(jpeg.Width(), 20);
    EXPECT_EQ(jpeg.Height(), 10);
}

TEST_F(PictureLoading, AWindowLoadTakesTheExtensionsReaderAndOtherwiseReadsByContent) {
    ExpectSmallBmp(LoadPicture(Write("part.bmp", SmallBmp())));
    ExpectSmallBmp(LoadPicture(Write("part.jpeg", SmallBmp())));
    EXPECT_EQ(LoadPicture(Jpeg("part.Jpg")).Width(), 20);
    EXPECT_EQ(LoadPicture(Jpeg("part.JPG")).Width(), 20);
    // An extension that selects a reader is final: there is no second try by content. A bitmap
    // named .jpg fails with 52, the code for a missing JPEG start marker, and a JPEG named .BMP is
    // refused by the bitmap reader.
    try {
        LoadPicture(Write("part.jpg", SmallBmp()));
        ADD_FAILURE() << "a bitmap named .jpg read by its content";
    } catch (const EJPEG& error) {
        EXPECT_EQ(error.Code(), 52);
    }
    EXPECT_THROW(LoadPicture(Jpeg("part.BMP")), EInvalidGraphic);
}

TEST_F(PictureLoading, PngAndWebpOpenByTheirContentUnderAnyName) {
    ScratchFolder scratch;
    testing::WritePnm(scratch.File("source.ppm"), testing::TexturedPicture(20, 10));
    // None of these names has an extension that selects a reader; "part.old.bmp" counts as
    // ".old.bmp". Each name holds both formats in turn, so the name cannot be what decides.
    for (const char* name : {"part.png", "part.PNG", "part.webp", "part", "part.old.bmp"}) {
        for (const char* format : {"PNG", "WEBP"}) {
            SCOPED_TRACE(std::string(name) + " holding " + format);
            const std::string path = folder_.File(name);
            // The "PNG:" or "WEBP:" prefix makes convert write that format whatever the file is
            // called. The command must succeed, otherwise a file left from the previous round
            // could be read instead.
            ASSERT_EQ(testing::Run("convert '" + scratch.File("source.ppm") + "' " + format + ":'" +
                                   path + "'"),
                      0);
            const Bitmap picture = LoadPicture(path);
            EXPECT_EQ(picture.Width(), 20);
            EXPECT_EQ(picture.Height(), 10);
        }
    }
}

TEST_F(PictureLoading, ContentThatIsNeitherBmpNorJpegIsRefused) {
    // Near misses of real signatures: one byte of a two-byte mark, the marks with their bytes
    // swapped, half of the eight-byte PNG signature, a RIFF file of type WAVE, and one that ends
    // after "WEB". The empty and very short entries check that a signature is not compared beyond
    // the end of the data.
    const std::vector<Bytes> contents = {{'h', 'e', 'l', 'l', 'o'},
                                         {},
                                         {'B'},
                                         {0xFF},
                                         {0xD8, 0xFF},
                                         {'M', 'B'},
                                         {0x89, 'P', 'N', 'G'},
                                         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
                                         {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B'}};
    for (const Bytes& content : contents) {
        const std::string path = Write("notes.txt", content);
        try {
            LoadByContent(path);
            ADD_FAILURE() << "read " << content.size() << " bytes as a picture";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(),
                      path + " is not a BMP, JPEG, PNG, WebP, TIFF, AVIF or HEIF picture");
        }
    }
}

TEST_F(PictureLoading, JpegReaderReportsFilesThatAreNoJpegs) {
    // Returns -1 when the read raises nothing, a value that cannot be confused with the expected
    // codes.
    const auto code = [](const std::string& path) {
        try {
            LoadJpegFile(path);
        } catch (const EJPEG& error) {
            return error.Code();
        }
        return -1;
    };
    EXPECT_EQ(code(Write("part.jpg", SmallBmp())), 52);
    EXPECT_EQ(code(Write("notes.jpg", {'h', 'e', 'l', 'l', 'o'})), 52);
    // An empty file has its own code, 41, separate from the 52 given for content that is not a
    // JPEG.
    EXPECT_EQ(code(Write("empty.jpg", {})), 41);
}

TEST_F(PictureLoading, BmpReaderRefusesAJpeg) {
    try {
        LoadBmpFile(Jpeg("part.bmp"));
        ADD_FAILURE() << "a JPEG read as a bitmap";
    } catch (const EInvalidGraphic& error) {
        EXPECT_EQ(error.Message(), "Bitmap image is not valid");
    }
}

TEST_F(PictureLoading, FileThatCannotBeOpenedIsReportedByName) {
    const std::string missing = folder_.File("missing.bmp");
    const std::string folder = folder_.File("pictures.jpg");
    std::filesystem::create_directory(folder);
    // On Linux fopen can open a folder for reading and only the first read fails, so the folder
    // checks that this too is reported as a file that cannot be opened. The empty name must give a
    // message that ends right after "Cannot open file ".
    std::vector<std::string> names = {missing, folder, ""};
    if (geteuid() != 0) {
        // The superuser opens any file, readable or not.
        const std::string locked = Write("locked.bmp", SmallBmp());
        chmod(locked.c_str(), 0);
        names.push_back(locked);
    }
    const std::vector<std::function<Bitmap(const std::string&)>> loaders = {
        LoadBmpFile, [](const std::string& name) { return LoadJpegFile(name); },
        [](const std::string& name) { return LoadByContent(name); }};
    for (const std::string& name : names) {
        // Each loader has to raise the same error type and text for each name, including the
        // loader that must look at the content before it can choose a reader.
        for (const auto& load : loaders) {
            try {
                load(name);
                ADD_FAILURE() << "opened " << name;
            } catch (const EFOpenError& error) {
                EXPECT_EQ(error.Message(), "Cannot open file " + name);
            }
        }
    }
}

// Counts the entries Linux lists for this process. The descriptor used for the listing is counted
// as well, so only the difference between two calls has a meaning.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

TEST_F(PictureLoading, FileIsClosedWhetherOrNotTheReadSucceeds) {
    const std::string bmp = Write("part.bmp", SmallBmp());
    const std::string jpeg = Jpeg("part.jpg");
    const std::string text = Write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    const std::string folder = folder_.File("pictures");
    std::filesystem::create_directory(folder);
    // Taken after all files are written, so only the loads below can change the count.
    const int before = OpenDescriptors();
    // The first four loads succeed. The other four fail at different points: wrong content for the
    // reader, content of no known kind, and a folder in place of a file.
    const std::vector<std::function<void()>> loads = {
        [&] { LoadBmpFile(bmp); },    [&] { LoadJpegFile(jpeg); },  [&] { LoadByContent(bmp); },
        [&] { LoadByContent(jpeg); }, [&] { LoadBmpFile(jpeg); },   [&] { LoadJpegFile(bmp); },
        [&] { LoadByContent(text); }, [&] { LoadJpegFile(folder); }};
    for (const auto& load : loads) {
        try {
            // A failure is expected for half of the loads and is ignored here; an exception not
            // derived from Exception would still fail the test.
            load();
        } catch (const Exception&) {
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace wirolit
