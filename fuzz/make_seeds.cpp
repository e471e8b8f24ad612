// Writes the seed corpus of every fuzz target into <dir>/<target>/: small valid files of each
// variant the readers know, cuts of each at several points, number texts, and photos and marker
// corners of the printed sheet.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <libheif/heif.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include "imaging/picture_loading.h"
#include "sheet/homography.h"
#include "sheet/sheet_layout.h"
#include "sheet_photo.h"
#include "support/bmp_writer.h"
#include "support/exif_block.h"
#include "support/png_writer.h"
#include "support/tiff_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using wirolit::MakeColour;
namespace t = wirolit::testing;

// One file of the corpus. The name becomes the file name in WriteAll, so two seeds bound for one
// folder need different names, or the later one replaces the earlier.
struct Seed {
    std::string name;
    Bytes bytes;
};

// --- BMP ---------------------------------------------------------------------------------

std::vector<wirolit::ColourValue> GrayPalette(int count) {
    // The entries are not gray, so that swapped channels show: red rises from 0 to 255, green
    // falls, and blue wraps. With a count of 16 the step is 17, and entry 1 is (17, 238, 119). A
    // count of 1 would divide by zero, hence the divisor of 1 in that case.
    std::vector<wirolit::ColourValue> palette;
    for (int i = 0; i < count; ++i) {
        const auto level = static_cast<std::uint32_t>(i * 255 / (count > 1 ? count - 1 : 1));
        palette.push_back(MakeColour(level, 255 - level, (level * 7) & 0xFF));
    }
    return palette;
}

// Uncompressed rows of `width` pixels at `bits` a pixel with a varied pattern.
Bytes PatternRows(int width, int height, int bits) {
    // A row takes as many whole bytes as its bits need: 5 pixels at 4 bits are 20 bits, so (20 +
    // 7) / 8 = 3 bytes. The bytes wrap at 256, and each row starts 91 further on, so rows in the
    // wrong order are noticeable. The padding of rows is left to PaddedRows.
    std::vector<std::vector<std::uint8_t>> rows;
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row((static_cast<std::size_t>(width) * bits + 7) / 8);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 37 + static_cast<std::size_t>(y) * 91 + 5);
        rows.push_back(row);
    }
    return t::PaddedRows(rows);
}

// The base recipe that most BMP seeds start from. A negative height marks rows stored from the top
// down; it goes into the recipe as it is, while PatternRows gets its absolute value, since a
// negative count would give no rows at all. Depths up to 8 bits get a full palette of 2 to the
// power of `bits` entries.
t::BmpRecipe Uncompressed(std::uint32_t header, int bits, int width = 5, int height = 3) {
    t::BmpRecipe recipe;
    recipe.headerSize = header;
    recipe.width = width;
    recipe.height = height;
    recipe.bits = static_cast<std::uint16_t>(bits);
    if (bits <= 8) recipe.palette = GrayPalette(1 << bits);
    recipe.pixels = PatternRows(width, height < 0 ? -height : height, bits);
    return recipe;
}

// RLE8: a run, an absolute run, a delta, end of line, a run that leaves the row, end of
// picture.
Bytes Rle8Stream() {
    return {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2,  1,  1, 2, 5,
            0, 0, 9, 7, 0, 0, 0, 4, 8, 9, 10, 11, 0, 1};
}

Bytes Rle4Stream() {
    // A run of 4 pixels; 5 literal pixels in three bytes with a zero byte to make the length even;
    // end of line; a delta of one to the right; a run of 3; end of line; a run of 9; end of
    // picture. In a picture 8 wide, the last run passes the end of its row, and so do the 4 + 5 =
    // 9 pixels of the first row.
    return {4, 0x12, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 2, 1, 0, 3, 0xAB, 0, 0, 9, 0xCD, 0, 1};
}

// Builds the BMP variants. Several blocks below change one recipe step by step and add it after
// each change, so each seed also holds what the earlier steps have set, and the order of the
// assignments matters.
std::vector<Seed> BmpSeeds() {
    std::vector<Seed> seeds;
    auto add = [&](const std::string& name, const t::BmpRecipe& recipe) {
        seeds.push_back({name, t::EncodeBmp(recipe)});
    };
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        add("info_" + std::to_string(bits), Uncompressed(t::kInfoHeader, bits));
        // The sign of the height is the only mark of top-down rows. The width of 4 differs from
        // the 5 of the other seeds and changes how much padding a row needs.
        t::BmpRecipe topDown = Uncompressed(t::kInfoHeader, bits, 4, -3);
        add("topdown_" + std::to_string(bits), topDown);
    }
    // Depths of 16 and 32 bits are left out, because the core header's format does not define
    // them.
    for (int bits : {1, 4, 8, 24})
        add("core_" + std::to_string(bits), Uncompressed(t::kCoreHeader, bits));
    // The header's number goes into the name to keep the seeds apart. The depth of 8 tests where
    // the palette is looked for behind a header of that size, and 24 tests the same for pixels
    // without a palette.
    for (std::uint32_t header : {t::kOs2ShortHeader, t::kV2Header, t::kV3Header, t::kOs2Header,
                                 t::kV4Header, t::kV5Header}) {
        add("header" + std::to_string(header) + "_8", Uncompressed(header, 8));
        add("header" + std::to_string(header) + "_24", Uncompressed(header, 24));
    }
    {
        // The pixels still come from the full pattern, so their indices pass the end of the
        // shortened palette: the first row is 5, 42, 79, 116 and 153, and the entries left are 0
        // to 4.
        t::BmpRecipe recipe = Uncompressed(t::kInfoHeader, 8);
        recipe.palette.resize(5);
        recipe.coloursUsed = 5;
        add("short_palette_8", recipe);
    }
    {
        // The same 16-bit pixels are read through two sets of masks, given as red, green, blue.
        // The first fills all 16 bits with 5, 6 and 5; the second has red in the lowest bits, 4
        // bits a channel, and leaves the top four bits unused.
        t::BmpRecipe recipe = Uncompressed(t::kInfoHeader, 16);
        recipe.compression = t::kBiBitfields;
        recipe.masks = {0xF800, 0x07E0, 0x001F};
        add("bitfields_565", recipe);
        recipe.masks = {0x000F, 0x00F0, 0x0F00};
        add("bitfields_444", recipe);
    }
    {
        // The first masks give 10 bits a channel, which a reader has to scale down to 8. The
        // second recipe adds a fourth mask for alpha, and the third keeps those four masks under
        // another header and compression value, with the pixels unchanged throughout.
        t::BmpRecipe recipe = Uncompressed(t::kInfoHeader, 32);
        recipe.compression = t::kBiBitfields;
        recipe.masks = {0x000003FF, 0x000FFC00, 0x3FF00000};
        add("bitfields_32_10bit", recipe);
        recipe.headerSize = t::kV3Header;
        recipe.compression = t::kBiAlphaBitfields;
        recipe.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        add("alphabitfields_32", recipe);
        recipe.headerSize = t::kV4Header;
        recipe.compression = t::kBiBitfields;
        add("v4_bitfields_32", recipe);
    }
    {
        // Built without Uncompressed, because the pixels are a coded stream and not rows. The
        // palette of 16 entries also covers every index that 4 bits can hold, so it stays for the
        // RLE4 seed.
        t::BmpRecipe recipe;
        recipe.width = 8;
        recipe.height = 4;
        recipe.bits = 8;
        recipe.compression = t::kBiRle8;
        recipe.palette = GrayPalette(16);
        recipe.pixels = Rle8Stream();
        add("rle8", recipe);
        // BMP allows top-down rows for uncompressed pixels only, so this seed feeds the reader a
        // combination outside the format. The height has to go back to 4 before the RLE4 seed is
        // made.
        recipe.height = -4;
        add("rle8_topdown", recipe);
        recipe.height = 4;
        recipe.bits = 4;
        recipe.compression = t::kBiRle4;
        recipe.pixels = Rle4Stream();
        add("rle4", recipe);
    }
    {
        // By the format's sizes the whole file takes 14 + 40 + 3 * 16 = 102 bytes, so an offset of
        // 200 points behind it. CutPoints drops cuts at or past the end, so such an offset adds no
        // cut.
        t::BmpRecipe recipe = Uncompressed(t::kInfoHeader, 24);
        recipe.pixelOffset = 200;
        add("offset_past_end", recipe);
    }
    return seeds;
}

