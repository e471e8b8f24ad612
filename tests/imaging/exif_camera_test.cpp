#include "imaging/exif_camera.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "support/exif_block.h"

namespace wirolit {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An entry of the EXIF sub-directory: its tag, type (2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10
// SRATIONAL) and value (a rational's numerator and denominator), one component.
struct Field {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t value;
    std::uint32_t denominator = 1;
};

// A block of a first directory that points to an EXIF sub-directory of `fields`, in either byte
// order, rationals after it.
Bytes CameraBlock(const std::vector<Field>& fields, bool bigEndian) {
    Bytes b = bigEndian ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    const auto put = [&](std::uint32_t value, int bytes) {
        testing::PutExifValue(b, value, bytes, bigEndian);
    };
    put(8, 4);
    // The first directory: the sub-directory's pointer alone.
    put(1, 2);
    put(0x8769, 2), put(4, 2), put(1, 4), put(26, 4);
    put(0, 4);
    // The sub-directory at 26, its rationals after it.
    const auto count = static_cast<std::uint32_t>(fields.size());
    std::uint32_t data = 26 + 2 + 12 * count + 4;
    put(count, 2);
    for (const Field& f : fields) {
        put(f.tag, 2), put(f.type, 2), put(1, 4);
        if (f.type == 5 || f.type == 10) {
            put(data, 4);
            data += 8;
        } else if (f.type == 3) {
            put(f.value, 2), put(0, 2);
        } else {
            put(f.value, 4);
        }
    }
    put(0, 4);
    for (const Field& f : fields)
        if (f.type == 5 || f.type == 10) put(f.value, 4), put(f.denominator, 4);
    return b;
}

TEST(CameraTagsOfExif, ReadsTheFocalTagsOfTheExifDirectoryInEitherByteOrder) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian);
        const Bytes block = CameraBlock({{0x920A, 5, 425, 100},
                                         {0xA002, 4, 4000},
                                         {0xA20E, 5, 1000, 1},
                                         {0xA210, 3, 4},
                                         {0xA405, 3, 26}},
                                        bigEndian);
        CameraTags expected;
        expected.focal35mm = 26;
        expected.focalMm = 4.25;
        expected.planeXPerUnit = 1000;
        expected.planeUnitMm = 1;
        expected.pixelXDimension = 4000;
        EXPECT_EQ(CameraTagsOfExif(block), expected);
        // Behind the JPEG segment's header too.
        Bytes segment{'E', 'x', 'i', 'f', 0, 0};
        segment.insert(segment.end(), block.begin(), block.end());
        EXPECT_EQ(CameraTagsOfExif(segment), expected);
    }
}

TEST(CameraTagsOfExif, MissingZeroDenominatorsAndOtherFormsGiveNone) {
    // A signed negative focal length, a resolution of zero denominator, none without a unit as
    // inches.
    const CameraTags tags = CameraTagsOfExif(
        CameraBlock({{0x920A, 10, static_cast<std::uint32_t>(-4), 1}, {0xA20E, 5, 300, 0}}, false));
    EXPECT_EQ(tags.focalMm, -4);
    EXPECT_FALSE(tags.planeXPerUnit);
    EXPECT_FALSE(tags.planeUnitMm);
    EXPECT_FALSE(tags.focal35mm);
    EXPECT_EQ(CameraTagsOfExif(CameraBlock({{0xA20E, 5, 300, 1}}, true)).planeUnitMm, 25.4);
    // The 35 mm equivalent as text is no number; an orientation block has none.
    EXPECT_FALSE(CameraTagsOfExif(CameraBlock({{0xA405, 2, 26}}, true)).focal35mm);
    EXPECT_EQ(CameraTagsOfExif(testing::ExifBlock({.cameraFields = true})).focalMm, std::nullopt);
    EXPECT_EQ(CameraTagsOfExif(Bytes{1, 2, 3}), CameraTags{});
}

}  // namespace
}  // namespace wirolit
