/*
 * Checks how the orientation tag is read from an Exif block, first from bare bytes and then
 * through whole JPEG and PNG files. ExifBlock builds a block from named settings, and the tests
 * damage, cut or wrap it before handing it to OrientationOfExif. JpegWithSegments and PngWithExif
 * plant blocks in real files, which LoadPicture opens, so that the search for the right segment or
 * chunk is covered too. Throughout, an unusable block means TopLeft and never an error.
 */
#include "imaging/exif_orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/picture_loading.h"
#include "support/exif_block.h"
#include "support/jpeg_fixtures.h"
#include "support/png_writer.h"

namespace wirolit {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

using testing::ExifBlock;
using testing::WithExifHeader;

// These six bytes precede the block in a JPEG segment, while a PNG chunk holds the block without
// them; the reader has to accept both.
const Bytes kExifHeader = {'E', 'x', 'i', 'f', 0, 0};

TEST(OrientationOfExif, ReadsEveryTagInEitherByteOrderWithOrWithoutTheSegmentHeader) {
    for (int tag = 1; tag <= 8; ++tag) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::to_string(tag) + (bigEndian ? " MM" : " II"));
            const Bytes block = ExifBlock({.bigEndian = bigEndian, .value = std::uint32_t(tag)});
            EXPECT_EQ(OrientationOfExif(block), *OrientationFromTag(tag));
            EXPECT_EQ(OrientationOfExif(WithExifHeader(block)), *OrientationFromTag(tag));
            const Bytes camera = ExifBlock(
                {.bigEndian = bigEndian, .value = std::uint32_t(tag), .cameraFields = true});
            EXPECT_EQ(OrientationOfExif(camera), *OrientationFromTag(tag));
        }
    }
}

