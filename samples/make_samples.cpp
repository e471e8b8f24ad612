// Writes the demo pictures: dark bodies on a light background, 1 mm per pixel, in BMP and JPEG.
//
//   make_samples <folder>
//
// disc            a disc 300 mm across
// plate_with_hole a 400 x 250 mm plate with a central hole 120 mm across
// bracket         an L-shaped bracket: a 300 x 60 mm foot and a 60 x 240 mm upright
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 388;
constexpr std::uint8_t kBody = 30;
constexpr std::uint8_t kBackground = 235;

using Shape = std::function<bool(int x, int y)>;

struct Sample {
    std::string name;
    Shape inside;
};

bool InDisc(int x, int y, int cx, int cy, int r) {
    const int dx = x - cx;
    const int dy = y - cy;
    return dx * dx + dy * dy <= r * r;
}

bool InRect(int x, int y, int left, int top, int width, int height) {
    return x >= left && x < left + width && y >= top && y < top + height;
}

std::vector<Sample> Samples() {
    return {
        {"disc", [](int x, int y) { return InDisc(x, y, 260, 194, 150); }},
        {"plate_with_hole",
         [](int x, int y) {
             return InRect(x, y, 60, 69, 400, 250) && !InDisc(x, y, 259, 193, 60);
         }},
        {"bracket",
         [](int x, int y) {
             return InRect(x, y, 100, 314, 300, 60) || InRect(x, y, 100, 74, 60, 240);
         }},
    };
}

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

bool WriteBmp(const std::string& path, const Shape& inside) {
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
    for (int y = kHeight - 1; y >= 0; --y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t v = inside(x, y) ? kBody : kBackground;
            out.insert(out.end(), {v, v, v});
        }
        out.resize(out.size() + (stride - kWidth * 3), 0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

bool WriteJpeg(const std::string& path, const Shape& inside) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<std::uint8_t> row(kWidth * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t v = inside(x, y) ? kBody : kBackground;
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    for (const Sample& s : Samples()) {
        const std::string base = folder + "/" + s.name;
        if (!WriteBmp(base + ".bmp", s.inside) || !WriteJpeg(base + ".jpg", s.inside)) {
            std::fprintf(stderr, "cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