// --- JPEG --------------------------------------------------------------------------------

struct JpegVariant {
    // The defaults describe a baseline colour file with the first component at twice the
    // resolution of the others both ways, so a variant names only what differs. Designated
    // initialisers must follow the order of the fields, so moving a field here breaks the lists
    // below.
    std::string name;
    int components = 3;
    J_COLOR_SPACE in = JCS_RGB;
    J_COLOR_SPACE file = JCS_YCbCr;
    int horizontal = 2;  // sampling of the first component
    int vertical = 2;
    bool progressive = false;
    bool arithmetic = false;
    // Distance between restart markers in rows of coding blocks, not in pixel rows; 0 writes none.
    int restartRows = 0;
    bool adobe = true;
    bool optimise = false;
    bool exif = false;  // an APP1 segment with EXIF, the orientation among camera fields
};

// The EXIF block of the seeds that carry one.
Bytes SeedExif() {
    // The JPEG, PNG and WebP seeds share this block, each in its own wrapping: Compress puts the
    // EXIF header in front of it for the APP1 segment, while the PNG and WebP chunks take it bare.
    return t::ExifBlock({.bigEndian = true, .value = 6, .cameraFields = true});
}

// Encodes a test pattern with libjpeg into memory. The calls have a fixed order: the input's size
// and colours before the defaults, the file's colour space next, then the settings of the variant,
// because the earlier calls overwrite the later ones' fields.
Bytes Compress(const JpegVariant& v, int width, int height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The standard error handler prints a message and ends the process on a fatal error, so the
    // calls below have no results to check.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer makes jpeg_mem_dest allocate one and enlarge it as needed. It belongs to the
    // caller, and the pointer and size are final only after jpeg_finish_compress.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = v.components;
    cinfo.in_color_space = v.in;
    jpeg_set_defaults(&cinfo);
    // This call sets the number of components, resets their sampling factors and decides on the
    // Adobe marker, so the loop and the marker flag below must come after it.
    jpeg_set_colorspace(&cinfo, v.file);
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = c == 0 ? v.horizontal : 1;
        cinfo.comp_info[c].v_samp_factor = c == 0 ? v.vertical : 1;
    }
    // Overrides libjpeg's own choice. With the default of true, YCbCr and gray files carry an
    // Adobe marker as well as the JFIF one; a false value leaves a CMYK file with nothing that
    // names its colours.
    cinfo.write_Adobe_marker = v.adobe ? TRUE : FALSE;
    cinfo.arith_code = v.arithmetic ? TRUE : FALSE;
    cinfo.optimize_coding = v.optimise ? TRUE : FALSE;
    cinfo.restart_in_rows = v.restartRows;
    jpeg_set_quality(&cinfo, 75, TRUE);
    // The scan script is made from the number of components and the file's colour space, so it has
    // to wait until both are set.
    if (v.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg takes extra markers only between jpeg_start_compress and the first scanline.
    if (v.exif) {
        const Bytes segment = t::WithExifHeader(SeedExif());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, segment.data(),
                          static_cast<unsigned int>(segment.size()));
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * v.components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < v.components; ++c) {
                // Flat cells 5 wide and 3 high alternate with a ramp, shifted by one cell from
                // component to component, so edges fall inside the 8 x 8 blocks. At width 19, x =
                // 7 and y = 4 give 1 + 1 + c: component 0 is even and gets the flat 40, component
                // 1 is odd and gets 7 * 255 / 19 + 36 = 129.
                const bool edge = (x / 5 + y / 3 + c) % 2 == 0;
                row[static_cast<std::size_t>(x) * v.components + c] =
                    static_cast<JSAMPLE>(edge ? 40 + 20 * c : (x * 255 / width + y * 9) & 0xFF);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied before the buffer goes. jpeg_destroy_compress does not release it, and
    // it came from malloc, so std::free is the matching call.
    Bytes bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

// Baseline colour files tall enough to decode in bands, with and without restart markers.
std::vector<Seed> TallJpegSeeds() {
    // The size of 21 x 75 leaves an unfinished block row at the bottom in both block heights: 75
    // is 4 * 16 + 11 for 4:2:0, and 9 * 8 + 3 for the files with a vertical factor of 1. Restart
    // markers stand after each block row or after every second one.
    const JpegVariant variants[] = {
        {.name = "tall_420"},
        {.name = "tall_444", .horizontal = 1, .vertical = 1},
        {.name = "tall_422", .vertical = 1},
        {.name = "tall_restart", .restartRows = 1},
        {.name = "tall_restart_444", .horizontal = 1, .vertical = 1, .restartRows = 2},
    };
    std::vector<Seed> seeds;
    for (const JpegVariant& v : variants) seeds.push_back({v.name, Compress(v, 21, 75)});
    return seeds;
}

// The variants are compressed at 19 x 13, a multiple of neither 8 nor 16, so each file has blocks
// that stick out of the picture on the right and at the bottom.
std::vector<Seed> JpegSeeds() {
    std::vector<JpegVariant> variants;
    variants.push_back({.name = "baseline_420"});
    variants.push_back({.name = "baseline_444", .horizontal = 1, .vertical = 1});
    variants.push_back({.name = "baseline_422", .vertical = 1});
    variants.push_back({.name = "optimised", .optimise = true});
    variants.push_back({.name = "exif", .exif = true});
    variants.push_back({.name = "progressive", .progressive = true});
    variants.push_back(
        {.name = "progressive_444", .horizontal = 1, .vertical = 1, .progressive = true});
    variants.push_back({.name = "arithmetic", .arithmetic = true});
    variants.push_back({.name = "arithmetic_progressive", .progressive = true, .arithmetic = true});
    variants.push_back({.name = "restart", .restartRows = 1});
    variants.push_back({.name = "gray",
                        .components = 1,
                        .in = JCS_GRAYSCALE,
                        .file = JCS_GRAYSCALE,
                        .horizontal = 1,
                        .vertical = 1});
    variants.push_back({.name = "gray_progressive",
                        .components = 1,
                        .in = JCS_GRAYSCALE,
                        .file = JCS_GRAYSCALE,
                        .horizontal = 1,
                        .vertical = 1,
                        .progressive = true});
    variants.push_back({.name = "cmyk_adobe",
                        .components = 4,
                        .in = JCS_CMYK,
                        .file = JCS_CMYK,
                        .horizontal = 1,
                        .vertical = 1});
    // The same samples as cmyk_adobe without the marker. By custom CMYK files with an Adobe marker
    // hold inverted inks, so a reader may have to treat the two differently.
    variants.push_back({.name = "cmyk_plain",
                        .components = 4,
                        .in = JCS_CMYK,
                        .file = JCS_CMYK,
                        .horizontal = 1,
                        .vertical = 1,
                        .adobe = false});
    // libjpeg converts the CMYK input to YCCK here. The Adobe marker has to stay on, since a file
    // of four components without it is taken for plain CMYK.
    variants.push_back({.name = "ycck",
                        .components = 4,
                        .in = JCS_CMYK,
                        .file = JCS_YCCK,
                        .horizontal = 1,
                        .vertical = 1});
    // Unknown colour spaces are stored without conversion. The result is a valid JPEG stream with
    // a number of components that has no usual colour meaning.
    variants.push_back({.name = "two_components",
                        .components = 2,
                        .in = JCS_UNKNOWN,
                        .file = JCS_UNKNOWN,
                        .horizontal = 1,
                        .vertical = 1});
    std::vector<Seed> seeds;
    for (const JpegVariant& v : variants) seeds.push_back({v.name, Compress(v, 19, 13)});
    return seeds;
}

// --- PNG ---------------------------------------------------------------------------------

std::vector<Seed> PngSeeds() {
    // One combination of the PNG header fields. The colour types are those of the standard: 0
    // gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with alpha. `transparent` asks for a tRNS
    // chunk, which the standard forbids for types 4 and 6, so no variant sets it there.
    struct Variant {
        const char* name;
        std::uint8_t colourType;
        std::uint8_t depth;
        bool interlaced;
        bool transparent;
    };
    const std::vector<Variant> variants = {
        {"gray1", 0, 1, false, false},
        {"gray2_adam7", 0, 2, true, false},
        {"gray4_trns", 0, 4, false, true},
        {"gray8", 0, 8, false, false},
        {"gray16_adam7_trns", 0, 16, true, true},
        {"rgb8", 2, 8, false, false},
        {"rgb16_trns", 2, 16, false, true},
        {"rgb8_adam7", 2, 8, true, false},
        {"palette1", 3, 1, false, false},
        {"palette2_trns", 3, 2, false, true},
        {"palette4_adam7", 3, 4, true, false},
        {"palette8_trns", 3, 8, false, true},
        {"gray_alpha8", 4, 8, false, false},
        {"gray_alpha16_adam7", 4, 16, true, false},
        {"rgba8", 6, 8, false, false},
        {"rgba16_adam7", 6, 16, true, false},
    };
    std::vector<Seed> seeds;
    for (const Variant& v : variants) {
        t::PngRecipe r;
        r.width = 9;
        r.height = 7;
        r.colourType = v.colourType;
        r.depth = v.depth;
        r.interlaced = v.interlaced;
        // The pattern is made from the recipe itself, so the size, colour type and depth have to
        // be set before this line.
        r.samples = t::PngPatternSamples(r);
        if (v.colourType == 3) {
            // One entry for each index the depth can hold, three bytes each, so no pixel points
            // past the palette. Entry 2 is (74, 182, 253).
            for (int i = 0; i < (1 << v.depth); ++i) {
                r.palette.insert(r.palette.end(), {static_cast<std::uint8_t>(i * 37),
                                                   static_cast<std::uint8_t>(i * 91),
                                                   static_cast<std::uint8_t>(255 - i)});
            }
        }
        if (v.transparent) {
            if (v.colourType == 3) {
                // The step of 2 adds one alpha for every second index, so the list covers the
                // first half of the palette and the other entries stay opaque by PNG's rule. At 2
                // bits the alphas are 0 and 58, for entries 0 and 1 of four.
                for (int i = 0; i < (1 << v.depth) && i < 256; i += 2)
                    r.transparency.push_back(static_cast<std::uint8_t>(i * 29));
            } else {
                // For gray and RGB files the chunk names a single transparent colour, 16 bits a
                // channel with the high byte first: 2 bytes for gray, 6 for RGB. With the last
                // byte 1 the colour is gray level 1, or red 0, green 0, blue 1.
                r.transparency.assign(v.colourType == 2 ? 6 : 2, 0);
                r.transparency.back() = 1;
            }
        }
        r.pixelsPerUnit = std::array<std::uint32_t, 2>{3780, 3780};
        r.beforeImage = {
            {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}},
            {"zTXt", {'C', 0, 0, 0x78, 0x9C, 0x4B, 0x04, 0x00, 0x00, 0x62, 0x00, 0x62}}};
        // Of the variants above just rgb8 meets this condition. The EXIF chunk then follows the
        // two text chunks, ahead of the image data.
        if (v.colourType == 2 && v.depth == 8 && !v.interlaced)
            r.beforeImage.push_back({"eXIf", SeedExif()});
        // Small data chunks spread the compressed stream over several of them, so a reader has to
        // join them, and CutPoints finds chunk borders inside the image data.
        r.idatBytes = 16;
        seeds.push_back({std::string("png_") + v.name, t::EncodePng(r)});
    }
    return seeds;
}

