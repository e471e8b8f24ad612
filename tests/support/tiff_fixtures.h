// TIFF files for the reader tests, written with libtiff's own writer, and a look into the first
// directory of a written file for the tests that damage it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

namespace wirolit::testing {

// The file a test wants, in the writer's terms. `sample(x, y, s)` gives sample s of pixel (x, y)
// at the file's depth.
struct TiffRecipe {
    // The default size is a multiple of neither 8 nor 16, so tiles of those sizes overhang the
    // right and bottom edges.
    std::uint32_t width = 37;
    std::uint32_t height = 23;
    std::uint16_t bits = 8;
    std::uint16_t samples = 3;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t predictor = 0;  // 0: none written
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint32_t rowsPerStrip = 0;  // 0: the whole picture in one strip
    std::uint32_t tileWidth = 0;     // 0: strips
    std::uint32_t tileHeight = 0;
    // These are counted within `samples`, not added to it: RGB with one extra sample needs
    // `samples` = 4 and one entry here.
    std::vector<std::uint16_t> extraSamples;
    std::vector<std::uint16_t> colourMap;  // red, then green, then blue entries
    bool bigEndian = false;
    std::optional<float> xResolution;
    std::optional<float> yResolution;
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    // The three factors differ, so neighbours in x, y and s get different values. Pixel (30, 10),
    // sample 2 gives 210 + 130 + 182 = 522, which the mask cuts to 10. Results stay within 0 to
    // 255 even for 16-bit files.
    std::function<std::uint32_t(std::uint32_t, std::uint32_t, int)> sample =
        [](std::uint32_t x, std::uint32_t y, int s) {
            return (x * 7 + y * 13 + static_cast<std::uint32_t>(s) * 91) & 0xFF;
        };
    int pages = 1;
};

namespace detail {

// Packs the samples of rows [y0, y0 + rows) and columns [x0, x0 + columns) for one plane (or all
// samples interleaved when `plane` is -1), each row padded to whole bytes.
inline std::vector<std::uint8_t> PackSamples(const TiffRecipe& r, std::uint32_t x0,
                                             std::uint32_t y0, std::uint32_t columns,
                                             std::uint32_t rows, int plane) {
    const int perPixel = plane < 0 ? r.samples : 1;
    // Rounds up to whole bytes: 37 one-bit samples take (37 + 7) / 8 = 5 bytes.
    const std::size_t rowBytes = (std::size_t{columns} * perPixel * r.bits + 7) / 8;
    std::vector<std::uint8_t> bytes(rowBytes * rows);
    for (std::uint32_t y = 0; y < rows; ++y) {
        std::uint8_t* row = bytes.data() + y * rowBytes;
        std::size_t bit = 0;
        for (std::uint32_t x = 0; x < columns; ++x) {
            for (int s = 0; s < perPixel; ++s, bit += r.bits) {
                const int which = plane < 0 ? s : plane;
                // A tile may reach past the picture; there the samples are 0 and `sample` is not
                // called. With 16-pixel tiles and a width of 37, the third tile covers columns 32
                // to 47 and is padded from 37 on.
                const std::uint32_t inside = x0 + x < r.width && y0 + y < r.height;
                const std::uint32_t v = inside ? r.sample(x0 + x, y0 + y, which) : 0;
                if (r.bits == 16) {
                    const auto word = static_cast<std::uint16_t>(v);
                    // Stored in the host's byte order, since libtiff swaps 16-bit samples itself
                    // when the file's order differs.
                    std::memcpy(row + bit / 8, &word, 2);
                } else {
                    const std::uint32_t mask = (1u << r.bits) - 1;
                    // The first sample takes the high bits: at 4 bits, sample 0 is shifted by 4
                    // and sample 1 by 0. This relies on the buffer starting zeroed and on depths
                    // of 1, 2, 4 or 8, where no sample straddles two bytes.
                    row[bit / 8] |= static_cast<std::uint8_t>((v & mask) << (8 - r.bits - bit % 8));
                }
            }
        }
    }
    return bytes;
}

}  // namespace detail

// Writes `pages` pages with the same content. Tags are set again for each page because
// TIFFWriteDirectory starts a fresh directory, and all of them must be in place before the first
// strip or tile is encoded.
inline void WriteTiff(const std::string& path, const TiffRecipe& r) {
    TIFF* tiff = TIFFOpen(path.c_str(), r.bigEndian ? "wb" : "wl");
    if (!tiff) throw std::runtime_error("cannot write " + path);
    for (int page = 0; page < r.pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, r.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, r.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, r.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, r.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, r.photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, r.compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, r.planar);
        // The predictor tag belongs to the codec, so libtiff accepts it only after the compression
        // has been set.
        if (r.predictor != 0) TIFFSetField(tiff, TIFFTAG_PREDICTOR, r.predictor);
        if (r.compression == COMPRESSION_JPEG) {
            TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
            // Lets the packed samples stay RGB; the codec converts them to YCbCr while
            // compressing.
            if (r.photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        if (!r.extraSamples.empty()) {
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES,
                         static_cast<std::uint16_t>(r.extraSamples.size()), r.extraSamples.data());
        }
        if (!r.colourMap.empty()) {
            // libtiff reads 2^bits entries from each of the three pointers, so an 8-bit map needs
            // 768 entries, with green starting at 256 and blue at 512.
            const std::size_t n = r.colourMap.size() / 3;
            TIFFSetField(tiff, TIFFTAG_COLORMAP, r.colourMap.data(), r.colourMap.data() + n,
                         r.colourMap.data() + 2 * n);
        }
        if (r.xResolution) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, *r.xResolution);
        if (r.yResolution) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, *r.yResolution);
        if (r.xResolution || r.yResolution)
            TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, r.resolutionUnit);
        if (r.pages > 1) TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);

        // Separate planes are written one after another, each packed with its own sample number;
        // otherwise -1 asks PackSamples for interleaved samples.
        const int planes = r.planar == PLANARCONFIG_SEPARATE ? r.samples : 1;
        if (r.tileWidth != 0) {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, r.tileWidth);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, r.tileHeight);
            for (int p = 0; p < planes; ++p) {
                for (std::uint32_t y = 0; y < r.height; y += r.tileHeight) {
                    for (std::uint32_t x = 0; x < r.width; x += r.tileWidth) {
                        // Tiles are packed at full size even at the edges, unlike strips.
                        std::vector<std::uint8_t> tile = detail::PackSamples(
                            r, x, y, r.tileWidth, r.tileHeight, planes > 1 ? p : -1);
                        TIFFWriteEncodedTile(
                            tiff, TIFFComputeTile(tiff, x, y, 0, static_cast<std::uint16_t>(p)),
                            tile.data(), static_cast<tmsize_t>(tile.size()));
                    }
                }
            }
        } else {
            const std::uint32_t rows = r.rowsPerStrip == 0 ? r.height : r.rowsPerStrip;
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
            for (int p = 0; p < planes; ++p) {
                for (std::uint32_t y = 0; y < r.height; y += rows) {
                    // The last strip holds just the rows left: 23 rows in strips of 8 give 8, 8
                    // and 7.
                    const std::uint32_t n = std::min(rows, r.height - y);
                    std::vector<std::uint8_t> strip =
                        detail::PackSamples(r, 0, y, r.width, n, planes > 1 ? p : -1);
                    TIFFWriteEncodedStrip(tiff,
                                          TIFFComputeStrip(tiff, y, static_cast<std::uint16_t>(p)),
                                          strip.data(), static_cast<tmsize_t>(strip.size()));
                }
            }
        }
        if (!TIFFWriteDirectory(tiff)) throw std::runtime_error("cannot write " + path);
    }
    TIFFClose(tiff);
}

