// The TIFF, HEIF and WebP readers against a plain decoding loop of their own library on the same
// file.
//
//   wirolit_format_bench [--size=WIDTHxHEIGHT] [--pictures=FOLDER] [--repetitions=N]
//
// The picture is the benchmark's photo-like body (6000 x 4000 by default), written once as an
// LZW-compressed RGB TIFF in strips, as a HEIC of quality 90 and as a lossy WebP of quality 90.
// Each plain loop decodes the whole picture into memory of its own, as the reader does into its
// bitmap. Each repetition times the reader and the plain loop one after the other, so that both
// meet the same load on the machine (paired_timing.h); prints one line "format <case> <reader ms>
// <plain loop> <plain ms> <median ratio of the pairs> <plain lowest ms> <plain highest ms>" a
// case, "whole" in place of "format" for the window's whole measurement of the file.
#include <libheif/heif.h>
#include <spng.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_flags.h"
#include "bench_pictures.h"
#include "detection/segmentation.h"
#include "imaging/display_fitting.h"
#include "imaging/heif_reader.h"
#include "imaging/picture_loading.h"
#include "imaging/tiff_reader.h"
#include "inertia/moment.h"
#include "paired_timing.h"

namespace wirolit::bench {
namespace {

// Rows of R, G, B bytes of the benchmark picture, from its BMP.
std::vector<std::uint8_t> RgbRows(const Bitmap& picture) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(picture.Width()) * picture.Height() * 3);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* row = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            rgb.push_back(row[3 * x + 2]);
            rgb.push_back(row[3 * x + 1]);
            rgb.push_back(row[3 * x]);
        }
    }
    return rgb;
}

void WriteTiff(const std::string& path, const Bitmap& picture) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("cannot write " + path);
    const auto width = static_cast<std::uint32_t>(picture.Width());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.Height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const std::vector<std::uint8_t> rgb = RgbRows(picture);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgb.data()) + std::size_t{width} * 3 * y,
                          static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

void WriteHeic(const std::string& path, const Bitmap& picture) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_image* image = nullptr;
    heif_image_create(picture.Width(), picture.Height(), heif_colorspace_RGB,
                      heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, picture.Width(), picture.Height(), 8);
    int stride = 0;
    std::uint8_t* samples = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const std::vector<std::uint8_t> rgb = RgbRows(picture);
    const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        std::copy_n(rgb.data() + rowBytes * y, rowBytes, samples + std::size_t(stride) * y);
    const heif_error encoded = heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    const heif_error written = heif_context_write_to_file(context, path.c_str());
    const bool ok = encoded.code == heif_error_Ok && written.code == heif_error_Ok;
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

void WriteWebp(const std::string& path, const Bitmap& picture) {
    const std::vector<std::uint8_t> rgb = RgbRows(picture);
    std::uint8_t* encoded = nullptr;
    const std::size_t size = WebPEncodeRGB(rgb.data(), picture.Width(), picture.Height(),
                                           picture.Width() * 3, 90, &encoded);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = size > 0 && file && std::fwrite(encoded, 1, size, file) == size;
    if (file) std::fclose(file);
    WebPFree(encoded);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

// libtiff's own loop: every row decoded into one buffer of the whole picture, which is then
// released, as libheif's decode below gives its whole picture.
void PlainTiffDecode(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) throw std::runtime_error("cannot read " + path);
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    const auto rowBytes = static_cast<std::size_t>(TIFFScanlineSize(tiff));
    const std::unique_ptr<std::uint8_t[]> picture(new std::uint8_t[rowBytes * height]);
    for (std::uint32_t y = 0; y < height; ++y)
        TIFFReadScanline(tiff, picture.get() + rowBytes * y, y, 0);
    TIFFClose(tiff);
}

// libheif's own loop: the primary image decoded to interleaved RGB.
void PlainHeifDecode(const std::string& path) {
    heif_context* context = heif_context_alloc();
    heif_context_read_from_file(context, path.c_str(), nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    const heif_error decoded = heif_decode_image(handle, &image, heif_colorspace_RGB,
                                                 heif_chroma_interleaved_RGB, nullptr);
    if (decoded.code != heif_error_Ok) throw std::runtime_error("cannot decode " + path);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

// libwebp's own loop: the file read into memory and decoded to RGB in one buffer.
void PlainWebpDecode(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot read " + path);
    std::vector<std::uint8_t> data(std::filesystem::file_size(path));
    const bool read = std::fread(data.data(), 1, data.size(), file) == data.size();
    std::fclose(file);
    int width = 0, height = 0;
    std::uint8_t* rgb = read ? WebPDecodeRGB(data.data(), data.size(), &width, &height) : nullptr;
    if (!rgb) throw std::runtime_error("cannot decode " + path);
    WebPFree(rgb);
}

// libspng's own loop: the whole picture decoded to RGB in one buffer.
void PlainPngDecode(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    spng_ctx* context = spng_ctx_new(0);
    std::size_t size = 0;
    bool ok = file && context && spng_set_png_file(context, file) == 0 &&
              spng_decoded_image_size(context, SPNG_FMT_RGB8, &size) == 0;
    if (ok) {
        const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size]);
        ok = spng_decode_image(context, rows.get(), size, SPNG_FMT_RGB8, 0) == 0;
    }
    spng_ctx_free(context);
    if (file) std::fclose(file);
    if (!ok) throw std::runtime_error("cannot decode " + path);
}