// --- WebP --------------------------------------------------------------------------------

std::vector<Seed> WebpSeeds() {
    constexpr int kWidth = 11;
    constexpr int kHeight = 7;
    // Red grows with x, green with y. Alpha is 0 in the three left columns and 40 * y elsewhere,
    // so it runs from 0 in the top row to 240 in the bottom one and no pixel is fully opaque.
    Bytes rgba;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            rgba.insert(rgba.end(),
                        {static_cast<std::uint8_t>(x * 23), static_cast<std::uint8_t>(y * 37),
                         static_cast<std::uint8_t>((x * y * 11) & 0xFF),
                         static_cast<std::uint8_t>(x < 3 ? 0 : 40 * y)});
        }
    }
    // The same picture with every fourth byte, the alpha, left out, so files with and without
    // alpha show the same colours.
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    std::vector<Seed> seeds;
    // `out` is read only once the encoder, an argument of the same call, has set it.
    const auto keep = [&seeds](const std::string& name, std::uint8_t*& out, std::size_t size) {
        // The WebP encoders report failure by a size of 0. On success the buffer belongs to the
        // caller and is copied into the seed before WebPFree releases it.
        if (size == 0) throw std::runtime_error("WebP encoding of " + name + " failed");
        seeds.push_back({name, Bytes(out, out + size)});
        WebPFree(out);
    };
    std::uint8_t* out = nullptr;
    keep("webp_lossy", out, WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 75, &out));
    keep("webp_lossy_alpha", out,
         WebPEncodeRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, 75, &out));
    keep("webp_lossless", out,
         WebPEncodeLosslessRGB(rgb.data(), kWidth, kHeight, kWidth * 3, &out));
    // Taken here because the last seed is the plain lossless file only until the next call of
    // `keep`. It is a copy, as that call can move the vector's elements and leave a reference
    // dangling.
    const Bytes lossless = seeds.back().bytes;
    keep("webp_lossless_alpha", out,
         WebPEncodeLosslessRGBA(rgba.data(), kWidth, kHeight, kWidth * 4, &out));

    // An animation of two frames, the second a smaller one inside the canvas.
    WebPAnimEncoderOptions options;
    WebPConfig config;
    WebPPicture frame;
    // Each of these functions compares the version of the header with that of the library and
    // returns 0 when they do not fit.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config) ||
        !WebPPictureInit(&frame))
        throw std::runtime_error("WebP encoder version mismatch");
    // Lets the encoder choose lossy or lossless coding for each frame.
    options.allow_mixed = 1;
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(kWidth, kHeight, &options);
    // Must be set, along with the size, before the import: it makes the import fill the `argb`
    // buffer, which the loop below changes directly.
    frame.use_argb = 1;
    frame.width = kWidth;
    frame.height = kHeight;
    WebPData data;
    WebPDataInit(&data);
    bool encoded = encoder != nullptr && WebPPictureImportRGBA(&frame, rgba.data(), kWidth * 4) &&
                   WebPAnimEncoderAdd(encoder, &frame, 0, &config);
    // The pixels are packed with alpha in the top byte, then red, green and blue, so this inverts
    // red and green and keeps alpha and blue. The pixel at x = 4, y = 2 goes from 0x505C4A58 to
    // 0x50A3B558.
    for (std::uint32_t& pixel : std::span(frame.argb, static_cast<std::size_t>(kWidth) * kHeight))
        pixel ^= 0x00FFFF00u;
    // The last number is a time in milliseconds. The call without a frame closes the animation at
    // 200, which gives the second frame, begun at 100, its length of 100.
    encoded = encoded && WebPAnimEncoderAdd(encoder, &frame, 100, &config) &&
              WebPAnimEncoderAdd(encoder, nullptr, 200, nullptr) &&
              WebPAnimEncoderAssemble(encoder, &data);
    // The picture and the encoder are released before the result is tested, so the throw leaves
    // neither behind. The assembled data has memory of its own and outlives the encoder.
    WebPPictureFree(&frame);
    WebPAnimEncoderDelete(encoder);
    if (!encoded) throw std::runtime_error("WebP animation encoding failed");
    seeds.push_back({"webp_animation", Bytes(data.bytes, data.bytes + data.size)});
    WebPDataClear(&data);

    // The lossless picture with an EXIF chunk.
    const WebPData image{lossless.data(), lossless.size()};
    const Bytes exif = SeedExif();
    const WebPData exifData{exif.data(), exif.size()};
    // The 1 has the mux copy the image data. Adding a chunk turns the simple lossless file into
    // WebP's extended layout, so this seed also has a different header from its source.
    WebPMux* mux = WebPMuxCreate(&image, 1);
    WebPData assembled;
    WebPDataInit(&assembled);
    const bool muxed = mux != nullptr &&
                       WebPMuxSetChunk(mux, "EXIF", &exifData, 1) == WEBP_MUX_OK &&
                       WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    // Deleted on success and failure alike; the assembled file lies in its own buffer, which is
    // released once the seed holds a copy.
    WebPMuxDelete(mux);
    if (!muxed) throw std::runtime_error("WebP EXIF chunk could not be added");
    seeds.push_back(
        {"webp_lossless_exif", Bytes(assembled.bytes, assembled.bytes + assembled.size)});
    WebPDataClear(&assembled);
    return seeds;
}

