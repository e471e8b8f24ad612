#include "sheet/gray_picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/picture_loading.h"
#include "support/jpeg_fixtures.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// Every pixel of `picture` is (R + G + B) / 3 in `gray`, row by row.
void ExpectGrayOf(const Bitmap& picture, const GrayPicture& gray) {
    ASSERT_EQ(gray.width, picture.Width());
    ASSERT_EQ(gray.height, picture.Height());
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const ColourValue c = picture.Pixel(x, y);
            ASSERT_EQ(gray.Row(y)[x], (RedOf(c) + GreenOf(c) + BlueOf(c)) / 3) << x << "," << y;
        }
    }
}

}  // namespace

TEST(GrayOf, IsTheMeanOfTheThreeColoursInEveryStorage) {
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        Bitmap picture(5, 3, format);
        for (std::int32_t y = 0; y < 3; ++y) {
            for (std::int32_t x = 0; x < 5; ++x)
                picture.SetPixel(x, y, MakeColour(40 * x, 200 - 30 * y, 255 - 7 * x * y));
        }
        ExpectGrayOf(picture, GrayOf(picture));
    }
    Bitmap palette(4, 2, PixelFormat::Indexed8);
    const std::array<ColourValue, 2> colours{MakeColour(255, 0, 1), MakeColour(9, 9, 10)};
    palette.SetPalette(colours);
    std::memset(palette.Row(1), 1, 4);
    ExpectGrayOf(palette, GrayOf(palette));
}

TEST(GraySink, GivesThePictureAsLoadedAndItsGrayFromEveryBand) {
    ScratchFolder folder;
    // Large enough to be decoded in several bands at once.
    const Pnm textured = TexturedPicture(1600, 1000);
    const std::vector<std::string> files{
        EncodeWithCjpeg(folder, "colour", textured, "-quality 90"),
        EncodeWithCjpeg(folder, "gray", textured, "-grayscale"),
    };
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        GraySink loaded;
        LoadPictureInto(file, loaded);
        const Bitmap alone = LoadPicture(file);
        ASSERT_EQ(loaded.Picture().Format(), alone.Format());
        ASSERT_EQ(loaded.Picture().Height(), alone.Height());
        for (std::int32_t y = 0; y < alone.Height(); ++y)
            ASSERT_EQ(std::memcmp(loaded.Picture().Row(y), alone.Row(y), alone.Stride()), 0) << y;
        ExpectGrayOf(alone, loaded.Gray());
    }
}