// One entry of a little-endian file's first directory: where it is and what it holds.
struct TiffEntry {
    std::size_t at = 0;  // offset of the 12-byte entry
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // Data of up to four bytes sits here directly; longer data, such as three 16-bit depths, is
    // stored elsewhere and this is its file offset.
    std::uint32_t value = 0;  // the value or its offset
};

struct TiffDirectory {
    std::uint32_t offset = 0;
    std::uint16_t count = 0;
    std::vector<TiffEntry> entries;
    std::size_t nextAt = 0;  // offset of the next-directory pointer

    // Throws when the tag is absent. The reference points into `entries`, so the directory must
    // outlive it.
    const TiffEntry& Entry(std::uint16_t tag) const {
        for (const TiffEntry& e : entries)
            if (e.tag == tag) return e;
        throw std::runtime_error("no tag " + std::to_string(tag));
    }
};

// Bytes 37, 1, 0, 0 give 37 + 256 = 293. Reading past the end throws through at().
inline std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
           std::uint32_t{b.at(at + 3)} << 24;
}

// The inverse of Le32, overwriting four bytes in place without growing the file. To damage an
// entry, write at its `at` + 4 for the count or + 8 for the value.
inline void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// The byte-order mark is not examined, so the file must have been written with `bigEndian` false.
// Bytes 4 to 7 of the header locate the directory, which is a 2-byte count, the 12-byte entries
// and the next pointer. At offset 8 with 3 entries, these lie at 10, 22 and 34, and `nextAt` is
// 46.
inline TiffDirectory FirstDirectory(const std::vector<std::uint8_t>& b) {
    TiffDirectory d;
    d.offset = Le32(b, 4);
    d.count = static_cast<std::uint16_t>(b.at(d.offset) | b.at(d.offset + 1) << 8);
    for (std::uint16_t i = 0; i < d.count; ++i) {
        const std::size_t at = d.offset + 2 + 12 * std::size_t{i};
        TiffEntry e;
        e.at = at;
        e.tag = static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
        e.type = static_cast<std::uint16_t>(b.at(at + 2) | b.at(at + 3) << 8);
        e.count = Le32(b, at + 4);
        e.value = Le32(b, at + 8);
        d.entries.push_back(e);
    }
    d.nextAt = d.offset + 2 + 12 * std::size_t{d.count};
    return d;
}

}  // namespace wirolit::testing