// The places where a file is cut: at every JPEG marker, or for other files after the file
// header, in the middle of the headers, at the pixels and in the middle of the pixels.
std::set<std::size_t> CutPoints(const Bytes& bytes) {
    // The set sorts the cuts and merges equal ones, for instance a middle that falls on a chunk
    // border. WithCuts puts the number into the name, so each name comes out once.
    std::set<std::size_t> cuts;
    const bool jpeg = bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
    const bool png = bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P';
    const bool webp = bytes.size() > 12 && bytes[0] == 'R' && bytes[8] == 'W';
    if (png) {
        // A PNG chunk opens with 4 bytes of length and 4 of type, so a cut 10 bytes in leaves the
        // chunk with two bytes after that head.
        for (std::size_t at : t::PngChunkOffsets(bytes)) {
            cuts.insert(at);
            if (at + 10 < bytes.size()) cuts.insert(at + 10);
        }
    } else if (webp) {
        // The chunks start after the 12 bytes of the RIFF header. Each has a 4-byte name and a
        // little-endian size that leaves out a padding byte after odd sizes: a chunk of 5 bytes at
        // 12 is followed by one at 12 + 8 + 5 + 1 = 26. The position grows by at least 8 a round,
        // so the loop ends.
        for (std::size_t at = 12; at + 8 <= bytes.size();) {
            cuts.insert(at);
            cuts.insert(at + 10);
            const std::size_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                     std::size_t{bytes[at + 7]} << 24;
            at += 8 + size + size % 2;
        }
    } else if (jpeg) {
        // Starts behind the two bytes of the start marker. In coded data 0xFF followed by 0 is a
        // plain data byte, and 0xFF followed by 0xFF is filling, so neither counts. Restart
        // markers do count, which gives the restart variants more cuts.
        for (std::size_t i = 2; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] != 0 && bytes[i + 1] != 0xFF) cuts.insert(i);
    } else if (bytes.size() > 18) {
        // A BMP stores the offset of its pixels at byte 10, low byte first. With an offset of 54,
        // the cuts are 2, 14, 24, 54 and 57, plus the middle of the file.
        std::uint32_t offset = 0;
        for (int i = 0; i < 4; ++i) offset |= static_cast<std::uint32_t>(bytes[10 + i]) << (8 * i);
        for (std::size_t cut : {std::size_t{2}, std::size_t{14}, std::size_t{24},
                                static_cast<std::size_t>(offset), std::size_t{offset + 3}})
            if (cut < bytes.size()) cuts.insert(cut);
    }
    cuts.insert(bytes.size() / 2);
    return cuts;
}

