// Pictures for the end-to-end tests and the results expected from them, worked out here on their
// own from the pixels, without the program's code:
//
//   e2e_tool ramp FILE.bmp       640 x 480: the top half codes each column in its pixel, the bottom
//                                half each row, so a screenshot tells which pixel was copied
//   e2e_tool noise FILE.bmp      300 x 388: random colours in rows 100 to 299, a dark disc below
//   e2e_tool steps FILE.bmp      400 x 300: a body of brightness sum 300 with a hole, under a band
//                                of sum 301
//   e2e_tool mask FILE.bmp T OUT.ppm
//                                writes the black-on-white mask at threshold T (row 0 and column 0
//                                white) and prints "COUNT FIRST LAST"
//   e2e_tool moment FILE.bmp T KIND ANGLE X Y MASS LENGTH MARK
//                                prints the result text for an axis of KIND (perpendicular,
//                                vertical, horizontal, oblique) placed at display point (X, Y),
//                                ANGLE in degrees, MASS and LENGTH with a decimal point, MARK the
//                                decimal mark of the result
//
// The files are 24-bit bottom-up BMPs with the 54-byte header, the only kind read here.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // top row first, 3 bytes a pixel

    std::uint8_t* At(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const {
        return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    int Sum(int x, int y) const {
        const std::uint8_t* p = At(x, y);
        return p[0] + p[1] + p[2];
    }
    void Set(int x, int y, int r, int g, int b) {
        std::uint8_t* p = At(x, y);
        p[0] = static_cast<std::uint8_t>(r);
        p[1] = static_cast<std::uint8_t>(g);
        p[2] = static_cast<std::uint8_t>(b);
    }
};

Picture Blank(int width, int height) {
    return {width, height,
            std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 255)};
}

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "e2e_tool: %s\n", message.c_str());
    std::exit(2);
}

void Put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t Get(const std::vector<std::uint8_t>& in, std::size_t at, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | in[at + i];
    return value;
}

