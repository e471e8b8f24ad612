#include "imaging/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/over_white.h"
#include "platform/errors.h"

namespace wirolit {

namespace {

constexpr std::size_t kRiffHeaderBytes = 12;

// The whole RIFF file, as far as its header says it goes: read in blocks, so that a header that
// claims gigabytes costs only the bytes that are really there.
std::vector<std::uint8_t> ReadRiff(std::FILE* file) {
    std::vector<std::uint8_t> bytes(kRiffHeaderBytes);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    if (std::ferror(file) || got < bytes.size()) throw EReadError();
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WEBP", 4) != 0)
        throw EInvalidGraphic("WebP signature is not valid");
    const std::uint64_t size = 8 + (std::uint64_t{bytes[4]} | std::uint64_t{bytes[5]} << 8 |
                                    std::uint64_t{bytes[6]} << 16 | std::uint64_t{bytes[7]} << 24);
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    while (bytes.size() < size) {
        const std::size_t at = bytes.size();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at));
        bytes.resize(at + wanted);
        const std::size_t read = std::fread(bytes.data() + at, 1, wanted, file);
        bytes.resize(at + read);
        if (std::ferror(file)) throw EReadError();
        if (read < wanted) break;
    }
    return bytes;
}

[[noreturn]] void Fail(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OUT_OF_MEMORY:
            throw EOutOfMemory();
        case VP8_STATUS_NOT_ENOUGH_DATA:
        case VP8_STATUS_SUSPENDED:
            throw EReadError();
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            throw EInvalidGraphic("WebP file uses a feature that is not supported");
        case VP8_STATUS_BITSTREAM_ERROR:
            throw EInvalidGraphic("WebP image data is damaged");
        default:
            throw EInvalidGraphic("WebP file is not valid");
    }
}

// Blue, green, red and opacity rows composed over white into the picture's rows.
void ComposeOverWhite(const std::uint8_t* bgra, std::size_t inStride, Bitmap& picture) {
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        const std::uint8_t* in = bgra + inStride * static_cast<std::size_t>(y);
        std::uint8_t* out = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width(); ++x, in += 4, out += 3) {
            out[0] = OverWhite(in[0], in[3]);
            out[1] = OverWhite(in[1], in[3]);
            out[2] = OverWhite(in[2], in[3]);
        }
    }
}

void DecodeStill(const std::vector<std::uint8_t>& bytes, WebPDecoderConfig& config,
                 Bitmap& picture) {
    const std::size_t width = static_cast<std::size_t>(picture.Width());
    const std::size_t height = static_cast<std::size_t>(picture.Height());
    WebPDecBuffer& output = config.output;
    output.is_external_memory = 1;
    // An opaque picture decodes straight into the bitmap's rows, which are blue, green, red.
    std::vector<std::uint8_t> bgra;
    if (config.input.has_alpha) {
        bgra.resize(width * height * 4);
        output.colorspace = MODE_BGRA;
        output.u.RGBA.rgba = bgra.data();
        output.u.RGBA.stride = static_cast<int>(width * 4);
        output.u.RGBA.size = bgra.size();
    } else {
        output.colorspace = MODE_BGR;
        output.u.RGBA.rgba = picture.Bits();
        output.u.RGBA.stride = static_cast<int>(picture.Stride());
        output.u.RGBA.size = picture.Stride() * height;
    }
    const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&output);
    if (status != VP8_STATUS_OK) Fail(status);
    if (config.input.has_alpha) ComposeOverWhite(bgra.data(), width * 4, picture);
}

struct AnimationDecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The first frame of an animation as the canvas shows it.
void DecodeFirstFrame(const std::vector<std::uint8_t>& bytes, Bitmap& picture) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) throw EInvalidGraphic("WebP file is not valid");
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPAnimDecoder, AnimationDecoderDeleter> decoder(
        WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info{};
    std::uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info) ||
        info.canvas_width != static_cast<std::uint32_t>(picture.Width()) ||
        info.canvas_height != static_cast<std::uint32_t>(picture.Height()) ||
        !WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
        throw EInvalidGraphic("WebP animation is not valid");
    }
    ComposeOverWhite(frame, std::size_t{info.canvas_width} * 4, picture);
}

}  // namespace

Bitmap ReadWebp(std::FILE* file) {
    try {
        const std::vector<std::uint8_t> bytes = ReadRiff(file);
        WebPDecoderConfig config;
        if (!WebPInitDecoderConfig(&config)) throw EInvalidGraphic("WebP file is not valid");
        const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
        if (status != VP8_STATUS_OK) Fail(status);
        const WebPBitstreamFeatures& features = config.input;
        // The canvas of an extended file may claim 2^24 pixels a side.
        if (std::int64_t{features.width} * features.height > kMaxBitmapPixels) throw EOutOfMemory();
        Bitmap picture(features.width, features.height, PixelFormat::Rgb24);
        if (features.has_animation) {
            DecodeFirstFrame(bytes, picture);
        } else {
            DecodeStill(bytes, config, picture);
        }
        return picture;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

}  // namespace wirolit
