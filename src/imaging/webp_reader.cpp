#include "imaging/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "imaging/exif_orientation.h"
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

// Decodes a picture of width x height pixels from `data` into the bitmap's rows from column
// `left` and row `top` on, composed over white where it has transparency.
void DecodeInto(const std::uint8_t* data, std::size_t size, Bitmap& picture, int left, int top,
                int width, int height) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) throw EInvalidGraphic("WebP file is not valid");
    if (const VP8StatusCode status = WebPGetFeatures(data, size, &config.input);
        status != VP8_STATUS_OK) {
        Fail(status);
    }
    if (config.input.width != width || config.input.height != height)
        throw EInvalidGraphic("WebP image data is damaged");
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t rows = static_cast<std::size_t>(height);
    WebPDecBuffer& output = config.output;
    output.is_external_memory = 1;
    // An opaque picture decodes straight into the bitmap's rows, which are blue, green, red.
    std::vector<std::uint8_t> bgra;
    if (config.input.has_alpha) {
        bgra.resize(columns * rows * 4);
        output.colorspace = MODE_BGRA;
        output.u.RGBA.rgba = bgra.data();
        output.u.RGBA.stride = static_cast<int>(columns * 4);
        output.u.RGBA.size = bgra.size();
    } else {
        output.colorspace = MODE_BGR;
        output.u.RGBA.rgba = picture.Row(top) + 3 * static_cast<std::size_t>(left);
        output.u.RGBA.stride = static_cast<int>(picture.Stride());
        output.u.RGBA.size = picture.Stride() * (rows - 1) + columns * 3;
    }
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&output);
    if (status != VP8_STATUS_OK) Fail(status);
    if (!config.input.has_alpha) return;
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* in = bgra.data() + columns * 4 * y;
        std::uint8_t* out =
            picture.Row(top + static_cast<std::int32_t>(y)) + 3 * static_cast<std::size_t>(left);
        for (std::size_t x = 0; x < columns; ++x, in += 4, out += 3) {
            out[0] = OverWhite(in[0], in[3]);
            out[1] = OverWhite(in[1], in[3]);
            out[2] = OverWhite(in[2], in[3]);
        }
    }
}

struct DemuxerDeleter {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};

struct FrameIterator {
    FrameIterator() = default;
    ~FrameIterator() { WebPDemuxReleaseIterator(&frame); }
    FrameIterator(const FrameIterator&) = delete;
    FrameIterator& operator=(const FrameIterator&) = delete;

    WebPIterator frame{};
};

// The first frame of an animation as it shows on the canvas, which starts out transparent: the
// frame's own pixels where it lies, composed over white, and white around it. Only the frame is
// decoded, into the picture itself.
void DecodeFirstFrame(const std::vector<std::uint8_t>& bytes, Bitmap& picture) {
    const WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer || state == WEBP_DEMUX_PARSE_ERROR)
        throw EInvalidGraphic("WebP animation is not valid");
    if (state != WEBP_DEMUX_DONE) throw EReadError();
    FrameIterator first;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &first.frame))
        throw EInvalidGraphic("WebP animation is not valid");
    const WebPIterator& frame = first.frame;
    std::memset(picture.Bits(), 0xFF,
                picture.Stride() * static_cast<std::size_t>(picture.Height()));
    DecodeInto(frame.fragment.bytes, frame.fragment.size, picture, frame.x_offset, frame.y_offset,
               frame.width, frame.height);
}

struct ChunkIterator {
    ChunkIterator() = default;
    ~ChunkIterator() { WebPDemuxReleaseChunkIterator(&chunk); }
    ChunkIterator(const ChunkIterator&) = delete;
    ChunkIterator& operator=(const ChunkIterator&) = delete;

    WebPChunkIterator chunk{};
};

// The orientation of the file's EXIF chunk; a file that the demuxer does not take whole records
// none.
Orientation FileOrientation(const std::vector<std::uint8_t>& bytes) {
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPDemuxer, DemuxerDeleter> demuxer(WebPDemux(&data));
    if (!demuxer) return Orientation::TopLeft;
    ChunkIterator exif;
    if (!WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &exif.chunk)) return Orientation::TopLeft;
    return OrientationOfExif(std::span(exif.chunk.chunk.bytes, exif.chunk.chunk.size));
}

}  // namespace

Bitmap ReadWebp(std::FILE* file) {
    try {
        const std::vector<std::uint8_t> bytes = ReadRiff(file);
        WebPBitstreamFeatures features;
        const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
        if (status != VP8_STATUS_OK) Fail(status);
        // The canvas of an extended file may claim 2^24 pixels a side.
        if (std::int64_t{features.width} * features.height > kMaxBitmapPixels) throw EOutOfMemory();
        Bitmap picture(features.width, features.height, PixelFormat::Rgb24);
        if (features.has_animation) {
            DecodeFirstFrame(bytes, picture);
        } else {
            DecodeInto(bytes.data(), bytes.size(), picture, 0, 0, features.width, features.height);
        }
        picture.SetFileOrientation(FileOrientation(bytes));
        return picture;
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
}

}  // namespace wirolit