std::size_t Stride(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

void WriteBmp(const Picture& picture, const char* path) {
    const std::size_t stride = Stride(picture.width);
    const auto pixelBytes = static_cast<std::uint32_t>(stride * picture.height);
    std::vector<std::uint8_t> out = {'B', 'M'};
    Put(out, 54 + pixelBytes, 4);
    Put(out, 0, 4);
    Put(out, 54, 4);
    Put(out, 40, 4);
    Put(out, picture.width, 4);
    Put(out, picture.height, 4);
    Put(out, 1, 2);
    Put(out, 24, 2);
    Put(out, 0, 4);
    Put(out, pixelBytes, 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        out.resize(out.size() + stride - static_cast<std::size_t>(picture.width) * 3, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

Picture ReadBmp(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> in((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M' || Get(in, 14, 4) != 40 ||
        Get(in, 28, 2) != 24 || Get(in, 30, 4) != 0)
        Fail(std::string("not a 24-bit BMP with the 40-byte header: ") + path);
    Picture picture{static_cast<int>(Get(in, 18, 4)), static_cast<int>(Get(in, 22, 4)), {}};
    const std::size_t offset = Get(in, 10, 4);
    const std::size_t stride = Stride(picture.width);
    if (picture.width <= 0 || picture.height <= 0 || offset + stride * picture.height > in.size())
        Fail(std::string("bad size or cut pixel data: ") + path);
    picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = &in[offset + stride * (picture.height - 1 - y)];
        for (int x = 0; x < picture.width; ++x)
            picture.Set(x, y, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
    return picture;
}

Picture Ramp() {
    Picture picture = Blank(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            if (y < 240)
                picture.Set(x, y, x & 255, x >> 8, 40);
            else
                picture.Set(x, y, 250, 10 + (y >> 8), y & 255);
        }
    return picture;
}

Picture Noise() {
    Picture picture = Blank(300, 388);
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) & 255);
    };
    for (int y = 100; y < 300; ++y)
        for (int x = 0; x < 300; ++x) picture.Set(x, y, next(), next(), next());
    for (int y = 300; y < 388; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x - 220) * (x - 220) + (y - 340) * (y - 340) <= 30 * 30)
                picture.Set(x, y, 100, 100, 60);
    return picture;
}

Picture Steps() {
    Picture picture = Blank(400, 300);
    for (int y = 40; y < 260; ++y)
        for (int x = 80; x < 330; ++x) {
            const bool hole = (x - 200) * (x - 200) + (y - 150) * (y - 150) <= 40 * 40;
            if (y < 60)
                picture.Set(x, y, 100, 100, 101);
            else if (!hole)
                picture.Set(x, y, 100, 100, 100);
        }
    return picture;
}

struct Mask {
    std::vector<bool> object;
    int count = 0;
    int first = 0;
    int last = 0;
};

// Rows and columns from 1; a pixel whose sum is at most the threshold is body.
Mask Segment(const Picture& picture, int threshold) {
    Mask mask;
    mask.object.assign(static_cast<std::size_t>(picture.width) * picture.height, false);
    for (int y = 1; y < picture.height; ++y)
        for (int x = 1; x < picture.width; ++x) {
            if (picture.Sum(x, y) > threshold) continue;
            mask.object[static_cast<std::size_t>(y) * picture.width + x] = true;
            if (mask.count++ == 0)
                mask.first = y;
            else
                mask.last = y;
        }
    return mask;
}

void WriteMask(const Picture& picture, const Mask& mask, const char* path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
    for (const bool black : mask.object) {
        const char v = black ? 0 : static_cast<char>(255);
        out.write(std::string(3, v).data(), 3);
    }
}

long double Number(const char* text) {
    char* end = nullptr;
    const long double value = std::strtold(text, &end);
    if (end == text || *end != '\0') Fail(std::string("not a number: ") + text);
    return value;
}

// Nearest integer, ties to even (the default rounding mode).
long long RoundEven(long double value) {
    return std::llrint(value);
}

// Up to 15 significant digits, trailing zeros dropped, in fixed notation; the tests keep their
// results where that is the result field's notation too.
std::string ResultText(double value, const char* mark) {
    if (value == 0) return "0";
    if (std::fabs(value) < 1e-3 || std::fabs(value) >= 1e15)
        Fail("the expected result lies outside the plain decimal notation");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    std::string text = buffer;
    if (const std::size_t point = text.find('.'); point != std::string::npos)
        text.replace(point, 1, mark);
    return text;
}

int Moment(char** argv) {
    const Picture picture = ReadBmp(argv[0]);
    const int threshold = std::atoi(argv[1]);
    const std::string kind = argv[2];
    const long double angle = Number(argv[3]);
    const int axisX = std::atoi(argv[4]);
    const int axisY = std::atoi(argv[5]);
    const double mass = static_cast<double>(Number(argv[6]));
    const double length = static_cast<double>(Number(argv[7]));

    const Mask mask = Segment(picture, threshold);
    const double scale = static_cast<double>(388.0L / picture.height);
    double slope = 0;
    double intercept = 0;
    if (kind == "oblique") {
        slope = static_cast<double>(std::tan(angle * 0.0174532925199432957691L));
        intercept = static_cast<double>(axisY - axisX * static_cast<long double>(slope));
    } else if (kind != "perpendicular" && kind != "vertical" && kind != "horizontal") {
        Fail("unknown axis kind " + kind);
    }
    if (mask.count == 0 || mask.first == mask.last) Fail("the body has no extent to measure");

    const long long ax = RoundEven(axisX / static_cast<long double>(scale));
    const long long ay = RoundEven(axisY / static_cast<long double>(scale));
    const double massPerPixel = static_cast<double>(mass / static_cast<long double>(mask.count));
    const int extent = std::abs(mask.first - mask.last);
    const double lengthPerPixel = static_cast<double>(length / static_cast<long double>(extent));
    const long double q = intercept / static_cast<long double>(scale);
    const long double norm = std::sqrt(static_cast<long double>(slope) * slope + 1);

    double total = 0;
    for (int r = mask.first; r <= mask.last; ++r)
        for (int c = 1; c < picture.width; ++c) {
            if (!mask.object[static_cast<std::size_t>(r) * picture.width + c]) continue;
            long double d = 0;
            if (kind == "perpendicular")
                d = std::sqrt(static_cast<long double>((ax - c) * (ax - c) + (ay - r) * (ay - r)));
            else if (kind == "vertical")
                d = static_cast<long double>(std::llabs(ax - c));
            else if (kind == "horizontal")
                d = static_cast<long double>(std::llabs(ay - r));
            else
                d = (static_cast<long double>(slope) * c - r + q) / norm;
            long double term = d * lengthPerPixel;
            term = term * term * massPerPixel;
            total = static_cast<double>(total + term);
        }
    std::puts(ResultText(total, argv[8]).c_str());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc == 3 && command == "ramp") return WriteBmp(Ramp(), argv[2]), 0;
    if (argc == 3 && command == "noise") return WriteBmp(Noise(), argv[2]), 0;
    if (argc == 3 && command == "steps") return WriteBmp(Steps(), argv[2]), 0;
    if (argc == 5 && command == "mask") {
        const Picture picture = ReadBmp(argv[2]);
        const Mask mask = Segment(picture, std::atoi(argv[3]));
        WriteMask(picture, mask, argv[4]);
        std::printf("%d %d %d\n", mask.count, mask.first, mask.last);
        return 0;
    }
    if (argc == 11 && command == "moment") return Moment(argv + 2);
    std::fprintf(stderr, "usage: see the head of e2e_tool.cpp\n");
    return 2;
}