// The whole file comes first, then its cuts from the shortest to the longest. The reader-choice
// mix in main steps through this order and so picks up both kinds.
std::vector<Seed> WithCuts(const std::vector<Seed>& seeds) {
    std::vector<Seed> out;
    for (const Seed& seed : seeds) {
        out.push_back(seed);
        for (std::size_t cut : CutPoints(seed.bytes))
            out.push_back({seed.name + "_cut" + std::to_string(cut),
                           Bytes(seed.bytes.begin(), seed.bytes.begin() + static_cast<long>(cut))});
    }
    return out;
}

// --- TIFF ---------------------------------------------------------------------------------

// Each layout the reader takes, small, written by libtiff; with cuts inside the first directory,
// at its start and inside the image data.
std::vector<Seed> TiffSeeds(const std::filesystem::path& scratch) {
    // The recipes are gathered first and written in one loop below, each starting from the default
    // recipe at 19 x 11 and changed by its own function.
    std::vector<std::pair<std::string, t::TiffRecipe>> recipes;
    const auto add = [&](const std::string& name, auto change) {
        t::TiffRecipe recipe;
        recipe.width = 19;
        recipe.height = 11;
        change(recipe);
        recipes.push_back({name, recipe});
    };
    add("rgb", [](t::TiffRecipe&) {});
    // Strips of 4 rows divide the 11 rows into 4, 4 and 3, so the last strip is a short one.
    add("rgb_lzw_predictor", [](t::TiffRecipe& r) {
        r.compression = COMPRESSION_LZW;
        r.predictor = PREDICTOR_HORIZONTAL;
        r.rowsPerStrip = 4;
    });
    // TIFF tiles have sides that are multiples of 16. A picture of 19 x 11 needs two side by side,
    // both reaching past its edges.
    add("rgb_deflate_tiles", [](t::TiffRecipe& r) {
        r.compression = COMPRESSION_ADOBE_DEFLATE;
        r.tileWidth = 16;
        r.tileHeight = 16;
    });
    // Each colour plane is stored on its own, in strips of 3, 3, 3 and 2 rows.
    add("rgb_packbits_planes", [](t::TiffRecipe& r) {
        r.compression = COMPRESSION_PACKBITS;
        r.planar = PLANARCONFIG_SEPARATE;
        r.rowsPerStrip = 3;
    });
    add("ycbcr_jpeg", [](t::TiffRecipe& r) {
        r.width = 32;
        r.height = 16;
        r.compression = COMPRESSION_JPEG;
        r.photometric = PHOTOMETRIC_YCBCR;
    });
    // The sample function mixes x and y over the full 16 bits, so swapped bytes change the
    // picture: x = 1, y = 1 gives 4099 + 257 = 4356 before the channel number is mixed in. Being
    // big-endian, this file gets no cuts below.
    add("rgba16_big_endian", [](t::TiffRecipe& r) {
        r.bits = 16;
        r.samples = 4;
        r.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
        r.bigEndian = true;
        r.sample = [](std::uint32_t x, std::uint32_t y, int s) { return (x * 4099 + y * 257) ^ s; };
    });
    add("gray_alpha", [](t::TiffRecipe& r) {
        r.samples = 2;
        r.photometric = PHOTOMETRIC_MINISWHITE;
        r.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    });
    for (int bits : {1, 2, 4, 8, 16}) {
        add("gray" + std::to_string(bits), [bits](t::TiffRecipe& r) {
            r.samples = 1;
            r.bits = static_cast<std::uint16_t>(bits);
            r.photometric = PHOTOMETRIC_MINISBLACK;
            r.xResolution = 300;
            r.yResolution = 300;
        });
    }
    for (int bits : {1, 2, 4, 8}) {
        add("palette" + std::to_string(bits), [bits](t::TiffRecipe& r) {
            r.samples = 1;
            r.bits = static_cast<std::uint16_t>(bits);
            r.photometric = PHOTOMETRIC_PALETTE;
            // TIFF keeps the colour map as all reds, then all greens, then all blues, in 16-bit
            // values, so the channel is the outer loop. The factor 257 spreads 8 bits over 16:
            // green of entry 1 is (97 + 31) * 257 = 32896.
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < (1 << bits); ++i)
                    r.colourMap.push_back(static_cast<std::uint16_t>((i * 97 + c * 31) * 257));
        });
    }
    for (std::uint16_t fax : {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) {
        add("bilevel_fax" + std::to_string(fax), [fax](t::TiffRecipe& r) {
            r.samples = 1;
            r.bits = 1;
            r.photometric = PHOTOMETRIC_MINISWHITE;
            r.compression = fax;
        });
    }
    add("two_pages", [](t::TiffRecipe& r) { r.pages = 2; });

    std::vector<Seed> seeds;
    // One scratch file serves all recipes in turn and is still there at the end; the caller
    // removes it. The folder must exist already.
    const std::string path = (scratch / "seed.tif").string();
    for (const auto& [name, recipe] : recipes) {
        t::WriteTiff(path, recipe);
        std::ifstream in(path, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        seeds.push_back({"tiff_" + name, bytes});
        // A little-endian TIFF begins with 'I'. Other files are kept whole, without cuts.
        if (bytes.size() < 8 || bytes[0] != 'I') continue;
        const t::TiffDirectory directory = t::FirstDirectory(bytes);
        // In TIFF an entry with a single value holds it directly, and one with several holds the
        // place of their list. So this is the start of the data for a file of one strip or tile,
        // and the start of the list of offsets otherwise.
        const std::uint32_t strip =
            directory.Entry(recipe.tileWidth != 0 ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS)
                .value;
        // The cuts leave the 8-byte file header alone; five bytes past the strip position; the
        // directory's 2-byte count with four of its 12-byte entries; and all up to the link to the
        // next directory. CutPoints is not used, as it would read these files by the BMP layout.
        for (std::size_t cut : {std::size_t{8}, std::size_t{strip} + 5,
                                std::size_t{directory.offset} + 2 + 12 * 4, directory.nextAt})
            if (cut < bytes.size())
                seeds.push_back({"tiff_" + name + "_cut" + std::to_string(cut),
                                 Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut))});
    }
    return seeds;
}

