// PNG files written in code for the reader's tests and the fuzz seeds: every colour type and
// depth, transparency, palettes, pHYs, Adam7 interlacing and chunks of any content, so that each
// fixture holds exactly the structure a test is about.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace wirolit::testing {

struct PngChunk {
    std::string type;  // four letters
    std::vector<std::uint8_t> data;
};

struct PngRecipe {
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint8_t depth = 8;
    std::uint8_t colourType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray and alpha, 6 RGB and alpha
    bool interlaced = false;
    // The rows as the file holds them before filtering: packed samples, 16-bit ones big-endian,
    // (width x channels x depth + 7) / 8 bytes a row.
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> palette;  // red, green, blue of each entry
    std::vector<std::uint8_t> transparency;
    std::optional<std::array<std::uint32_t, 2>> pixelsPerUnit;
    std::uint8_t unit = 1;
    std::vector<PngChunk> beforeImage;  // after the header chunks, before IDAT
    // The compressed image data is split into IDAT chunks of at most this many bytes.
    std::size_t idatBytes = 1 << 20;
};

inline int PngChannels(std::uint8_t colourType) {
    switch (colourType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

inline std::size_t PngRowBytes(const PngRecipe& r, std::uint32_t width) {
    return (std::size_t{width} * PngChannels(r.colourType) * r.depth + 7) / 8;
}

inline void PutBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A chunk with its length and checksum.
inline std::vector<std::uint8_t> EncodePngChunk(const PngChunk& chunk) {
    std::vector<std::uint8_t> out;
    PutBigEndian32(out, static_cast<std::uint32_t>(chunk.data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    const uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBigEndian32(out, static_cast<std::uint32_t>(crc));
    return out;
}

inline std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& raw, int level = 9) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// `prefix` followed by `zeros` zero bytes, compressed without holding them all.
inline std::vector<std::uint8_t> DeflateWithZeros(const std::vector<std::uint8_t>& prefix,
                                                  std::size_t zeros) {
    z_stream stream{};
    if (deflateInit(&stream, 1) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(1 << 16);
    const std::vector<std::uint8_t> block(1 << 20, 0);
    const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(), stream.next_out);
        } while (stream.avail_out == 0);
    };
    feed(prefix.data(), prefix.size(), Z_NO_FLUSH);
    for (std::size_t left = zeros; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        feed(block.data(), n, Z_NO_FLUSH);
        left -= n;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// The filtered rows (filter type 0) of the image, pass by pass when interlaced.
inline std::vector<std::uint8_t> PngScanlines(const PngRecipe& r) {
    const std::size_t rowBytes = PngRowBytes(r, r.width);
    if (r.samples.size() != rowBytes * r.height) throw std::runtime_error("wrong sample count");
    std::vector<std::uint8_t> out;
    if (!r.interlaced) {
        for (std::uint32_t y = 0; y < r.height; ++y) {
            out.push_back(0);
            out.insert(out.end(), r.samples.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                       r.samples.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
        }
        return out;
    }
    const std::size_t bits = static_cast<std::size_t>(PngChannels(r.colourType)) * r.depth;
    const auto bitAt = [&](std::uint32_t x, std::uint32_t y, std::size_t i) {
        const std::size_t at = x * bits + i;
        return (r.samples[y * rowBytes + at / 8] >> (7 - at % 8)) & 1;
    };
    static constexpr std::uint32_t kStart[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0},
                                                   {0, 2}, {1, 0}, {0, 1}};
    static constexpr std::uint32_t kStep[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4},
                                                  {2, 4}, {2, 2}, {1, 2}};
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint32_t x0 = kStart[pass][0], y0 = kStart[pass][1];
        const std::uint32_t dx = kStep[pass][0], dy = kStep[pass][1];
        if (x0 >= r.width || y0 >= r.height) continue;
        const std::uint32_t passWidth = (r.width - x0 + dx - 1) / dx;
        for (std::uint32_t y = y0; y < r.height; y += dy) {
            out.push_back(0);
            std::vector<std::uint8_t> row(PngRowBytes(r, passWidth), 0);
            for (std::uint32_t i = 0; i < passWidth; ++i) {
                for (std::size_t b = 0; b < bits; ++b) {
                    const std::size_t at = i * bits + b;
                    if (bitAt(x0 + i * dx, y, b))
                        row[at / 8] |= static_cast<std::uint8_t>(0x80 >> (at % 8));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    return out;
}

inline std::vector<std::uint8_t> PngSignature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

inline std::vector<std::uint8_t> PngHeaderData(std::uint32_t width, std::uint32_t height,
                                               std::uint8_t depth, std::uint8_t colourType,
                                               bool interlaced) {
    std::vector<std::uint8_t> data;
    PutBigEndian32(data, width);
    PutBigEndian32(data, height);
    data.insert(data.end(), {depth, colourType, 0, 0, static_cast<std::uint8_t>(interlaced)});
    return data;
}

// The chunks of the file in order, each as it will be written.
inline std::vector<PngChunk> PngChunks(const PngRecipe& r) {
    std::vector<PngChunk> chunks;
    chunks.push_back(
        {"IHDR", PngHeaderData(r.width, r.height, r.depth, r.colourType, r.interlaced)});
    if (!r.palette.empty()) chunks.push_back({"PLTE", r.palette});
    if (!r.transparency.empty()) chunks.push_back({"tRNS", r.transparency});
    if (r.pixelsPerUnit) {
        std::vector<std::uint8_t> data;
        PutBigEndian32(data, (*r.pixelsPerUnit)[0]);
        PutBigEndian32(data, (*r.pixelsPerUnit)[1]);
        data.push_back(r.unit);
        chunks.push_back({"pHYs", data});
    }
    chunks.insert(chunks.end(), r.beforeImage.begin(), r.beforeImage.end());
    const std::vector<std::uint8_t> image = Deflate(PngScanlines(r));
    for (std::size_t at = 0; at < image.size(); at += r.idatBytes) {
        const std::size_t end = std::min(image.size(), at + r.idatBytes);
        chunks.push_back(
            {"IDAT", std::vector<std::uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                               image.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    chunks.push_back({"IEND", {}});
    return chunks;
}

inline std::vector<std::uint8_t> EncodePng(const std::vector<PngChunk>& chunks) {
    std::vector<std::uint8_t> out = PngSignature();
    for (const PngChunk& chunk : chunks) {
        const std::vector<std::uint8_t> bytes = EncodePngChunk(chunk);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

inline std::vector<std::uint8_t> EncodePng(const PngRecipe& r) {
    return EncodePng(PngChunks(r));
}

// Where each chunk of an encoded file starts, and the file's end.
inline std::vector<std::size_t> PngChunkOffsets(const std::vector<std::uint8_t>& png) {
    std::vector<std::size_t> offsets;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        offsets.push_back(at);
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        at += 12 + length;
    }
    offsets.push_back(png.size());
    return offsets;
}

// Samples of a varied pattern for a recipe's size, colour type and depth.
inline std::vector<std::uint8_t> PngPatternSamples(const PngRecipe& r) {
    std::vector<std::uint8_t> samples(PngRowBytes(r, r.width) * r.height);
    std::uint32_t noise = 2463534242u;
    for (std::uint8_t& byte : samples) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        byte = static_cast<std::uint8_t>(noise >> 11);
    }
    return samples;
}

}  // namespace wirolit::testing
