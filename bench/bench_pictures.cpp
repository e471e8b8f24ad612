/*
 * Renders a synthetic picture row by row and streams each row into several encoders, so this code
 * holds one row at a time and not the picture. RenderRow fills a shared R, G, B buffer, which each
 * writer class turns into its own format. A writer starts its file in the constructor, needs Write
 * once for each row from top to bottom, and closes the file in the destructor. The noise state
 * runs on from row to row, so rows are rendered in order from 0. PeakResidentBytes stands apart
 * and reads the kernel's figures for the process.
 */
#include "bench_pictures.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <spng.h>

namespace wirolit::bench {

namespace {

// A small, fast, repeatable noise source.
struct XorShift {
    // Must start nonzero: shifts and XORs of zero give zero again, and the grain would vanish.
    std::uint64_t state;
    std::uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 32);
    }
};

// One row of the picture as R, G, B bytes. The body is an ellipse with a wavy rim covering about
// 37% of the picture, darker and slightly warm; the background is a light gradient with grain.
void RenderRow(std::int32_t width, std::int32_t height, std::int32_t y, XorShift& noise,
               std::vector<std::uint8_t>& rgb) {
    const double cx = width * 0.5;
    const double cy = height * 0.5;
    const double ax = width * 0.3333;
    const double ay = height * 0.3625;
    for (std::int32_t x = 0; x < width; ++x) {
        const double dx = (x - cx) / ax;
        const double dy = (y - cy) / ay;
        const double angle = std::atan2(dy, dx);
        // The whole multiples 7 and 19 make the rim meet itself where atan2 jumps from pi to -pi.
        // The factor stays within 0.94 to 1.06.
        const double rim = 1.0 + 0.04 * std::sin(7 * angle) + 0.02 * std::sin(19 * angle);
        const bool body = dx * dx + dy * dy <= rim * rim;
        const int grain = static_cast<int>(noise.Next() % 24);
        int r, g, b;
        if (body) {
            // shade lies in 45 to 95, so the channel sum is at most 3 * 95 + 24 + 3 * 23 = 378,
            // just below kThreshold (382).
            const int shade = 70 + static_cast<int>(25 * std::sin(x * 0.01) * std::cos(y * 0.013));
            r = shade + 18 + grain;
            g = shade + 6 + grain;
            b = shade + grain;
        } else {
            // light lies in 191 to 219, so the channel sum is at least 3 * 191 - 11 = 562, well
            // above kThreshold, and the largest channel, 219 + 23 = 242, still fits a byte.
            const int light =
                200 + static_cast<int>(20.0 * x / width) - static_cast<int>(10.0 * y / height);
            r = light + grain;
            g = light + grain - 3;
            b = light + grain - 8;
        }
        rgb[3 * x] = static_cast<std::uint8_t>(r);
        rgb[3 * x + 1] = static_cast<std::uint8_t>(g);
        rgb[3 * x + 2] = static_cast<std::uint8_t>(b);
    }
}

// Low byte first, as BMP wants, whatever the byte order of the machine.
void Put16(std::FILE* f, std::uint32_t v) {
    std::fputc(v & 0xFF, f);
    std::fputc((v >> 8) & 0xFF, f);
}

void Put32(std::FILE* f, std::uint32_t v) {
    Put16(f, v & 0xFFFF);
    Put16(f, v >> 16);
}

// A 24-bit BMP with top-down rows, written as generated.
class BmpWriter {
  public:
    // stride_ rounds the row up to a multiple of four bytes: width 5 gives 15 bytes, then 18 / 4 *
    // 4 = 16. bgr_ is sized from stride_, so stride_ has to stay declared before it.
    BmpWriter(const std::string& path, std::int32_t width, std::int32_t height)
        : file_(std::fopen(path.c_str(), "wb")),
          stride_((static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4),
          bgr_(stride_, 0) {
        if (!file_) throw std::runtime_error("cannot write " + path);
        std::fputc('B', file_);
        std::fputc('M', file_);
        Put32(file_, static_cast<std::uint32_t>(54 + std::uint64_t{stride_} * height));
        Put32(file_, 0);
        Put32(file_, 54);
        Put32(file_, 40);
        Put32(file_, static_cast<std::uint32_t>(width));
        // A negative height marks the rows as top-down, so they can be written in the order they
        // are rendered.
        Put32(file_, static_cast<std::uint32_t>(-height));
        Put16(file_, 1);
        Put16(file_, 24);
        for (int i = 0; i < 6; ++i) Put32(file_, 0);
    }
    ~BmpWriter() { std::fclose(file_); }
    BmpWriter(const BmpWriter&) = delete;
    BmpWriter& operator=(const BmpWriter&) = delete;
    void Write(const std::vector<std::uint8_t>& rgb) {
        // Only the pixel bytes are overwritten; the padding at the end keeps its zeros from the
        // constructor.
        for (std::size_t x = 0; 3 * x < rgb.size(); ++x) {
            bgr_[3 * x] = rgb[3 * x + 2];
            bgr_[3 * x + 1] = rgb[3 * x + 1];
            bgr_[3 * x + 2] = rgb[3 * x];
        }
        std::fwrite(bgr_.data(), 1, stride_, file_);
    }

  private:
    std::FILE* file_;
    std::uint32_t stride_;
    std::vector<std::uint8_t> bgr_;
};

class JpegWriter {
  public:
    JpegWriter(const std::string& path, std::int32_t width, std::int32_t height, bool gray,
               bool restarts = false)
        : file_(std::fopen(path.c_str(), "wb")), gray_(gray) {
        if (!file_) throw std::runtime_error("cannot write " + path);
        cinfo_.err = jpeg_std_error(&jerr_);
        jpeg_create_compress(&cinfo_);
        jpeg_stdio_dest(&cinfo_, file_);
        cinfo_.image_width = static_cast<JDIMENSION>(width);
        cinfo_.image_height = static_cast<JDIMENSION>(height);
        cinfo_.input_components = gray ? 1 : 3;
        cinfo_.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
        // The defaults depend on the input colour space, so that is set first; they also reset
        // quality and restarts, so those come after.
        jpeg_set_defaults(&cinfo_);
        jpeg_set_quality(&cinfo_, 90, TRUE);
        if (restarts) cinfo_.restart_in_rows = 1;
        jpeg_start_compress(&cinfo_, TRUE);
        row_.resize(static_cast<std::size_t>(width) * (gray ? 1 : 3));
    }
    // Finishing flushes the remaining data and the end marker, so it comes before fclose. libjpeg
    // treats it as an error if fewer than image_height rows were written.
    ~JpegWriter() {
        jpeg_finish_compress(&cinfo_);
        jpeg_destroy_compress(&cinfo_);
        std::fclose(file_);
    }
    void Write(const std::vector<std::uint8_t>& rgb) {
        if (gray_) {
            // The weights add up to 1000, so white stays 255. For (100, 88, 82) the sum is 90904,
            // which gives 90.
            for (std::size_t i = 0; i < row_.size(); ++i)
                row_[i] = static_cast<std::uint8_t>(
                    (299 * rgb[3 * i] + 587 * rgb[3 * i + 1] + 114 * rgb[3 * i + 2]) / 1000);
        } else {
            row_ = rgb;
        }
        JSAMPROW rows[] = {row_.data()};
        jpeg_write_scanlines(&cinfo_, rows, 1);
    }