// Each block is held in storage of exactly its size, so that a read past its end leaves the
// allocation, where a memory checker such as valgrind reports it.
TEST(OrientationOfExif, DamagedOrAbsurdBlocksAreTakenAsStored) {
    struct Case {
        const char* what;
        Bytes block;
    };
    Bytes wrongOrder = ExifBlock({.bigEndian = true});
    wrongOrder[0] = 'X';
    wrongOrder[1] = 'X';
    Bytes mixedOrder = ExifBlock({.bigEndian = true});
    // Read as little-endian, the big-endian directory offset 00 00 00 08 becomes 0x08000000, far
    // outside the block.
    mixedOrder[0] = 'I';
    mixedOrder[1] = 'I';
    // The LONG case carries a valid value, 6, under the wrong field type, and must still be
    // ignored. The offset 0xFFFFFFF0 wraps to 0 in 32 bits once 16 is added, so a bounds check
    // made on such a sum would wrongly pass.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"segment header alone", kExifHeader},
        {"wrong byte order marker", wrongOrder},
        {"little-endian marker on big-endian data", mixedOrder},
        {"orientation 0", ExifBlock({.value = 0})},
        {"orientation 9", ExifBlock({.value = 9})},
        {"orientation 65535", ExifBlock({.bigEndian = true, .value = 0xFFFF})},
        {"orientation as a LONG", ExifBlock({.value = 6, .type = 4})},
        {"directory past the end", ExifBlock({.directoryOffset = 27})},
        {"directory far past the end",
         ExifBlock({.bigEndian = true, .directoryOffset = 0xFFFFFFF0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OrientationOfExif(c.block), Orientation::TopLeft);
        const Bytes segment = WithExifHeader(c.block);
        EXPECT_EQ(OrientationOfExif(segment), Orientation::TopLeft);
    }
    // Cut anywhere before the entry is whole.
    const Bytes whole = ExifBlock({.bigEndian = true, .value = 8});
    // The entry ends at byte 22: 8 bytes of header, 2 of entry count and 12 of entry. At lengths
    // 20 and 21 the value itself is already present, yet the entry still counts as cut.
    for (std::size_t length = 0; length < 22; ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(OrientationOfExif(cut), Orientation::TopLeft);
        EXPECT_EQ(OrientationOfExif(WithExifHeader(cut)), Orientation::TopLeft);
    }
}

TEST(OrientationOfExif, AWholeEntryIsReadWhereTheDirectoryAroundItIsCutShort) {
    const Bytes whole = ExifBlock({.bigEndian = true, .value = 8});
    for (std::size_t length = 22; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(OrientationOfExif(cut), Orientation::LeftBottom);
    }
    // 65535 entries would need 786420 bytes, far more than the block has; the claimed count must
    // not discard the entry that is there.
    EXPECT_EQ(OrientationOfExif(ExifBlock({.claimedEntries = 0xFFFF})), Orientation::RightTop);
}

// A JPEG from cjpeg with APP1 segments put in after its start of image.
std::string JpegWithSegments(const ScratchFolder& folder, const std::vector<Bytes>& payloads) {
    const std::string plain =
        testing::EncodeWithCjpeg(folder, "plain", testing::TexturedPicture(9, 6), "-quality 90");
    const Bytes bytes = testing::ReadBytes(plain);
    // The start of image marker is two bytes long and must stay first; the new segments go ahead
    // of everything else cjpeg wrote.
    Bytes out(bytes.begin(), bytes.begin() + 2);
    for (const Bytes& payload : payloads) {
        out.insert(out.end(), {0xFF, 0xE1});
        // The big-endian length counts its own two bytes but not the marker: a payload of 33 bytes
        // is stored as 35, or 00 23. A payload may therefore hold at most 65533 bytes.
        testing::PutExifValue(out, static_cast<std::uint32_t>(payload.size() + 2), 2, true);
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.insert(out.end(), bytes.begin() + 2, bytes.end());
    // Each call with the same folder overwrites this file, so a picture must be loaded before the
    // next call.
    const std::string path = folder.File("segments.jpg");
    testing::WriteBytes(path, out);
    return path;
}

// XMP metadata travels in APP1 segments as well, so the marker alone does not identify Exif.
// Putting the XMP segment first catches a reader that stops at the first APP1 it meets.
TEST(JpegOrientation, ComesFromTheApp1SegmentThatHoldsExif) {
    const ScratchFolder folder;
    const std::string xmpText = "http://ns.adobe.com/xap/1.0/";
    Bytes xmp(xmpText.begin(), xmpText.end());
    xmp.push_back(0);
    xmp.insert(xmp.end(), {'<', 'x', '/', '>'});
    const Bytes exif = WithExifHeader(ExifBlock({.bigEndian = true, .value = 6}));
    EXPECT_EQ(LoadPicture(JpegWithSegments(folder, {xmp, exif})).FileOrientation(),
              Orientation::RightTop);
    // A damaged block does not stop the picture.
    const Bytes absurd = WithExifHeader(ExifBlock({.value = 9}));
    const Bitmap picture = LoadPicture(JpegWithSegments(folder, {absurd}));
    EXPECT_EQ(picture.FileOrientation(), Orientation::TopLeft);
    EXPECT_EQ(picture.Width(), 9);
}

// A PNG whose eXIf chunk comes before the image data or after it, as the format allows both.
std::string PngWithExif(const ScratchFolder& folder, const Bytes& exif, bool afterImage) {
    testing::PngRecipe r;
    // The samples have to be in the recipe before PngChunks turns it into chunks.
    r.samples = testing::PngPatternSamples(r);
    std::vector<testing::PngChunk> chunks = testing::PngChunks(r);
    // A PNG must begin with its header chunk and finish with its end chunk, so the insertion goes
    // just after the first or just before the last.
    chunks.insert(afterImage ? chunks.end() - 1 : chunks.begin() + 1, {"eXIf", exif});
    const std::string path = folder.File("exif.png");
    testing::WriteBytes(path, testing::EncodePng(chunks));
    return path;
}

TEST(PngOrientation, ComesFromTheExifChunkBeforeOrAfterTheImage) {
    const ScratchFolder folder;
    // With the chunk after the image, the orientation is found only if reading goes on past the
    // pixel data.
    for (const bool afterImage : {false, true}) {
        SCOPED_TRACE(afterImage ? "after" : "before");
        const Bytes exif = ExifBlock({.value = 8});
        EXPECT_EQ(LoadPicture(PngWithExif(folder, exif, afterImage)).FileOrientation(),
                  Orientation::LeftBottom);
        const Bitmap absurd = LoadPicture(PngWithExif(folder, ExifBlock({.value = 0}), afterImage));
        EXPECT_EQ(absurd.FileOrientation(), Orientation::TopLeft);
        Bytes damaged = ExifBlock({.value = 8});
        damaged[0] = 'X';
        const Bitmap picture = LoadPicture(PngWithExif(folder, damaged, afterImage));
        EXPECT_EQ(picture.FileOrientation(), Orientation::TopLeft);
        EXPECT_EQ(picture.Width(), 4);
    }
}

}  // namespace
}  // namespace wirolit
