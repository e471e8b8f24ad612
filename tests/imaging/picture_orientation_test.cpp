// The orientation each reader finds, against pictures that exiftool tags and ImageMagick turns
// upright.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "detection/segmentation.h"
#include "imaging/picture_loading.h"
#include "support/jpeg_fixtures.h"

namespace wirolit {
namespace {

using testing::Pnm;
using testing::ScratchFolder;

// ImageMagick's names of the eight turns, by tag.
constexpr std::array<const char*, 9> kTurnNames = {
    "",        "TopLeft",  "TopRight",    "BottomRight", "BottomLeft",
    "LeftTop", "RightTop", "RightBottom", "LeftBottom",
};

// 7 x 5 pixels of 35 colours: every turn of it is a picture of its own.
Pnm DistinctColours() {
    Pnm pnm{7, 5, 3, {}};
    for (int y = 0; y < pnm.height; ++y) {
        for (int x = 0; x < pnm.width; ++x) {
            pnm.samples.insert(pnm.samples.end(), {static_cast<std::uint8_t>(30 * x + 10),
                                                   static_cast<std::uint8_t>(50 * y + 5),
                                                   static_cast<std::uint8_t>(x * y * 6 + 3)});
        }
    }
    return pnm;
}

// 23 x 13 pixels in blocks of 8 x 8 of six colours, partial blocks at the right and the bottom.
// Each block is flat, so that its coded values are its mean alone, which every inverse DCT
// decodes to the same samples: the JPEG decodes exactly alike here and in ImageMagick.
Pnm FlatBlocks() {
    constexpr std::uint8_t kColours[6][3] = {{200, 30, 40},  {30, 180, 60},  {40, 60, 220},
                                             {230, 220, 30}, {20, 200, 210}, {190, 40, 200}};
    Pnm pnm{23, 13, 3, {}};
    for (int y = 0; y < pnm.height; ++y) {
        for (int x = 0; x < pnm.width; ++x) {
            const std::uint8_t* c = kColours[(y / 8) * 3 + x / 8];
            pnm.samples.insert(pnm.samples.end(), c, c + 3);
        }
    }
    return pnm;
}

ColourValue ColourAt(const Pnm& pnm, std::int64_t x, std::int64_t y) {
    const std::uint8_t* p = pnm.At(static_cast<int>(x), static_cast<int>(y));
    return MakeColour(p[0], p[1], p[2]);
}

struct FormatCase {
    const char* name;
    const char* extension;
    // How ImageMagick writes the picture (the JPEG is cjpeg's).
    const char* writeOptions;
    // Whether ImageMagick takes the file's own tag for -auto-orient; where it does not, it is
    // told the turn with -orient.
    bool imageMagickReadsTag;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class PictureOrientation : public ::testing::TestWithParam<FormatCase> {
  protected:
    bool IsJpeg() const { return std::string(GetParam().extension) == "jpg"; }

    // The untagged picture in the format at hand.
    std::string WriteBase(const Pnm& picture) const {
        if (IsJpeg())
            return testing::EncodeWithCjpeg(folder_, "base", picture, "-quality 100 -sample 1x1");
        const std::string ppm = folder_.File("base.ppm");
        const std::string file = folder_.File(std::string("base.") + GetParam().extension);
        testing::WritePnm(ppm, picture);
        if (testing::Run("convert '" + ppm + "' " + GetParam().writeOptions + " '" + file + "'") !=
            0)
            throw std::runtime_error("convert failed for " + file);
        return file;
    }

    // A copy of `base` that exiftool tags with `tag`.
    std::string Tagged(const std::string& base, int tag) const {
        const std::string file =
            folder_.File("tag" + std::to_string(tag) + "." + GetParam().extension);
        testing::WriteBytes(file, testing::ReadBytes(base));
        if (testing::Run("exiftool -q -n -Orientation=" + std::to_string(tag) +
                         " -overwrite_original '" + file + "'") != 0) {
            throw std::runtime_error("exiftool failed for " + file);
        }
        return file;
    }

    // ImageMagick's upright picture of the tagged file.
    Pnm UprightByImageMagick(const std::string& file, int tag) const {
        const std::string ppm = folder_.File("upright.ppm");
        const std::string orient =
            GetParam().imageMagickReadsTag ? "" : std::string(" -orient ") + kTurnNames[tag];
        if (testing::Run("convert '" + file + "'" + orient + " -auto-orient -depth 8 '" + ppm +
                         "'") != 0) {
            throw std::runtime_error("convert -auto-orient failed for " + file);
        }
        return testing::ReadPnm(ppm);
    }

    ScratchFolder folder_;
};

TEST_P(PictureOrientation, TurnedByTheTagItIsImageMagicksUprightPicture) {
    const Pnm source = IsJpeg() ? FlatBlocks() : DistinctColours();
    const std::string base = WriteBase(source);
    const Bitmap untagged = LoadPicture(base);
    EXPECT_EQ(untagged.FileOrientation(), Orientation::TopLeft);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(tag);
        const std::string file = Tagged(base, tag);
        const Orientation orientation = *OrientationFromTag(tag);
        const Bitmap picture = LoadPicture(file);
        ASSERT_EQ(picture.FileOrientation(), orientation);
        // The picture itself stays as stored, pixel for pixel.
        ASSERT_EQ(picture.Width(), untagged.Width());
        ASSERT_EQ(picture.Height(), untagged.Height());
        for (std::int32_t y = 0; y < picture.Height(); ++y)
            for (std::int32_t x = 0; x < picture.Width(); ++x)
                ASSERT_EQ(picture.Pixel(x, y), untagged.Pixel(x, y)) << x << ", " << y;

        const PixelTurn turn(orientation, picture.Width(), picture.Height());
        const Pnm upright = UprightByImageMagick(file, tag);
        ASSERT_EQ((std::array{upright.width, upright.height}), turn.UprightSize());
        for (std::int64_t y = 0; y < upright.height; ++y) {
            for (std::int64_t x = 0; x < upright.width; ++x) {
                const auto [sx, sy] = turn.Stored(x, y);
                ASSERT_EQ(
                    picture.Pixel(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy)),
                    ColourAt(upright, x, y))
                    << "upright " << x << ", " << y;
            }
        }

        MaskSink sink(382);
        LoadPictureInto(file, sink);
        EXPECT_EQ(sink.Finish().orientation, orientation);
    }
}

// ImageMagick 6.9 turns TIFF and JPEG by their tags but leaves PNG's eXIf and WebP's EXIF
// orientation unapplied.
INSTANTIATE_TEST_SUITE_P(Formats, PictureOrientation,
                         ::testing::Values(FormatCase{"Jpeg", "jpg", "", true},
                                           FormatCase{"Tiff", "tif", "-strip -compress none", true},
                                           FormatCase{"Png", "png", "-strip", false},
                                           FormatCase{"Webp", "webp",
                                                      "-strip -define webp:lossless=true", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wirolit
