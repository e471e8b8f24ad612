/*
 * Checks how a picture loader picks a reader, by extension or by content, and what it does when
 * the file is of another kind, damaged or cannot be opened. The fixture gives each test its own
 * scratch folder, writes small BMP and JPEG samples there under chosen names, and passes the paths
 * to the loaders. The samples differ in size, 2 by 2 against 20 by 10, so the dimensions of a
 * result show which one was read. A counting sink also compares decoding from a file with decoding
 * from memory, and a descriptor count shows whether files are closed again.
 */
#include "imaging/picture_loading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/cores.h"
#include "platform/errors.h"
#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

struct ExtensionCase {
    const char* fileName;
    ReaderChoice reader;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be dumped as raw bytes, pointer included, instead of a readable file name.
void PrintTo(const ExtensionCase& c, std::ostream* out) {
    *out << '"' << c.fileName << '"';
}

class ReaderByExtension : public ::testing::TestWithParam<ExtensionCase> {};

TEST_P(ReaderByExtension, TextFromTheFirstDotOfThePathChoosesTheReader) {
    EXPECT_EQ(ChooseReader(GetParam().fileName), GetParam().reader);
}

// An extension matches in all lower or all upper case, so "part.Jpg" falls through to ByContent.
// The text is taken from the first dot of the whole path, not the last: "/img.old/part.bmp" yields
// ".old/part.bmp" and "part.old.bmp" yields ".old.bmp", and neither matches.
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
    // Each pixel is stored blue, green, red. The first row, FF 00 00 then FF FF FF, is therefore
    // blue and white and ends up at the bottom of the picture; the second, 00 00 FF then 00 FF 00,
    // is red and lime at the top.
    recipe.pixels = testing::PaddedRows({{0xFF, 0, 0, 0xFF, 0xFF, 0xFF}, {0, 0, 0xFF, 0, 0xFF, 0}});
    return testing::EncodeBmp(recipe);
}

// Pixel takes the column first and counts rows from the top, so a reader that forgot to flip the
// rows would fail here. A failed ASSERT returns from this helper alone; the calling test goes on.
void ExpectSmallBmp(const Bitmap& picture) {
    ASSERT_EQ(picture.Width(), 2);
    ASSERT_EQ(picture.Height(), 2);
    EXPECT_EQ(picture.Pixel(0, 0), clRed);
    EXPECT_EQ(picture.Pixel(1, 0), clLime);
    EXPECT_EQ(picture.Pixel(0, 1), MakeColour(0, 0, 255));
    EXPECT_EQ(picture.Pixel(1, 1), clWhite);
}

class PictureLoading : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        const std::string path = folder_.File(name);
        testing::WriteBytes(path, bytes);
        return path;
    }
    // Encodes to a file called "source" first and copies its bytes to the wanted name, so the
    // content is the same JPEG whatever extension a test asks for, even a misleading one such as
    // "part.BMP".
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
    // A recognised extension is binding: the BMP named .jpg goes to the JPEG reader and fails with
    // that reader's own code, with no second attempt by content. The JPEG named .BMP below is the
    // mirror case.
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
    for (const char* name : {"part.png", "part.PNG", "part.webp", "part", "part.old.bmp"}) {
        for (const char* format : {"PNG", "WEBP"}) {
            SCOPED_TRACE(std::string(name) + " holding " + format);
            const std::string path = folder_.File(name);
            // The format prefix makes convert write that format whatever the file's extension
            // says. Both formats reuse one path, so a failed conversion must end the test here, or
            // the load below could read the picture left by the previous round.
            ASSERT_EQ(testing::Run("convert '" + scratch.File("source.ppm") + "' " + format + ":'" +
                                   path + "'"),
                      0);
            const Bitmap picture = LoadPicture(path);
            EXPECT_EQ(picture.Width(), 20);
            EXPECT_EQ(picture.Height(), 10);
        }
    }
}

// A bitmap sink that counts its writers, one for each band, and the threads that write rows.
class BandCountingSink final : public PictureSink {
  public:
    void Start(std::int32_t width, std::int32_t height, PixelFormat format) override {
        bitmap_.Start(width, height, format);
    }
    void SetPalette(std::span<const ColourValue> colours) override { bitmap_.SetPalette(colours); }
    void SetFileResolution(std::optional<Resolution> resolution) override {
        bitmap_.SetFileResolution(resolution);
    }
    void SetFileOrientation(Orientation orientation) override {
        bitmap_.SetFileOrientation(orientation);
    }
    std::unique_ptr<RowWriter> NewWriter() override {
        // The counter is a plain int changed outside the mutex, so it relies on writers being
        // requested one at a time. The real writer is wrapped so that rows still reach the bitmap.
        ++writers_;
        return std::make_unique<Writer>(*this, bitmap_.NewWriter());
    }
    // A picture handed over whole passes through without a writer, so it adds nothing to either
    // count.
    void Take(Bitmap picture) override { bitmap_.Take(std::move(picture)); }

