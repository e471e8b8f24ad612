#include "sheet/gray_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/picture_loading.h"
#include "support/jpeg_fixtures.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// Every pixel of `picture` is (R + G + B) / 3 in `gray` with its red and blue, and its R + G + B
// exactly in the sums of its row, row by row and from any column on.
void ExpectGrayOf(const Bitmap& picture, const GrayPicture& gray) {
    ASSERT_EQ(gray.width, picture.Width());
    ASSERT_EQ(gray.height, picture.Height());
    std::vector<std::uint16_t> sums(static_cast<std::size_t>(picture.Width()));
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        const std::int32_t from = y % 4;
        if (from > picture.Width()) continue;
        gray.Sums(y, from, picture.Width(), sums.data());
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const ColourValue c = picture.Pixel(x, y);
            const std::uint32_t sum = RedOf(c) + GreenOf(c) + BlueOf(c);
            ASSERT_EQ(gray.Row(y)[x], sum / 3) << x << "," << y;
            ASSERT_EQ(gray.Reds(y)[x], RedOf(c)) << x << "," << y;
            ASSERT_EQ(gray.Blues(y)[x], BlueOf(c)) << x << "," << y;
            if (x >= from) {
                ASSERT_EQ(sums[static_cast<std::size_t>(x - from)], sum) << x << "," << y;
            }
        }
    }
}

// A picture whose R + G + B take every value from 0 to 765 and every remainder in every column
// of four.
Bitmap EverySum(PixelFormat format) {
    Bitmap picture(23, 37, format);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const std::int32_t sum = (y * picture.Width() + x) * 7 % 766;
            const std::int32_t r = std::min(sum, 255), g = std::min(sum - r, 255);
            picture.SetPixel(x, y, MakeColour(r, g, sum - r - g));
        }
    }
    return picture;
}

}  // namespace

TEST(GrayOf, IsTheMeanOfTheThreeColoursAndKeepsTheirSumAndColourInEveryStorage) {
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Rgb32}) {
        const Bitmap picture = EverySum(format);
        ExpectGrayOf(picture, GrayOf(picture));
    }
    Bitmap palette(4, 2, PixelFormat::Indexed8);
    const std::array<ColourValue, 2> colours{MakeColour(255, 0, 1), MakeColour(9, 9, 10)};
    palette.SetPalette(colours);
    std::memset(palette.Row(1), 1, 4);
    ExpectGrayOf(palette, GrayOf(palette));
}

TEST(GraySink, GivesTheGrayAndSumsOfThePictureAsLoadedFromEveryBand) {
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
        ExpectGrayOf(LoadPicture(file), loaded.Gray());
    }
}
