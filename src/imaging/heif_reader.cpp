#include "imaging/heif_reader.h"

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <libheif/heif.h>

#include "imaging/file_stretch.h"
#include "imaging/heif_brands.h"
#include "imaging/heif_decoded_sizes.h"
#include "imaging/heif_library.h"
#include "imaging/over_white.h"
#include "platform/cores.h"
#include "platform/errors.h"
#include "platform/helper_bands.h"

namespace wirolit {

namespace {

// The largest width or height the library is let to accept; kMaxBitmapPixels bounds the area.
constexpr int kLargestSide = 32768;

// A decoded picture is copied into the bitmap in bands of about this many pixels, at most
// kMaxCopyBands of them at once.
constexpr std::int64_t kPixelsPerCopyBand = std::int64_t{1} << 20;
constexpr std::int64_t kMaxCopyBands = 16;

// The stream as the library reads it: positions count from the stream's first byte.
struct Source {
    std::FILE* file = nullptr;
    off_t base = 0;
    std::int64_t size = 0;
    bool readFailed = false;
};

Source& SourceOf(void* userData) {
    return *static_cast<Source*>(userData);
}

std::int64_t GetPosition(void* userData) {
    const Source& source = SourceOf(userData);
    return ftello(source.file) - source.base;
}

int Read(void* data, std::size_t size, void* userData) {
    Source& source = SourceOf(userData);
    if (std::fread(data, 1, size, source.file) == size) return 0;
    if (std::ferror(source.file)) source.readFailed = true;
    return 1;
}

int Seek(std::int64_t position, void* userData) {
    Source& source = SourceOf(userData);
    if (position < 0 || position > source.size) return 1;
    return fseeko(source.file, static_cast<off_t>(source.base + position), SEEK_SET) == 0 ? 0 : 1;
}

heif_reader_grow_status WaitForFileSize(std::int64_t target, void* userData) {
    return target <= SourceOf(userData).size ? heif_reader_grow_status_size_reached
                                             : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader = {1, GetPosition, Read, Seek, WaitForFileSize};

// Whether a picture that decoding makes is larger than is held. A grid's canvas and a coded
// picture are made at their own sizes before they are cropped to the size the file declares, so
// that a small file could have them fill gigabytes. The stream's position is kept.
bool DecodedPictureTooLarge(Source& source) {
    const off_t position = ftello(source.file);
    const FileBytes read = [&source](std::uint64_t offset, std::span<std::uint8_t> out) {
        const auto size = static_cast<std::uint64_t>(source.size);
        if (offset > size || out.size() > size - offset) return false;
        const off_t at = source.base + static_cast<off_t>(offset);
        if (ftello(source.file) != at && fseeko(source.file, at, SEEK_SET) != 0) return false;
        if (std::fread(out.data(), 1, out.size(), source.file) == out.size()) return true;
        if (std::ferror(source.file)) source.readFailed = true;
        return false;
    };
    const std::vector<PictureSize> sizes =
        DecodedPictureSizes(read, static_cast<std::uint64_t>(source.size));
    if (source.readFailed || position < 0 || fseeko(source.file, position, SEEK_SET) != 0)
        throw EReadError();
    return std::any_of(sizes.begin(), sizes.end(), [](const PictureSize& size) {
        return size.width > kLargestSide || size.height > kLargestSide ||
               size.width * size.height > static_cast<std::uint64_t>(kMaxBitmapPixels);
    });
}

// The library's plugins are registered for the time of one read.
struct Library {
    Library() { Heif().init(nullptr); }
    ~Library() { Heif().deinit(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

struct ContextFree {
    void operator()(heif_context* context) const { Heif().context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { Heif().image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { Heif().image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { Heif().decoding_options_free(options); }
};

// The library's error as one of ours, with a short text of our own.
void Check(const heif_error& error, const Source& source) {
    if (error.code == heif_error_Ok) return;
    if (source.readFailed) throw EReadError();
    if (error.code == heif_error_Memory_allocation_error ||
        error.subcode == heif_suberror_Security_limit_exceeded)
        throw EOutOfMemory();
    switch (error.code) {
        case heif_error_Invalid_input:
            throw EInvalidGraphic("HEIF file is damaged");
        case heif_error_Unsupported_filetype:
        case heif_error_Unsupported_feature:
            throw EInvalidGraphic("HEIF file uses a feature that is not supported");
        case heif_error_Decoder_plugin_error:
            throw EInvalidGraphic("HEIF image data cannot be decoded");
        default:
            throw EInvalidGraphic("HEIF file cannot be read");
    }
}

}  // namespace

bool IsHeif(std::span<const std::uint8_t> start) {
    // Every HEIF file starts with its file type box; other files do not load the library.
    if (start.size() < 12 || std::memcmp(start.data() + 4, "ftyp", 4) != 0) return false;
    const heif_filetype_result main =
        Heif().check_filetype(start.data(), static_cast<int>(start.size()));
    if (main == heif_filetype_yes_supported || main == heif_filetype_yes_unsupported) return true;
    // The main brand alone does not tell: the compatible brands that the bytes at hand hold.
    return NamesBrand(start, kHeifBrands);
}

bool IsAvif(std::span<const std::uint8_t> start) {
    return IsHeif(start) && NamesBrand(start, kAvifBrands);
}

Bitmap ReadHeif(std::FILE* file) {
    Source source;
    source.file = file;
    const FileStretch stretch = StretchFromHere(file);
    source.base = stretch.base;
    source.size = static_cast<std::int64_t>(stretch.size);

    const Library library;
    const std::unique_ptr<heif_context, ContextFree> context(Heif().context_alloc());
    if (!context) throw EOutOfMemory();
    Heif().context_set_maximum_image_size_limit(context.get(), kLargestSide);
    Check(Heif().context_read_from_reader(context.get(), &kReader, &source, nullptr), source);

    heif_image_handle* primary = nullptr;
    Check(Heif().context_get_primary_image_handle(context.get(), &primary), source);
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);

    // The size as shown (after rotation and cropping) and as coded: both must fit.
    const int width = Heif().image_handle_get_width(handle.get());
    const int height = Heif().image_handle_get_height(handle.get());
    const int codedWidth = Heif().image_handle_get_ispe_width(handle.get());
    const int codedHeight = Heif().image_handle_get_ispe_height(handle.get());
    if (width <= 0 || height <= 0) throw EInvalidGraphic("HEIF image has no pixels");
    if (std::int64_t{width} * height > kMaxBitmapPixels ||
        std::int64_t{codedWidth} * codedHeight > kMaxBitmapPixels)
        throw EOutOfMemory();
    if (DecodedPictureTooLarge(source)) throw EOutOfMemory();

    const bool alpha = Heif().image_handle_has_alpha_channel(handle.get()) != 0;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        Heif().decoding_options_alloc());
    if (!options) throw EOutOfMemory();
    options->convert_hdr_to_8bit = 1;
    // AV1 images go to libaom's decoder: libheif's other AV1 decoder prints a line on the
    // terminal for each damaged stream, and cannot be told not to. A decoder of that name does
    // not decode HEVC, so HEVC images keep the library's own choice.
    options->decoder_id = "aom";
    heif_image* decoded = nullptr;
    Check(Heif().decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                              options.get()),
          source);
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);

    int stride = 0;
    const std::uint8_t* samples =
        Heif().image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    if (samples == nullptr || stride <= 0 ||
        Heif().image_get_width(image.get(), heif_channel_interleaved) != width ||
        Heif().image_get_height(image.get(), heif_channel_interleaved) != height ||
        Heif().image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8)
        throw EInvalidGraphic("HEIF image data cannot be decoded");

    Bitmap picture(width, height, PixelFormat::Rgb24);
    const bool premultiplied = Heif().image_is_premultiplied_alpha(image.get()) != 0;
    const auto copyRows = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            const std::uint8_t* from = samples + static_cast<std::size_t>(stride) * y;
            std::uint8_t* to = picture.Row(y);
            if (alpha) {
                for (int x = 0; x < width; ++x, from += 4, to += 3) {
                    to[0] = OverWhite(from[2], from[3], premultiplied);
                    to[1] = OverWhite(from[1], from[3], premultiplied);
                    to[2] = OverWhite(from[0], from[3], premultiplied);
                }
            } else {
                for (int x = 0; x < width; ++x, from += 3, to += 3) {
                    to[0] = from[2];
                    to[1] = from[1];
                    to[2] = from[0];
                }
            }
        }
    };
    // The first touch of a large picture's fresh pages costs more than the copy itself, and the
    // system serves the page faults of several cores at once.
    const auto bands = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{width} * height / kPixelsPerCopyBand, 1,
                                 std::min<std::int64_t>(kMaxCopyBands, UsableCores())));
    DoRowsInBands(0, height, bands, [&](std::int32_t, std::int32_t top, std::int32_t bottom) {
        copyRows(top, bottom);
    });
    return picture;
}

}  // namespace wirolit