// --- HEIF --------------------------------------------------------------------------------

// A small picture coded by the library's own encoders, with the orientation, alpha and depth
// given.
Bytes EncodeHeif(heif_compression_format coding, int width, int height, bool alpha, int bits,
                 heif_orientation orientation) {
    // The context, encoder, image and options are plain C objects that this function owns and
    // releases by hand at the end. When no encoder for the format is found, the context is the
    // only one to release.
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, coding, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        throw std::runtime_error("no HEIF encoder");
    }
    heif_encoder_set_lossy_quality(encoder, 50);
    // Above 8 bits a sample takes two bytes with the low one first, which is what the _LE layouts
    // mean; the loop below writes the bytes in that order.
    const heif_chroma chroma =
        bits > 8 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* image = nullptr;
    heif_image_create(width, height, heif_colorspace_RGB, chroma, &image);
    heif_image_add_plane(image, heif_channel_interleaved, width, height, bits);
    int stride = 0;
    std::uint8_t* samples = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    const int bytesPerSample = bits > 8 ? 2 : 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The 8-bit pattern is shifted up to the depth. At 12 bits, x = 1, y = 1 and c = 0
                // give 48 << 4 = 768, written as bytes 0 and 3. Rows are `stride` bytes apart,
                // which can be more than the pixels need.
                const int v = ((x * 37 + y * 11 + c * 80) % 256) << (bits - 8);
                std::uint8_t* p = samples + static_cast<std::size_t>(stride) * y +
                                  (x * channels + c) * bytesPerSample;
                p[0] = static_cast<std::uint8_t>(v);
                if (bytesPerSample == 2) p[1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    // The library fills in its defaults on allocation, so only the orientation has to be set.
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    heif_context_encode_image(context, image, encoder, options, nullptr);
    Bytes bytes;
    // The library hands the file to this callback with the `bytes` vector as its last argument. A
    // lambda without captures is needed for the C function pointer, and appending keeps the result
    // right if the data comes in several pieces.
    heif_writer writer{1, [](heif_context*, const void* data, std::size_t size, void* out) {
                           auto* to = static_cast<Bytes*>(out);
                           const auto* from = static_cast<const std::uint8_t*>(data);
                           to->insert(to->end(), from, from + size);
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
                       }};
    heif_context_write(context, &writer, &bytes);
    heif_encoding_options_free(options);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

// HEVC and AV1 pictures in each variant, with cuts at each top-level box and inside each.
std::vector<Seed> HeifSeeds() {
    // The pair heif_init and heif_deinit encloses all the encoding; the cutting below works on
    // plain bytes.
    heif_init(nullptr);
    std::vector<Seed> whole;
    for (const auto& [coding, name] :
         {std::pair{heif_compression_HEVC, "heic"}, std::pair{heif_compression_AV1, "avif"}}) {
        whole.push_back({std::string(name) + "_rgb",
                         EncodeHeif(coding, 24, 16, false, 8, heif_orientation_normal)});
        // Both sides are odd here, so colour planes at half resolution do not divide the picture
        // evenly.
        whole.push_back({std::string(name) + "_alpha",
                         EncodeHeif(coding, 17, 9, true, 8, heif_orientation_normal)});
        whole.push_back({std::string(name) + "_rotated",
                         EncodeHeif(coding, 16, 8, false, 8, heif_orientation_rotate_90_cw)});
        whole.push_back({std::string(name) + "_mirrored",
                         EncodeHeif(coding, 16, 8, false, 8, heif_orientation_flip_vertically)});
    }
    whole.push_back({"avif_12bit",
                     EncodeHeif(heif_compression_AV1, 16, 16, false, 12, heif_orientation_normal)});
    heif_deinit();

    std::vector<Seed> seeds;
    for (const Seed& seed : whole) {
        seeds.push_back(seed);
        std::set<std::size_t> cuts;
        // A box starts with a 4-byte size, high byte first, that counts its own head. A box of 32
        // bytes at 0 is cut at 4, between size and type, at 16 and at its end, 32.
        for (std::size_t at = 0; at + 8 <= seed.bytes.size();) {
            const std::size_t size = std::size_t{seed.bytes[at]} << 24 |
                                     std::size_t{seed.bytes[at + 1]} << 16 |
                                     std::size_t{seed.bytes[at + 2]} << 8 | seed.bytes[at + 3];
            // Sizes 0 and 1 have special meanings in the format, and nothing under 8 can hold a
            // box head. Stopping here also keeps the loop from standing still on a size of 0.
            if (size < 8) break;
            cuts.insert(at + 4);
            cuts.insert(at + size / 2);
            at += size;
            cuts.insert(at);
        }
        // The end of the last box is the end of the file, which would repeat the whole seed, so
        // cuts that are not shorter than the file are dropped.
        for (std::size_t cut : cuts)
            if (cut < seed.bytes.size())
                seeds.push_back(
                    {seed.name + "_cut" + std::to_string(cut),
                     Bytes(seed.bytes.begin(), seed.bytes.begin() + static_cast<long>(cut))});
    }
    return seeds;
}

// --- Number text ---------------------------------------------------------------------------

std::vector<Seed> TextSeeds() {
    // '#' stands for the decimal mark, which the loop below replaces; '@' goes through as it is.
    // The text with the no-break space is split into two literals because a hex escape takes in
    // every hex digit that follows, and the 5 would become part of it.
    const std::vector<std::string> texts = {"1",
                                            "  2#5  ",
                                            "2@5",
                                            "",
                                            "#",
                                            "-#5",
                                            "5#",
                                            "+5",
                                            "1e3",
                                            "1E+3",
                                            "1e0003",
                                            "1#5e-2",
                                            "1e",
                                            "1e+",
                                            "e5",
                                            "#e5",
                                            "1# 000",
                                            "\t5",
                                            "--5",
                                            "- 5",
                                            "   ",
                                            "1e5000",
                                            "1e4999",
                                            "1e499",
                                            "1e00000000500",
                                            "1e-5000",
                                            "1e-4999",
                                            "0e5000",
                                            "1#1897314953572317e4932",
                                            "1#2e4932",
                                            "1e-4950",
                                            "123#456",
                                            "-12345678901234567890",
                                            "2#5\xE2\x82\xAC",
                                            "\xC2\xA0"
                                            "5",
                                            "5\x01",
                                            "0x10",
                                            "inf",
                                            "nan",
                                            "3#141592653589793238",
                                            "-7#77e-25"};
    std::vector<Seed> seeds;
    // The number runs over texts and marks together: text i gives seed 2 * i with a point and 2 *
    // i + 1 with a comma, so "2@5", the third text, is text4 and text5. A new text in the middle
    // renames all the later seeds.
    int index = 0;
    for (const std::string& text : texts) {
        for (int comma = 0; comma < 2; ++comma) {
            // The first byte's low bit chooses the mark: 1 a comma, 0 a point.
            const char mark = comma ? ',' : '.';
            std::string body = text;
            for (char& c : body)
                if (c == '#') c = mark;
            // The letters differ in the low bit, 'a' being 0x61 and 'b' 0x62, and keep the seeds
            // readable as text.
            Bytes bytes{static_cast<std::uint8_t>(comma ? 'a' : 'b')};
            bytes.insert(bytes.end(), body.begin(), body.end());
            seeds.push_back({"text" + std::to_string(index++), bytes});
        }
    }
    return seeds;
}

// --- Labelling ------------------------------------------------------------------------------

// The bytes of a labelling input: the size, the choices, the filters, the bounds, then the
// pixels a bit each ('#' body), row by row.
Bytes LabellingInput(const std::vector<std::string>& rows, std::uint8_t choices,
                     std::uint8_t filters) {
    // The rows must be equally long, with at least two rows and two columns. The target takes the
    // size as 1 + byte % 90 by 1 + byte % 40, so at most 90 columns and 40 rows survive, and the
    // bytes store one less. The bounds start at (1, 1), and width - 2 is read as width - 1: a mask
    // 10 wide is labelled over columns 1 to 9.
    const auto width = static_cast<std::uint8_t>(rows[0].size());
    const auto height = static_cast<std::uint8_t>(rows.size());
    Bytes bytes{static_cast<std::uint8_t>(width - 1),
                static_cast<std::uint8_t>(height - 1),
                choices,
                filters,
                1,
                1,
                static_cast<std::uint8_t>(width - 2),
                static_cast<std::uint8_t>(height - 2)};
    // The bits run on from row to row without padding, lowest bit first, as the target reads them.
    // The 90 pixels of a 10 x 9 mask take 12 bytes, the last one partly used.
    std::size_t bit = 0;
    for (const std::string& row : rows) {
        for (const char c : row) {
            if (bit % 8 == 0) bytes.push_back(0);
            if (c == '#') bytes.back() |= static_cast<std::uint8_t>(1 << (bit % 8));
            ++bit;
        }
    }
    return bytes;
}

// The masks are nested rings, a checkerboard and noise, each with two sets of options. The target
// splits the filter byte: 0x21 is 33, so at least 1 + 33 % 6 = 4 pixels, edge bodies kept, and a
// limit of 2 bodies; a high half of 15 lifts the limit.
std::vector<Seed> LabellingSeeds() {
    const std::vector<std::string> ring = {"..........", ".########.", ".#......#.",
                                           ".#.####.#.", ".#.#..#.#.", ".#.#.##.#.",
                                           ".#......#.", ".########.", "#........#"};
    // The squares touch at their corners only, so with four neighbours each is a body of its own,
    // and with eight they all join.
    std::vector<std::string> board(12, std::string(70, '.'));
    for (std::size_t y = 0; y < board.size(); ++y)
        for (std::size_t x = (y % 2); x < board[y].size(); x += 2) board[y][x] = '#';
    std::vector<std::string> noise(30, std::string(80, '.'));
    // A fixed start value and a generator in wrapping 32-bit arithmetic give the same noise on
    // every run. About 55 of 100 pixels become body pixels, taken from the upper bits of the
    // state.
    std::uint32_t state = 12345;
    for (std::string& row : noise) {
        for (char& c : row) {
            state = state * 1103515245 + 12345;
            if ((state >> 16) % 100 < 55) c = '#';
        }
    }
    // Choices: bit 0 four neighbours, bit 1 fill holes, bits 2-4 the turn less one.
    return {{"ring-eight-filled", LabellingInput(ring, 0b00010, 0x21)},
            {"ring-four", LabellingInput(ring, 0b10101, 0x0a)},
            {"checkerboard-four", LabellingInput(board, 0b00001, 0x30)},
            {"checkerboard-eight-filled", LabellingInput(board, 0b01110, 0xf8)},
            {"noise-eight", LabellingInput(noise, 0b11000, 0x52)},
            {"noise-four-filled", LabellingInput(noise, 0b00111, 0xf1)}};
}

// --- The sheet ---------------------------------------------------------------------------

Bytes SheetHeader(std::uint8_t flags, int width, int height) {
    // Width and height are stored less one in two bytes each, low byte first, so 1 to 65536 fit:
    // 640 becomes 639, 0x027F, written as 0x7F 0x02.
    const auto w = static_cast<std::uint32_t>(width - 1),
               h = static_cast<std::uint32_t>(height - 1);
    return {flags, static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h & 0xFF), static_cast<std::uint8_t>(h >> 8)};
}