  private:
    std::FILE* file_;
    bool gray_;
    jpeg_compress_struct cinfo_{};
    jpeg_error_mgr jerr_{};
    std::vector<std::uint8_t> row_;
};

// RGB rows into a PNG through libspng's progressive encoder.
class PngWriter {
  public:
    PngWriter(const std::string& path, std::int32_t width, std::int32_t height)
        : file_(std::fopen(path.c_str(), "wb")), context_(spng_ctx_new(SPNG_CTX_ENCODER)) {
        if (!file_ || !context_) throw std::runtime_error("cannot write " + path);
        spng_ihdr ihdr{};
        ihdr.width = static_cast<std::uint32_t>(width);
        ihdr.height = static_cast<std::uint32_t>(height);
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        // With a null buffer and the progressive flag, the encode call only prepares the encoder;
        // the pixels come later through Write. The finalize flag makes libspng end the PNG after
        // the last row.
        if (spng_set_png_file(context_, file_) != 0 || spng_set_ihdr(context_, &ihdr) != 0 ||
            spng_encode_image(context_, nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0) {
            throw std::runtime_error("cannot encode " + path);
        }
    }
    ~PngWriter() {
        spng_ctx_free(context_);
        std::fclose(file_);
    }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void Write(std::vector<std::uint8_t>& rgb) {
        const int status = spng_encode_row(context_, rgb.data(), rgb.size());
        // The last row answers SPNG_EOI, which means the picture is complete.
        if (status != 0 && status != SPNG_EOI) throw std::runtime_error("PNG encoding failed");
    }

  private:
    std::FILE* file_;
    spng_ctx* context_;
};

}  // namespace

PictureFiles MakePictures(const std::string& folder, std::int32_t width, std::int32_t height) {
    const std::string base =
        folder + "/body-" + std::to_string(width) + "x" + std::to_string(height);
    // Filled by position, so the order must follow the fields of PictureFiles. format_bench.cpp
    // cuts four characters off bmp24 to get the base name, which relies on the ".bmp" ending.
    PictureFiles files{base + ".jpg", base + "-restarts.jpg", base + "-gray.jpg",
                       base + ".bmp", base + ".png",          width,
                       height};
    // One missing file means all five are rendered again. Only the names are checked, and they
    // carry just the size, so after a change to RenderRow the old files stay in use until they are
    // deleted.
    if (std::filesystem::exists(files.colourJpeg) &&
        std::filesystem::exists(files.colourJpegRestarts) &&
        std::filesystem::exists(files.grayJpeg) && std::filesystem::exists(files.bmp24) &&
        std::filesystem::exists(files.png24))
        return files;
    std::filesystem::create_directories(folder);

    BmpWriter bmp(files.bmp24, width, height);
    JpegWriter colour(files.colourJpeg, width, height, false);
    JpegWriter colourRestarts(files.colourJpegRestarts, width, height, false, true);
    JpegWriter gray(files.grayJpeg, width, height, true);
    PngWriter png(files.png24, width, height);
    // The fixed seed gives the same picture in each run. MakeBmp starts from it too, so its BMP
    // matches bmp24 at the same size.
    XorShift noise{0x9E3779B97F4A7C15ull};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        RenderRow(width, height, y, noise, rgb);
        colour.Write(rgb);
        colourRestarts.Write(rgb);
        gray.Write(rgb);
        bmp.Write(rgb);
        png.Write(rgb);
    }
    return files;
}

void MakeBmp(const std::string& path, std::int32_t width, std::int32_t height) {
    BmpWriter bmp(path, width, height);
    XorShift noise{0x9E3779B97F4A7C15ull};
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3);
    for (std::int32_t y = 0; y < height; ++y) {
        RenderRow(width, height, y, noise, rgb);
        bmp.Write(rgb);
    }
}

double PeakResidentBytes() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    double kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        // The figure is in units of 1024 bytes: 20480 kB returns 20971520. Without the file or
        // this line the result is 0.
        if (std::sscanf(line, "VmHWM: %lf kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib * 1024;
}

}  // namespace wirolit::bench
