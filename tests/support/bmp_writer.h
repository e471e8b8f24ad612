// Builds BMP files byte by byte for tests, including broken ones: every header field can be set
// to any value, and the result can be cut at any point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/bitmap.h"

namespace wirolit::testing {

// Header sizes of the usual kinds. 12 is the core header (16-bit sizes, 3-byte colour table
// entries); every other size is written in the layout of the 40-byte info header, cut or
// extended to the size, with the three colour masks at byte 40 and the alpha mask at byte 52
// when the header is long enough to hold them.
inline constexpr std::uint32_t kCoreHeader = 12;
inline constexpr std::uint32_t kOs2ShortHeader = 16;
inline constexpr std::uint32_t kInfoHeader = 40;
inline constexpr std::uint32_t kV2Header = 52;
inline constexpr std::uint32_t kV3Header = 56;
inline constexpr std::uint32_t kOs2Header = 64;
inline constexpr std::uint32_t kV4Header = 108;
inline constexpr std::uint32_t kV5Header = 124;

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kBiRle4 = 2;
inline constexpr std::uint32_t kBiBitfields = 3;
inline constexpr std::uint32_t kBiAlphaBitfields = 6;

struct BmpRecipe {
    char magic[2] = {'B', 'M'};
    std::uint32_t headerSize = kInfoHeader;
    std::int32_t width = 1;
    std::int32_t height = 1;  // negative for top-down rows
    std::uint16_t planes = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = kBiRgb;
    // The colour table as written; its entry count is written as the colour count unless
    // coloursUsed says otherwise.
    std::vector<ColourValue> palette;
    std::optional<std::uint32_t> coloursUsed;
    // Channel masks (red, green, blue and optionally alpha): inside the header when it has room
    // for them, otherwise written after it.
    std::vector<std::uint32_t> masks;
    // Where the pixels start; by default right after the colour table.
    std::optional<std::uint32_t> pixelOffset;
    // The pixel data exactly as stored in the file (rows padded by the test, RLE codes, ...).
    std::vector<std::uint8_t> pixels;
    // The resolution fields, 72 dpi unless set.
    std::int32_t xPixelsPerMetre = 2835;
    std::int32_t yPixelsPerMetre = 2835;
};

// Where each part of an encoded file begins.
struct BmpLayout {
    std::size_t infoHeader = 14;
    std::size_t masks = 0;
    std::size_t colourTable = 0;
    std::size_t pixels = 0;
    std::size_t end = 0;
};

inline BmpLayout LayoutOf(const BmpRecipe& recipe) {
    BmpLayout layout;
    layout.masks = layout.infoHeader + recipe.headerSize;
    const bool masksInHeader = recipe.headerSize >= kV2Header;
    layout.colourTable = layout.masks + (masksInHeader ? 0 : 4 * recipe.masks.size());
    const std::size_t entry = recipe.headerSize == kCoreHeader ? 3 : 4;
    layout.pixels = layout.colourTable + entry * recipe.palette.size();
    if (recipe.pixelOffset && *recipe.pixelOffset > layout.pixels)
        layout.pixels = *recipe.pixelOffset;
    layout.end = layout.pixels + recipe.pixels.size();
    return layout;
}

namespace detail {
inline void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

inline std::vector<std::uint8_t> EncodeBmp(const BmpRecipe& recipe) {
    // Absurd sizes are patched into an encoded file instead of being laid out.
    if (recipe.headerSize < 4 || recipe.headerSize > 4096)
        throw std::invalid_argument("header size to patch, not to lay out");
    const BmpLayout layout = LayoutOf(recipe);
    std::vector<std::uint8_t> out(layout.end, 0);
    out[0] = static_cast<std::uint8_t>(recipe.magic[0]);
    out[1] = static_cast<std::uint8_t>(recipe.magic[1]);
    detail::Put(out, 2, static_cast<std::uint32_t>(layout.end), 4);
    detail::Put(out, 10, recipe.pixelOffset.value_or(static_cast<std::uint32_t>(layout.pixels)), 4);

    // The header is built at full length and then cut to its size.
    std::vector<std::uint8_t> h(std::max<std::size_t>(recipe.headerSize, kV5Header), 0);
    detail::Put(h, 0, recipe.headerSize, 4);
    const std::uint32_t colours =
        recipe.coloursUsed.value_or(static_cast<std::uint32_t>(recipe.palette.size()));
    if (recipe.headerSize == kCoreHeader) {
        detail::Put(h, 4, static_cast<std::uint32_t>(recipe.width), 2);
        detail::Put(h, 6, static_cast<std::uint32_t>(recipe.height), 2);
        detail::Put(h, 8, recipe.planes, 2);
        detail::Put(h, 10, recipe.bits, 2);
    } else {
        detail::Put(h, 4, static_cast<std::uint32_t>(recipe.width), 4);
        detail::Put(h, 8, static_cast<std::uint32_t>(recipe.height), 4);
        detail::Put(h, 12, recipe.planes, 2);
        detail::Put(h, 14, recipe.bits, 2);
        detail::Put(h, 16, recipe.compression, 4);
        detail::Put(h, 20, static_cast<std::uint32_t>(recipe.pixels.size()), 4);
        detail::Put(h, 24, static_cast<std::uint32_t>(recipe.xPixelsPerMetre), 4);
        detail::Put(h, 28, static_cast<std::uint32_t>(recipe.yPixelsPerMetre), 4);
        detail::Put(h, 32, colours, 4);
        if (recipe.headerSize >= kV2Header) {
            for (std::size_t i = 0; i < recipe.masks.size() && 40 + 4 * i + 4 <= recipe.headerSize;
                 ++i)
                detail::Put(h, 40 + 4 * i, recipe.masks[i], 4);
        }
    }
    std::memcpy(out.data() + layout.infoHeader, h.data(), recipe.headerSize);
    if (recipe.headerSize < kV2Header) {
        for (std::size_t i = 0; i < recipe.masks.size(); ++i)
            detail::Put(out, layout.masks + 4 * i, recipe.masks[i], 4);
    }
    const std::size_t entry = recipe.headerSize == kCoreHeader ? 3 : 4;
    for (std::size_t i = 0; i < recipe.palette.size(); ++i) {
        const ColourValue c = recipe.palette[i];
        std::uint8_t* e = out.data() + layout.colourTable + entry * i;
        e[0] = static_cast<std::uint8_t>(BlueOf(c));
        e[1] = static_cast<std::uint8_t>(GreenOf(c));
        e[2] = static_cast<std::uint8_t>(RedOf(c));
    }
    std::memcpy(out.data() + layout.pixels, recipe.pixels.data(), recipe.pixels.size());
    return out;
}

// Rows of raw pixel bytes, each padded with zeros to a multiple of four bytes, in the order
// given (the file's order: bottom row first unless the picture is top-down).
inline std::vector<std::uint8_t> PaddedRows(const std::vector<std::vector<std::uint8_t>>& rows) {
    std::vector<std::uint8_t> out;
    for (const auto& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A stream that holds `bytes`, positioned at its start. A seekable stream is a temporary file;
// the other kind can only be read forward, like a pipe.
inline FilePtr StreamOf(const std::vector<std::uint8_t>& bytes, bool seekable = true) {
    if (seekable) {
        FilePtr file(std::tmpfile());
        if (!file) throw std::runtime_error("tmpfile failed");
        if (!bytes.empty() &&
            std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
            throw std::runtime_error("tmpfile write failed");
        std::rewind(file.get());
        return file;
    }
    struct Cursor {
        std::vector<std::uint8_t> bytes;
        std::size_t at = 0;
    };
    cookie_io_functions_t io{};
    io.read = [](void* c, char* to, std::size_t n) -> ssize_t {
        auto* cursor = static_cast<Cursor*>(c);
        const std::size_t k = std::min(n, cursor->bytes.size() - cursor->at);
        std::memcpy(to, cursor->bytes.data() + cursor->at, k);
        cursor->at += k;
        return static_cast<ssize_t>(k);
    };
    io.close = [](void* c) -> int {
        delete static_cast<Cursor*>(c);
        return 0;
    };
    auto* cursor = new Cursor{bytes};
    FilePtr file(fopencookie(cursor, "r", io));
    if (!file) {
        delete cursor;
        throw std::runtime_error("fopencookie failed");
    }
    return file;
}

}  // namespace wirolit::testing
