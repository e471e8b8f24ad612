/*
 * Draws synthetic pictures from per-pixel functions and writes them to disk, the shapes both as
 * uncompressed bitmaps and as JPEGs, the coin scene as JPEG alone. A shape answers whether a pixel
 * lies in the body; the writers ask it for each pixel and turn the answer into one of two grays.
 * The tables of shapes and coins are built on first use and then shared by reference. The writers
 * report a failed open or close as false, and the folder must already exist.
 */
#include "sample_pictures.h"

#include <algorithm>
#include <array>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace wirolit::samples {

namespace {

constexpr std::uint8_t kBodyGray = 30;
constexpr std::uint8_t kBackgroundGray = 235;

using Shape = std::function<bool(int x, int y)>;

// The rim counts as inside, so a disc spans 2r + 1 pixels: centre 194 and radius 150 cover rows 44
// to 344, 301 of them.
bool InDisc(int x, int y, int cx, int cy, int r) {
    const int dx = x - cx;
    const int dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

// The right and bottom edges are excluded, so the size is an exact pixel count: top 69 and height
// 250 end at row 318.
bool InRect(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

// Low half first, which keeps the whole value little-endian: 54 becomes 36 00 00 00 in hex.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteBmp(const std::string& path, const Shape& inside) {
    // BMP rows take a multiple of four bytes: a width of 5 needs 15 bytes and gets 16.
    const std::uint32_t stride = (kWidth * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = stride * kHeight;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixelBytes);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, kWidth);
    Put32(out, kHeight);
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixelBytes);
    Put32(out, 3780);
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    // A positive height in the header means the rows are stored bottom-up, so the last one goes
    // first.
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t v = inside(x, y) ? kBodyGray : kBackgroundGray;
            out.insert(out.end(), {v, v, v});
        }
        out.resize(out.size() + (stride - kWidth * 3), 0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // Closing comes first in the condition, so the file is closed even after a short write, and a
    // failed final flush also gives false.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

bool WriteJpeg(const std::string& path, int width, int height, const Colour& colour, int quality) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before this call, and the
    // quality after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto [r, g, b] = colour(x, y);
            row[3 * x] = r;
            row[3 * x + 1] = g;
            row[3 * x + 2] = b;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Writes out what the compressor still buffers, so it must come before the file is closed.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

const std::vector<SamplePicture>& SamplePictures() {
    // The figures can be checked by hand at 1 mm a pixel: for the disc, 2.0 * 0.15 * 0.15 / 2 =
    // 0.0225.
    static const std::vector<SamplePicture> pictures = {
        // A disc 300 mm across: rows 44 to 344, so 0.3 m between the first and last rows.
        {"disc", [](int x, int y) { return InDisc(x, y, 260, 194, 150); }, 382, akPerpendicular,
         260, 194, 2.0, 0.3, 0.0225},
        // A 400 x 250 mm plate with a central hole 120 mm across: rows 69 to 318.
        {"plate_with_hole",
         [](int x, int y) { return InRect(x, y, 60, 69, 400, 250) && !InDisc(x, y, 259, 193, 60); },
         382, akPerpendicular, 259, 193, 3.0, 0.249, 0.0620313554},
        // An L-shaped bracket: a 300 x 60 mm foot and a 60 x 240 mm upright, rows 74 to 373;
        // the vertical axis through the middle of its left column.
        {"bracket",
         [](int x, int y) {
             // The upright ends at row 313, just above the foot, so no pixel belongs to both:
             // 18000 + 14400 = 32400.
             return InRect(x, y, 100, 314, 300, 60) || InRect(x, y, 100, 74, 60, 240);
         },
         382, akVertical, 100, 200, 1.5, 0.299, 0.025655375},
    };
    return pictures;
}

bool WriteSampleFiles(const std::string& folder, const SamplePicture& sample) {
    const std::string base = folder + "/" + sample.name;
    const Shape& inside = sample.inside;
    const auto gray = [&inside](int x, int y) {
        const std::uint8_t v = inside(x, y) ? kBodyGray : kBackgroundGray;
        return std::array<std::uint8_t, 3>{v, v, v};
    };
    // If the bitmap fails, the JPEG is not tried; if the JPEG fails, the bitmap stays.
    return WriteBmp(base + ".bmp", inside) && WriteJpeg(base + ".jpg", kWidth, kHeight, gray);
}

const std::vector<Coin>& Coins() {
    // No two discs overlap, so the order doesn't affect the picture. The closest pair, the third
    // and the last, has centres about 206 apart against radii adding up to 199.
    static const std::vector<Coin> coins = {
        {470, 120, 86}, {180, 150, 74}, {660, 300, 93}, {300, 400, 96}, {560, 480, 106},
    };
    return coins;
}

bool WriteCoinsPhoto(const std::string& folder) {
    const auto colour = [](int x, int y) {
        // The light falls off from left to right; a fixed pattern of noise stands for the
        // cloth's weave.
        const double light = 1.0 - 0.55 * x / kCoinsWidth;
        // The remainder is taken unsigned and shifted afterwards, giving -8 to 8: x = 1, y = 0
        // gives 989 % 17 - 8 = -5.
        const int weave =
            static_cast<int>((static_cast<unsigned>(x * 7919 + y * 104729) >> 3) % 17) - 8;
        for (const Coin& coin : Coins()) {
            if (InDisc(x, y, coin.cx, coin.cy, coin.radius)) {
                // Coins dim less than the cloth, to about 0.78 at the right edge against 0.45, and
                // carry half its noise.
                const auto shade = [&](int v) {
                    return static_cast<std::uint8_t>(
                        std::clamp(static_cast<int>(v * (0.6 + 0.4 * light)) + weave / 2, 0, 255));
                };
                return std::array<std::uint8_t, 3>{shade(225), shade(200), shade(150)};
            }
        }
        const auto cloth = [&](int v) {
            return static_cast<std::uint8_t>(
                std::clamp(static_cast<int>(v * light) + weave, 0, 255));
        };
        return std::array<std::uint8_t, 3>{cloth(40), cloth(48), cloth(85)};
    };
    return WriteJpeg(folder + "/coins.jpg", kCoinsWidth, kCoinsHeight, colour);
}

}  // namespace wirolit::samples
