/*
 * Checks the pixel storage of Bitmap by writing through one route and reading through another.
 * Pixels go in by SetPixel or as raw bytes through Row, and come out by Pixel or as raw bytes, so
 * both the colour conversion and the exact memory layout are pinned. SetMasks and SetPalette must
 * come before the reads that depend on them, because they decide how the stored bits become a
 * colour. Each test builds its own picture and shares nothing with the others.
 */
#include "platform/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/errors.h"

namespace wirolit {
namespace {

TEST(Bitmap, EmptyPictureHasNoPixels) {
    const Bitmap b;
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, RowsArePaddedToFourBytesAndMaskRowsToEight) {
    // One pixel at one bit still takes a whole 4-byte row. Five Rgb24 pixels need 15 bytes and get
    // 16. A mask row grows in 8-byte steps, so 64 columns fit in 8 bytes and column 65 costs
    // another 8.
    EXPECT_EQ(Bitmap(1, 1, PixelFormat::Indexed1).Stride(), 4u);
    EXPECT_EQ(Bitmap(5, 1, PixelFormat::Rgb24).Stride(), 16u);
    EXPECT_EQ(Bitmap(3, 2, PixelFormat::Mask1).Stride(), 8u);
    EXPECT_EQ(Bitmap(64, 2, PixelFormat::Mask1).Stride(), 8u);
    EXPECT_EQ(Bitmap(65, 2, PixelFormat::Mask1).Stride(), 16u);
}

TEST(Bitmap, WhitePictureReadsWhite) {
    for (PixelFormat f : {PixelFormat::Indexed1, PixelFormat::Indexed8, PixelFormat::Rgb24,
                          PixelFormat::Rgb32, PixelFormat::Mask1}) {
        const Bitmap b = Bitmap::White(3, 2, f);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixel(x, y), clWhite) << static_cast<int>(f);
    }
}

TEST(Bitmap, MaskHoldsOnlyBlackAndWhite) {
    Bitmap mask = Bitmap::White(2, 1, PixelFormat::Mask1);
    mask.SetPixel(0, 0, clBlack);
    // A one-bit pixel cannot hold red, so it is stored as white and must read back as clWhite.
    mask.SetPixel(1, 0, clRed);
    EXPECT_EQ(mask.Pixel(0, 0), 0u);
    EXPECT_EQ(mask.Pixel(1, 0), clWhite);
}

// Each pixel is one bit of its own, column x bit x % 8 of byte x / 8, set for black; writing
// white clears only that bit.
TEST(Bitmap, MaskStoresOneBitPerPixel) {
    Bitmap mask(70, 2, PixelFormat::Mask1);
    // The columns sit on both sides of byte and 64-bit word edges. Columns 0 and 7 give byte 0 the
    // value 0x81, 8 gives byte 1 0x01, 63 gives byte 7 0x80, and 64 with 69 set bits 0 and 5 of
    // byte 8, which is 0x21.
    const std::set<int> black = {0, 7, 8, 63, 64, 69};
    for (int x : black) mask.SetPixel(x, 1, clBlack);
    mask.SetPixel(9, 1, clBlack);
    mask.SetPixel(9, 1, clWhite);
    for (int x = 0; x < 70; ++x) {
        EXPECT_EQ(mask.Pixel(x, 0), clWhite) << x;
        EXPECT_EQ(mask.Pixel(x, 1), black.count(x) ? clBlack : clWhite) << x;
    }
    EXPECT_EQ(mask.Row(1)[0], 0x81);
    EXPECT_EQ(mask.Row(1)[1], 0x01);
    EXPECT_EQ(mask.Row(1)[7], 0x80);
    EXPECT_EQ(mask.Row(1)[8], 0x21);
}

TEST(Bitmap, WriteOutsideHasNoEffect) {
    Bitmap b = Bitmap::White(2, 2, PixelFormat::Rgb24);
    // The three writes each go one step past a different edge: left, right and bottom.
    b.SetPixel(-1, 0, clBlack);
    b.SetPixel(2, 1, clBlack);
    b.SetPixel(0, 2, clBlack);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(b.Pixel(x, y), clWhite);
}

TEST(Bitmap, ColourValueWordsReadBackUnchanged) {
    Bitmap b(1, 1, PixelFormat::Rgb32);
    b.SetPixel(0, 0, MakeColour(1, 2, 3));
    EXPECT_EQ(b.Pixel(0, 0), MakeColour(1, 2, 3));
    EXPECT_EQ(b.Row(0)[0], 1);  // red in the low byte
}

TEST(Bitmap, SixteenBitChannelsWidenWithoutFillingLowBits) {
    Bitmap b(1, 1, PixelFormat::Rgb16);
    b.SetMasks({0x7C00, 0x03E0, 0x001F});  // 5-5-5
    // The bytes form the word 0x7FFF, low byte first. A channel of 31 is shifted up by three bits
    // to 248, not stretched to 255.
    b.Row(0)[0] = 0xFF;                    // all channels 31
    b.Row(0)[1] = 0x7F;
    EXPECT_EQ(b.Pixel(0, 0), MakeColour(248, 248, 248));
}

TEST(Bitmap, SplitMaskUsesItsLowestRunOnly) {
    Bitmap b(1, 1, PixelFormat::Rgb32);
    b.SetMasks({0xF00000FF, 0x0000FF00, 0x00FF0000});  // red split into two runs
    // The top four bits belong to the upper run of the red mask and are set here, yet red must
    // come out as 0x12 from the low run.
    const std::uint32_t word = 0xF0000012;
    std::memcpy(b.Row(0), &word, 4);
    EXPECT_EQ(b.Pixel(0, 0), MakeColour(0x12, 0, 0));
}

TEST(Bitmap, PaletteIndexPastDeclaredTableReadsBlack) {
    Bitmap b(2, 1, PixelFormat::Indexed8);
    const ColourValue two[] = {clWhite, clRed};
    b.SetPalette(two);
    b.Row(0)[0] = 1;
    b.Row(0)[1] = 200;
    EXPECT_EQ(b.Pixel(0, 0), clRed);
    EXPECT_EQ(b.Pixel(1, 0), clBlack);
}

TEST(Bitmap, RefusesPicturesPastThePixelLimitBeforeAllocating) {
    // 65536 x 65536 is 2^32 pixels, a product that would wrap to 0 in 32 bits. The limit counts
    // pixels, not bytes: 2^28 one-bit pixels pass, and one more row of 2^14 is refused.
    EXPECT_THROW(Bitmap(65536, 65536, PixelFormat::Rgb24), EOutOfMemory);
    EXPECT_THROW(Bitmap(1 << 14, (1 << 14) + 1, PixelFormat::Mask1), EOutOfMemory);
    EXPECT_NO_THROW(Bitmap(1 << 14, 1 << 14, PixelFormat::Indexed1));
}

}  // namespace
}  // namespace wirolit