    int Writers() const { return writers_; }
    // Reads the set without the lock, so call it after the load has returned and no band is still
    // writing.
    std::size_t Threads() const { return threads_.size(); }
    const Bitmap& Picture() { return bitmap_.Picture(); }

  private:
    class Writer final : public RowWriter {
      public:
        Writer(BandCountingSink& sink, std::unique_ptr<RowWriter> inner)
            : sink_(sink), inner_(std::move(inner)) {}
        void Rows(std::int32_t first, std::int32_t count, std::uint8_t** rows) override {
            // Bands may call this from several threads at once, and the set of ids is shared by
            // all writers of the sink. The lock is held through the inner call too, so rows are
            // stored one call at a time.
            const std::lock_guard lock(sink_.mutex_);
            sink_.threads_.insert(std::this_thread::get_id());
            inner_->Rows(first, count, rows);
        }
        void Written(std::int32_t first, std::int32_t count) override {
            inner_->Written(first, count);
        }

      private:
        // A reference, not ownership: the sink must outlive the writers it hands out.
        BandCountingSink& sink_;
        std::unique_ptr<RowWriter> inner_;
    };

    BitmapSink bitmap_;
    int writers_ = 0;
    std::mutex mutex_;
    std::set<std::thread::id> threads_;
};

// A JPEG's bytes in memory, named so that the reader is chosen by its name or by its content,
// decode in as many bands as their file, to the same pixels; with more than one core, the bands
// run on several threads wherever the build has threads.
TEST_F(PictureLoading, JpegBytesInMemoryDecodeInBandsAsTheirFileDoes) {
    const Bytes bytes = testing::ReadBytes(testing::EncodeWithCjpeg(
        folder_, "large", testing::TexturedPicture(1024, 1024), "-sample 2x2"));
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // Without threads the bands run one after another on a single thread. The number of writers
    // still follows UsableCores, which is why the expectations below test writers and threads
    // separately.
    const bool threads = false;
#else
    const bool threads = UsableCores() > 1;
#endif
    for (const std::string name : {"large.jpg", "large"}) {
        SCOPED_TRACE(name);
        BandCountingSink fromFile;
        BandCountingSink fromMemory;
        LoadPictureInto(Write(name, bytes), fromFile);
        LoadBytesInto(bytes, name, fromMemory);
        EXPECT_EQ(fromFile.Writers() > 1, UsableCores() > 1);
        EXPECT_EQ(fromMemory.Writers(), fromFile.Writers());
        EXPECT_EQ(fromMemory.Threads() > 1, threads);
        const Bitmap& a = fromFile.Picture();
        const Bitmap& b = fromMemory.Picture();
        // Format and size must agree before the rows are compared, since the loop takes its bounds
        // from the first picture and reads the same rows of the second.
        ASSERT_EQ(a.Format(), b.Format());
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        // Counts pixel bytes alone, leaving out any padding after a row: 1024 pixels of 24 bits
        // give 3072 bytes.
        const std::size_t rowBytes = static_cast<std::size_t>(a.Width()) * a.BitsPerPixel() / 8;
        for (std::int32_t y = 0; y < a.Height(); ++y) {
            ASSERT_EQ(std::memcmp(a.Row(y), b.Row(y), rowBytes), 0) << "row " << y;
        }
    }
}

TEST_F(PictureLoading, ContentThatIsNeitherBmpNorJpegIsRefused) {
    // Near misses of real signatures: nothing at all, one byte of a two-byte mark, both marks with
    // their bytes swapped, the first half of the PNG signature, a RIFF file of another type, and a
    // RIFF header one letter short of WEBP. Reading a signature must therefore cope with files
    // shorter than it.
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
    // Turns the outcome into a number: the error's code, or -1 if the load succeeds, so a wrongly
    // accepted file shows up as a mismatch. An exception of another type escapes and fails the
    // test.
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
    // A directory is included because on Linux opening one for reading can succeed, and the
    // failure would then appear at the first read. The loaders must still report it as a file that
    // cannot be opened.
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

// Counts the entries Linux lists for this process. The iterator's own descriptor is included every
// time, so the result suits comparing two calls rather than serving as an exact total.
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
    // Taken after all the samples are written, so that nothing but the loads can change the count.
    const int before = OpenDescriptors();
    // The first four loads match reader and content; the last four fail, on the wrong kind, on
    // plain text and on a directory. Errors are swallowed because the descriptors alone matter
    // here, and a single file left open would raise the final count by one.
    const std::vector<std::function<void()>> loads = {
        [&] { LoadBmpFile(bmp); },    [&] { LoadJpegFile(jpeg); },  [&] { LoadByContent(bmp); },
        [&] { LoadByContent(jpeg); }, [&] { LoadBmpFile(jpeg); },   [&] { LoadJpegFile(bmp); },
        [&] { LoadByContent(text); }, [&] { LoadJpegFile(folder); }};
    for (const auto& load : loads) {
        try {
            load();
        } catch (const Exception&) {
        }
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace wirolit