// A photo of the printed sheet from the samples' renderer, its pixels one gray byte each or
// three colour bytes; through a lens of `k1`, with the flag that fits the lens, unless that is 0.
Bytes SheetPicture(const std::filesystem::path& scratch, wirolit::Paper paper, bool colour,
                   int width, int height, double k1 = 0) {
    wirolit::samples::SheetPhotoOptions options;
    options.paper = paper;
    options.width = width;
    options.height = height;
    options.fill = 0.95;
    options.slantDeg = 12;
    options.lensK1 = k1;
    // The renderer writes a file, so the picture takes a detour through the scratch folder and the
    // product's own loader. The file is removed as soon as it is loaded, and its name is free for
    // the next call.
    const std::string file = (scratch / "sheet-seed.jpg").string();
    if (!wirolit::samples::WriteSheetPhoto(file, options))
        throw std::runtime_error("cannot write " + file);
    const wirolit::Bitmap picture = wirolit::LoadPicture(file);
    std::filesystem::remove(file);
    // The paper goes into the low bits of the flags: 0 for A4, 1 for Letter, 2 for A3. Colour adds
    // 8 and the lens 32.
    const auto paperBits = static_cast<std::uint8_t>(paper == wirolit::Paper::Letter ? 1
                                                     : paper == wirolit::Paper::A3   ? 2
                                                                                     : 0);
    Bytes bytes =
        SheetHeader(static_cast<std::uint8_t>(paperBits | (colour ? 8 : 0) | (k1 != 0 ? 32 : 0)),
                    width, height);
    // The header carries the requested size while the loops follow the loaded picture, so the two
    // must agree for the bytes to line up. The gray A4 seed has 5 + 560 * 420 = 235205 bytes.
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const wirolit::ColourValue c = picture.Pixel(x, y);
            if (colour) {
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(wirolit::RedOf(c)),
                                           static_cast<std::uint8_t>(wirolit::GreenOf(c)),
                                           static_cast<std::uint8_t>(wirolit::BlueOf(c))});
            } else {
                bytes.push_back(static_cast<std::uint8_t>(
                    (wirolit::RedOf(c) + wirolit::GreenOf(c) + wirolit::BlueOf(c)) / 3));
            }
        }
    }
    return bytes;
}

