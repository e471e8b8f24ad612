// Files for the JPEG and loading tests: a scratch folder, PNM pictures for the command-line
// encoder and decoder, and pictures written with libjpeg's compressor where the encoder
// program cannot make them.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace wirolit::testing {

using Bytes = std::vector<std::uint8_t>;

// The offset of the first marker segment with `code` among those before the first scan's data
// (0xDA finds that scan's header).
inline std::size_t MarkerOffset(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        if (jpeg[at + 1] == code) return at;
        if (jpeg[at + 1] == 0xDA) break;
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    throw std::runtime_error("marker not found");
}

// The file with its frame header copied in again before the end-of-image marker: a second frame
// after the data, which only the end of the decoding meets.
inline Bytes WithSecondFrame(const Bytes& jpeg) {
    const std::size_t frame = MarkerOffset(jpeg, 0xC0);
    const std::size_t length = (std::size_t{jpeg[frame + 2]} << 8 | jpeg[frame + 3]) + 2;
    Bytes bytes(jpeg.begin(), jpeg.end() - 2);
    bytes.insert(bytes.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(frame),
                 jpeg.begin() + static_cast<std::ptrdiff_t>(frame + length));
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// A fresh folder, removed with everything in it when the object goes.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "wirolit-jpeg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// The exit status of a shell command.
inline int Run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A binary PPM (3 samples a pixel) or PGM (1 sample) with 8-bit samples, rows top-down.
struct Pnm {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes samples;

    const std::uint8_t* At(int x, int y) const {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * channels;
    }
};

inline Pnm ReadPnm(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    std::istringstream header(std::string(bytes.begin(), bytes.end()));
    std::string magic;
    int maxValue = 0;
    Pnm pnm;
    header >> magic >> pnm.width >> pnm.height >> maxValue;
    if ((magic != "P5" && magic != "P6") || maxValue != 255) {
        throw std::runtime_error("unexpected PNM header in " + path);
    }
    pnm.channels = magic == "P6" ? 3 : 1;
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    const std::size_t size = static_cast<std::size_t>(pnm.width) * pnm.height * pnm.channels;
    if (bytes.size() < start + size) throw std::runtime_error("short PNM " + path);
    pnm.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return pnm;
}

inline void WritePnm(const std::string& path, const Pnm& pnm) {
    const std::string header = std::string(pnm.channels == 3 ? "P6" : "P5") + "\n" +
                               std::to_string(pnm.width) + " " + std::to_string(pnm.height) +
                               "\n255\n";
    Bytes bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), pnm.samples.begin(), pnm.samples.end());
    WriteBytes(path, bytes);
}

// A colour picture with smooth gradients, hard edges and fine texture, so that every stage of
// the decoder (inverse DCT, upsampling, colour conversion) shows in its pixels.
inline Pnm TexturedPicture(int width, int height) {
    Pnm pnm{width, height, 3, {}};
    pnm.samples.reserve(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const bool edge = (x / 7 + y / 5) % 2 == 0;
            pnm.samples.push_back(static_cast<std::uint8_t>(x * 255 / width));
            pnm.samples.push_back(static_cast<std::uint8_t>(edge ? 230 : 20));
            pnm.samples.push_back(
                static_cast<std::uint8_t>((y * 255 / height + (noise >> 27)) & 0xFF));
        }
    }
    return pnm;
}

// Writes `picture` as a PPM and encodes it with cjpeg and `options`; returns the JPEG's path.
inline std::string EncodeWithCjpeg(const ScratchFolder& folder, const std::string& name,
                                   const Pnm& picture, const std::string& options) {
    const std::string ppm = folder.File(name + ".ppm");
    const std::string jpeg = folder.File(name + ".jpg");
    WritePnm(ppm, picture);
    if (Run("cjpeg " + options + " -outfile '" + jpeg + "' '" + ppm + "'") != 0) {
        throw std::runtime_error("cjpeg " + options + " failed");
    }
    return jpeg;
}

// Samples of a JPEG written with libjpeg's compressor, for component layouts that cjpeg does
// not make. `sample(x, y, c)` gives component c of pixel (x, y).
struct CompressorInput {
    int width = 0;
    int height = 0;
    int components = 0;
    J_COLOR_SPACE inColourSpace = JCS_UNKNOWN;
    J_COLOR_SPACE fileColourSpace = JCS_UNKNOWN;
    bool adobeMarker = true;
    int quality = 100;
    std::function<std::uint8_t(int, int, int)> sample;
    // The JFIF density: unit 0 (aspect ratio only), 1 (dots per inch) or 2 (dots per cm).
    int densityUnit = 0;
    int xDensity = 1;
    int yDensity = 1;
};

inline void WriteWithCompressor(const std::string& path, const CompressorInput& input) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(input.width);
    cinfo.image_height = static_cast<JDIMENSION>(input.height);
    cinfo.input_components = input.components;
    cinfo.in_color_space = input.inColourSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, input.fileColourSpace);
    cinfo.write_Adobe_marker = input.adobeMarker ? TRUE : FALSE;
    cinfo.density_unit = static_cast<UINT8>(input.densityUnit);
    cinfo.X_density = static_cast<UINT16>(input.xDensity);
    cinfo.Y_density = static_cast<UINT16>(input.yDensity);
    // Full resolution in every component keeps flat areas flat up to their edges.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_set_quality(&cinfo, input.quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(input.width) * input.components);
    for (int y = 0; y < input.height; ++y) {
        for (int x = 0; x < input.width; ++x) {
            for (int c = 0; c < input.components; ++c) {
                row[static_cast<std::size_t>(x) * input.components + c] = input.sample(x, y, c);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// The stream of a file for a reader, closed when it goes.
struct StreamCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

inline Stream OpenStream(const std::string& path) {
    Stream file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot open " + path);
    return file;
}

}  // namespace wirolit::testing
