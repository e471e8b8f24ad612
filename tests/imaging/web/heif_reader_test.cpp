// The web build's HEIF reader: no library, so HEIF and AVIF files are known by their file type
// box and refused with a message that says so.
#include "imaging/heif_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/picture_formats.h"
#include "imaging/picture_loading.h"
#include "platform/errors.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Bytes;

Bytes Box(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(WebHeifReader, FileTypeBoxesChooseTheHeifOrAvifRow) {
    const struct {
        Bytes start;
        const char* format;  // "" for no format of ours
    } cases[] = {
        {Box(std::string("\0\0\0\x18"
                         "ftypheic\0\0\0\0mif1heic",
                         24)),
         "HEIF"},
        {Box(std::string("\0\0\0\x18"
                         "ftypmif1\0\0\0\0mif1heic",
                         24)),
         "HEIF"},
        {Box(std::string("\0\0\0\x18"
                         "ftypavif\0\0\0\0mif1avif",
                         24)),
         "AVIF"},
        {Box(std::string("\0\0\0\x18"
                         "ftypmsf1\0\0\0\0msf1avis",
                         24)),
         "AVIF"},
        {Box(std::string("\0\0\0\x18"
                         "ftypqt  \0\0\0\0qt  heic",
                         24)),
         "HEIF"},
        // The compatible brand lies past the box's own size, or there is no file type box.
        {Box(std::string("\0\0\0\x14"
                         "ftypqt  \0\0\0\0qt  heic",
                         24)),
         ""},
        {Box(std::string("\0\0\0\x18"
                         "ftypisom\0\0\0\0isommp41",
                         24)),
         ""},
        {Box(std::string("\0\0\0\x18"
                         "moovheic\0\0\0\0heicheic",
                         24)),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start.begin() + 4, c.start.end()));
        const PictureFormat* format = FormatOfContent(c.start);
        EXPECT_EQ(format == nullptr ? "" : std::string(format->name), c.format);
    }
}

TEST(WebHeifReader, AHeifFileIsRefusedByName) {
    testing::ScratchFolder folder;
    const std::string file = folder.File("photo.heic");
    Bytes bytes =
        Box(std::string("\0\0\0\x18"
                        "ftypheic\0\0\0\0mif1heic",
                        24));
    bytes.resize(256, 0);
    testing::WriteBytes(file, bytes);
    try {
        LoadPicture(file);
        ADD_FAILURE() << "no error";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "HEIF and AVIF images are not read in the browser");
    }
}

}  // namespace
}  // namespace wirolit