// The A4 sheet's marker corners seen through `view` (sheet metres to picture pixels), the first
// `count` markers, in a 640 x 480 picture, with the flag that fits the lens too if `lens`.
Bytes SheetCorners(const wirolit::Homography& view, std::size_t count, bool lens = false) {
    // The flag 4 marks an input of corners instead of pixels. After the header each marker takes
    // 17 bytes: its number, then four corners of two 16-bit words.
    const wirolit::SheetLayout& layout = wirolit::LayoutOf(wirolit::Paper::A4);
    Bytes bytes = SheetHeader(lens ? 4 | 32 : 4, 640, 480);
    for (std::size_t i = 0; i < count && i < layout.markers.size(); ++i) {
        const wirolit::SheetMarker& m = layout.markers[i];
        bytes.push_back(static_cast<std::uint8_t>(m.id));
        for (const wirolit::PlanePoint& corner : m.corners) {
            const wirolit::PlanePoint seen = view.Map(corner);
            for (const double v : {seen.x, seen.y}) {
                // Positions are stored in sixteenths of a pixel, low byte first. Under the
                // straight view x = 0.1 m is pixel 350, so the word is 5600, 0x15E0. A negative
                // position wraps to its two's complement.
                const auto word = static_cast<std::uint16_t>(std::lround(v * 16));
                bytes.insert(bytes.end(), {static_cast<std::uint8_t>(word & 0xFF),
                                           static_cast<std::uint8_t>(word >> 8)});
            }
        }
    }
    return bytes;
}

// The straight view scales by 1500 pixels a metre and shifts by (200, 40). The slanted one has a
// last row that is not 0, 0, 1, which makes the perspective: the point (0.1, 0.2) is divided by
// 0.04 + 0.18 + 1 = 1.22 and lands near (311.5, 254.9).
std::vector<Seed> SheetSeeds(const std::filesystem::path& scratch) {
    wirolit::Homography straight;
    straight.m = {1500, 0, 200, 0, 1500, 40, 0, 0, 1};
    wirolit::Homography slanted;
    slanted.m = {1400, 150, 210, -90, 1300, 60, 0.4, 0.9, 1};
    return {{"a4-gray", SheetPicture(scratch, wirolit::Paper::A4, false, 560, 420)},
            {"letter-colour", SheetPicture(scratch, wirolit::Paper::Letter, true, 400, 300)},
            {"corners-straight", SheetCorners(straight, 10)},
            {"corners-slanted", SheetCorners(slanted, 10)},
            {"corners-top-row", SheetCorners(slanted, 3)},
            {"a4-gray-lens", SheetPicture(scratch, wirolit::Paper::A4, false, 560, 420, -0.08)},
            {"corners-slanted-lens", SheetCorners(slanted, 10, true)}};
}

// Missing parent folders are created too. Files of the same name are overwritten, but other files
// already in the folder stay, so seeds that have been renamed leave their old copies behind.
void WriteAll(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds) {
        // Binary mode keeps the bytes unchanged on systems that translate line ends in text files.
        std::ofstream out(folder / seed.name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()),
                  static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + (folder / seed.name).string());
    }
}

}  // namespace

// Returns 2 for a wrong call, 1 when a seed could not be made or written, and 0 otherwise. A
// failure stops the run, and the folders written before it remain.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_make_seeds <folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    try {
        const std::vector<Seed> bmp = WithCuts(BmpSeeds());
        const std::vector<Seed> jpeg = WithCuts(JpegSeeds());
        const std::vector<Seed> png = WithCuts(PngSeeds());
        const std::vector<Seed> webp = WithCuts(WebpSeeds());
        WriteAll(root / "bmp_reader", bmp);
        WriteAll(root / "jpeg_reader", jpeg);
        WriteAll(root / "jpeg_bands", WithCuts(TallJpegSeeds()));
        WriteAll(root / "png_reader", png);
        WriteAll(root / "webp_reader", webp);
        // Uses the root as its scratch folder, which exists by now because WriteAll has created
        // the folders below it. Moving this line ahead of the first WriteAll would leave it
        // nowhere to write on a fresh run.
        const std::vector<Seed> tiff = TiffSeeds(root);
        std::filesystem::remove(root / "seed.tif");
        const std::vector<Seed> heif = HeifSeeds();
        WriteAll(root / "tiff_reader", tiff);
        WriteAll(root / "heif_reader", heif);

        // Reader choice: whole files of both kinds, a few cut ones, content of neither kind,
        // and bytes that read as file names with and without a known extension.
        std::vector<Seed> mixed;
        // All formats meet in one folder here, so seed names have to differ between formats as
        // well as within one; hence prefixes such as "png_" and "tiff_".
        for (std::size_t i = 0; i < bmp.size(); i += 3) mixed.push_back(bmp[i]);
        for (std::size_t i = 0; i < jpeg.size(); i += 3) mixed.push_back(jpeg[i]);
        for (std::size_t i = 0; i < png.size(); i += 5) mixed.push_back(png[i]);
        for (std::size_t i = 0; i < webp.size(); i += 3) mixed.push_back(webp[i]);
        for (std::size_t i = 0; i < tiff.size(); i += 5) mixed.push_back(tiff[i]);
        for (std::size_t i = 0; i < heif.size(); i += 5) mixed.push_back(heif[i]);
        // The text of the name is itself the content of the file, and the prefix keeps these seeds
        // apart from the others in the folder.
        for (const std::string name :
             {"picture.bmp", "a.b.JPG", "x.jpeg", "BMx.jpg", "no_dot", "GIF89a"})
            mixed.push_back({"name_" + name, Bytes(name.begin(), name.end())});
        WriteAll(root / "reader_choice", mixed);
        WriteAll(root / "text_to_number", TextSeeds());
        WriteAll(root / "labelling", LabellingSeeds());
        const std::vector<Seed> sheet = SheetSeeds(root);
        WriteAll(root / "sheet", sheet);
        // The texts and masks are built a second time just to be counted, with the same result.
        // The tall JPEG files are not part of the JPEG number.
        std::cout << "seeds: " << bmp.size() << " BMP, " << jpeg.size() << " JPEG, " << png.size()
                  << " PNG, " << webp.size() << " WebP, " << tiff.size() << " TIFF, " << heif.size()
                  << " HEIF, " << mixed.size() << " mixed, " << TextSeeds().size() << " texts, "
                  << LabellingSeeds().size() << " masks, " << sheet.size() << " sheets\n";
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