// The window's steps on a picture file: load, detect at the benchmark's threshold, and the moment
// about a perpendicular axis at the centre of the view.
void WholeMeasurement(const std::string& path) {
    const Bitmap source = LoadPicture(path);
    Bitmap mask = BlankMask(source.Width(), source.Height());
    std::int32_t count = 0, first = 0, last = 0;
    NoProgress bar;
    DetectObject(source, mask, kThreshold, count, first, last, bar);
    const double scale = static_cast<double>(DisplayHeight) / source.Height();
    AxisPlacement axis;
    axis.kind = akPerpendicular;
    axis.x = static_cast<std::int32_t>(source.Width() * scale / 2);
    axis.y = DisplayHeight / 2;
    volatile double moment = ComputeMoment(&mask, count, first, last, 1.0, 1.0, axis, scale, bar);
    (void)moment;
}

void Compare(const char* tag, const char* name, const char* plainName, int repetitions,
             const std::function<void()>& reader, const std::function<void()>& plain) {
    PrintPairs(tag, name, plainName, TimePairs(repetitions, reader, plain));
}

}  // namespace
}  // namespace wirolit::bench

int main(int argc, char** argv) {
    using namespace wirolit::bench;
    int width = 6000, height = 4000, repetitions = 5;
    if (auto size = TakeFlag(argc, argv, "--size=")) {
        if (std::sscanf(size->c_str(), "%dx%d", &width, &height) != 2 || width < 8 || height < 8) {
            std::fprintf(stderr, "--size takes WIDTHxHEIGHT\n");
            return 2;
        }
    }
    if (auto count = TakeFlag(argc, argv, "--repetitions=")) repetitions = std::stoi(*count);
    const std::string folder =
        TakeFlag(argc, argv, "--pictures=").value_or("/tmp/wirolit-bench-pictures");
    try {
        const PictureFiles files = MakePictures(folder, width, height);
        const std::string base = files.bmp24.substr(0, files.bmp24.size() - 4);
        const std::string tiff = base + "-lzw.tif";
        const std::string heic = base + ".heic";
        const std::string webp = base + ".webp";
        heif_init(nullptr);
        if (!std::filesystem::exists(tiff) || !std::filesystem::exists(heic) ||
            !std::filesystem::exists(webp)) {
            const wirolit::Bitmap picture = wirolit::LoadBmpFile(files.bmp24);
            WriteTiff(tiff, picture);
            WriteHeic(heic, picture);
            WriteWebp(webp, picture);
        }
        Compare(
            "format", "LoadTiffLzw", "TIFFReadScanline", repetitions,
            [&] { (void)wirolit::LoadPicture(tiff); }, [&] { PlainTiffDecode(tiff); });
        Compare(
            "format", "LoadHeic", "heif_decode_image", repetitions,
            [&] { (void)wirolit::LoadPicture(heic); }, [&] { PlainHeifDecode(heic); });
        Compare(
            "format", "LoadWebp", "WebPDecodeRGB", repetitions,
            [&] { (void)wirolit::LoadPicture(webp); }, [&] { PlainWebpDecode(webp); });
        const std::string& png = files.png24;
        Compare(
            "whole", "PNG", "spng_decode_image", repetitions, [&] { WholeMeasurement(png); },
            [&] { PlainPngDecode(png); });
        Compare(
            "whole", "TIFF", "TIFFReadScanline", repetitions, [&] { WholeMeasurement(tiff); },
            [&] { PlainTiffDecode(tiff); });
        Compare(
            "whole", "HEIC", "heif_decode_image", repetitions, [&] { WholeMeasurement(heic); },
            [&] { PlainHeifDecode(heic); });
        Compare(
            "whole", "WebP", "WebPDecodeRGB", repetitions, [&] { WholeMeasurement(webp); },
            [&] { PlainWebpDecode(webp); });
        heif_deinit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
