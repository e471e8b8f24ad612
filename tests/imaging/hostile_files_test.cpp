// Hostile files through the loaders as the window calls them: each gives a picture or one clear
// error, never a crash, a hang or a read outside the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "imaging/jpeg_reader.h"
#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/platform_traits.h"
// jerror.h after jpeglib.h (from the fixtures): the message code enumeration.
#include <jerror.h>

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

using Loader = std::function<Bitmap(const std::string&)>;

struct Loaders {
    const char* name;
    Loader load;
};

// The readers as the window calls them for a screen of more than 8 bits.
const Loader kLoadJpegFile = [](const std::string& name) { return LoadJpegFile(name); };
const Loader kLoadByContent = [](const std::string& name) { return LoadByContent(name); };

const std::vector<Loaders> kAllLoaders = {{"LoadBmpFile", LoadBmpFile},
                                          {"LoadJpegFile", kLoadJpegFile},
                                          {"LoadByContent", kLoadByContent}};

// The message of the error that loading raises, or "" when it gives a picture.
std::string ErrorOf(const Loader& load, const std::string& path) {
    try {
        load(path);
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

std::vector<ColourValue> AllPixels(const Bitmap& picture) {
    std::vector<ColourValue> pixels;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x) pixels.push_back(picture.Pixel(x, y));
    return pixels;
}

// A file that is gone, or is no longer a file, by the time the read starts: the dialog chose
// it, then another program removed or replaced it.
TEST(HostileFiles, FileThatVanishesAfterTheDialogCannotBeOpened) {
    testing::BmpRecipe recipe;
    recipe.pixels = {1, 2, 3, 0};
    const Bytes bmp = testing::EncodeBmp(recipe);
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> changes = {
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
        {"replaced by a folder",
         [](const std::string& path) {
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
        {"a dangling link left",
         [](const std::string& path) {
             std::filesystem::rename(path, path + ".moved");
             std::filesystem::remove(path + ".moved");
         }},
    };
    for (const auto& [what, change] : changes) {
        for (const Loaders& loader : kAllLoaders) {
            SCOPED_TRACE(std::string(what) + ", " + loader.name);
            ScratchFolder folder;
            const std::string path = folder.File("part.bmp");
            testing::WriteBytes(path, bmp);
            ASSERT_EQ(ErrorOf(LoadBmpFile, path), "");
            change(path);
            EXPECT_EQ(ErrorOf(loader.load, path), "Cannot open file " + path);
        }
    }
}

// A named pipe that nobody writes to would block the open for ever; no picture is a pipe.
TEST(HostileFiles, NamedPipeIsRefusedWithoutWaitingForAWriter) {
    if (testing::kWebBuild) GTEST_SKIP() << testing::kNodeFiles;
    ScratchFolder folder;
    const std::string path = folder.File("pipe.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    for (const Loaders& loader : kAllLoaders) {
        SCOPED_TRACE(loader.name);
        std::future<std::string> error =
            std::async(std::launch::async, [&] { return ErrorOf(loader.load, path); });
        if (error.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
            ADD_FAILURE() << "still waiting for a writer";
            // Releases the waiting open: a writer comes and goes, and the read sees the end.
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) close(writer);
        }
        EXPECT_EQ(error.get(), "Cannot open file " + path);
    }
}

// A file that opens but whose first read fails (as the memory file of a process does at
// address 0, which even the superuser cannot read) must not read as an empty picture.
TEST(HostileFiles, FileThatOpensButCannotBeReadIsAReadErrorNotAnEmptyPicture) {
    if (testing::kWebBuild) GTEST_SKIP() << testing::kNodeFiles;
    const std::string path = "/proc/self/mem";
    EXPECT_EQ(ErrorOf(LoadBmpFile, path), "Stream read error");
    EXPECT_EQ(ErrorOf(kLoadJpegFile, path), "Stream read error");
    EXPECT_EQ(ErrorOf(kLoadByContent, path), "Stream read error");
}

// Channel masks of 16-bit files: a zero mask gives a channel of 0, overlapping masks read the
// same bits into both channels; neither is an error.
TEST(HostileFiles, ZeroAndOverlappingMasksOf16BitFiles) {
    const auto read = [](std::vector<std::uint32_t> masks, std::uint16_t stored) {
        testing::BmpRecipe recipe;
        recipe.width = 1;
        recipe.height = 1;
        recipe.bits = 16;
        recipe.compression = testing::kBiBitfields;
        recipe.masks = std::move(masks);
        recipe.pixels = {static_cast<std::uint8_t>(stored), static_cast<std::uint8_t>(stored >> 8),
                         0, 0};
        ScratchFolder folder;
        const std::string path = folder.File("fields.bmp");
        testing::WriteBytes(path, testing::EncodeBmp(recipe));
        const Bitmap picture = LoadBmpFile(path);
        EXPECT_EQ(picture.Width(), 1);
        return picture.Pixel(0, 0);
    };
    EXPECT_EQ(read({0, 0, 0}, 0xFFFF), clBlack);
    EXPECT_EQ(read({0xF800, 0, 0x001F}, 0xFFFF), MakeColour(0xF8, 0, 0xF8));
    EXPECT_EQ(read({0xFFFF, 0xFFFF, 0xFFFF}, 0xFFFF), clWhite);
    const ColourValue shared = read({0x001F, 0x001F, 0x03E0}, 0x0010);
    EXPECT_NE(RedOf(shared), 0u);
    EXPECT_EQ(RedOf(shared), GreenOf(shared));
    EXPECT_EQ(BlueOf(shared), 0u);
}

// RLE streams that stop in the middle of a code: what was decoded stays, the rest is index 0.
TEST(HostileFiles, RunLengthStreamsThatStopInsideACode) {
    struct RleCase {
        const char* name;
        std::uint32_t compression;
        Bytes stream;
        std::vector<ColourValue> pixels;  // top row first, 3 x 2
    };
    const ColourValue a = clWhite;  // index 0
    const ColourValue b = clRed;
    const ColourValue c = clLime;
    const std::vector<RleCase> cases = {
        {"8 bits, after the escape byte", testing::kBiRle8, {2, 1, 0}, {a, a, a, b, b, a}},
        {"8 bits, inside a delta", testing::kBiRle8, {1, 2, 0, 2, 1}, {a, a, a, c, a, a}},
        {"8 bits, inside a literal", testing::kBiRle8, {0, 3, 2, 1}, {a, a, a, c, b, a}},
        {"8 bits, after a run count", testing::kBiRle8, {1, 1, 4}, {a, a, a, b, a, a}},
        {"4 bits, inside a literal", testing::kBiRle4, {0, 5, 0x21}, {a, a, a, c, b, a}},
        {"4 bits, without its end mark",
         testing::kBiRle4,
         {3, 0x12, 0, 0, 1, 0x20},
         {c, a, a, b, c, b}},
    };
    for (const RleCase& rle : cases) {
        SCOPED_TRACE(rle.name);
        testing::BmpRecipe recipe;
        recipe.width = 3;
        recipe.height = 2;
        recipe.bits = rle.compression == testing::kBiRle8 ? 8 : 4;
        recipe.compression = rle.compression;
        recipe.palette = {a, b, c};
        recipe.pixels = rle.stream;
        ScratchFolder folder;
        const std::string path = folder.File("rle.bmp");
        testing::WriteBytes(path, testing::EncodeBmp(recipe));
        EXPECT_EQ(AllPixels(LoadBmpFile(path)), rle.pixels);
    }
}

// The offsets of the start-of-scan markers of a file and where each scan's data ends.
struct Scan {
    std::size_t begin;
    std::size_t end;
};

std::vector<Scan> Scans(const Bytes& jpeg) {
    std::vector<Scan> scans;
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDA) continue;
        std::size_t end = i + 2;
        // The entropy-coded data ends at the first marker that is neither a stuffed zero nor a
        // restart marker.
        while (end + 1 < jpeg.size() && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 &&
                                          (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
            ++end;
        scans.push_back({i, end});
        i = end - 1;
    }
    return scans;
}

// A progressive file with any one of its scans missing still decodes to a whole picture: the
// coefficients of the missing scan stay zero.
TEST(HostileFiles, ProgressiveJpegWithAMissingScan) {
    ScratchFolder folder;
    const Bytes jpeg = testing::ReadBytes(testing::EncodeWithCjpeg(
        folder, "progressive", testing::TexturedPicture(24, 17), "-progressive"));
    const std::vector<Scan> scans = Scans(jpeg);
    ASSERT_GE(scans.size(), 6u);
    for (std::size_t missing = 0; missing < scans.size(); ++missing) {
        SCOPED_TRACE("scan " + std::to_string(missing) + " missing");
        Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(scans[missing].begin));
        cut.insert(cut.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(scans[missing].end),
                   jpeg.end());
        const std::string path = folder.File("cut.jpg");
        testing::WriteBytes(path, cut);
        const Bitmap picture = LoadJpegFile(path);
        EXPECT_EQ(picture.Width(), 24);
        EXPECT_EQ(picture.Height(), 17);
    }
}

// A frame that declares no rows or no columns is the decoder's own error.
TEST(HostileFiles, JpegFrameOfZeroSizeIsTheDecodersError) {
    ScratchFolder folder;
    const Bytes jpeg = testing::ReadBytes(
        testing::EncodeWithCjpeg(folder, "small", testing::TexturedPicture(16, 16), ""));
    std::size_t frame = 0;
    for (std::size_t i = 2; i + 1 < jpeg.size() && frame == 0; ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) frame = i;
    ASSERT_NE(frame, 0u);
    for (const std::size_t at : {frame + 5, frame + 7}) {
        Bytes zero = jpeg;
        zero[at] = 0;
        zero[at + 1] = 0;
        const std::string path = folder.File("zero.jpg");
        testing::WriteBytes(path, zero);
        EXPECT_EQ(ErrorOf(kLoadByContent, path),
                  "JPEG error #" + std::to_string(Release6aMessageCode(JERR_EMPTY_IMAGE)))
            << "size field at " << at - frame;
    }
}

}  // namespace
}  // namespace wirolit
