// The banded decoding of a JPEG against the one-pass decoding of the same bytes, read from a
// file as the loading does and from the bytes in memory as a web page's file is read: all give
// the same pixels, or all fail with the same error. The body
// detected while decoding in bands is the one detected in the one-pass picture, or the decoding
// fails with the same error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <utility>

#include "detection/segmentation.h"
#include "imaging/jpeg_decompressor.h"
#include "imaging/jpeg_reader.h"
#include "platform/errors.h"

namespace {

// The picture, or the error's kind and message.
struct Outcome {
    std::optional<wirolit::Bitmap> picture;
    std::string error;
};

// Runs `read` on a stream of the bytes from their first; the error's kind and message, or "".
template <typename Read>
std::string ReadFrom(int descriptor, Read read) {
    // The copy of the descriptor shares its position: every decoding starts at the first byte.
    if (lseek(descriptor, 0, SEEK_SET) != 0) std::abort();
    std::FILE* file = fdopen(dup(descriptor), "rb");
    if (!file) std::abort();
    std::string error;
    try {
        read(file);
    } catch (const wirolit::Exception& caught) {
        error = std::string(typeid(caught).name()) + ": " + caught.Message();
    }
    std::fclose(file);
    return error;
}

Outcome Decode(int descriptor, int bands) {
    Outcome outcome;
    outcome.error = ReadFrom(descriptor, [&](std::FILE* file) {
        outcome.picture = wirolit::ReadJpegInBands(file, wirolit::ColourOutput::TrueColour, bands);
    });
    return outcome;
}

// The decoding in `bands` bands of the bytes in memory, which fmemopen opens only when there are
// some.
Outcome DecodeInMemory(const std::uint8_t* data, std::size_t size, int bands) {
    Outcome outcome;
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) std::abort();
    try {
        wirolit::BitmapSink sink;
        wirolit::ReadJpegBytesInto(file, std::span(data, size), wirolit::ColourOutput::TrueColour,
                                   sink, bands);
        outcome.picture = std::move(sink.Picture());
    } catch (const wirolit::Exception& caught) {
        outcome.error = std::string(typeid(caught).name()) + ": " + caught.Message();
    }
    std::fclose(file);
    return outcome;
}

constexpr std::int32_t kThreshold = 382;

// The body found in `picture` as the window finds it.
wirolit::DetectedBody Detect(const wirolit::Bitmap& picture) {
    wirolit::MaskSink sink(kThreshold);
    sink.Take(picture.Clone());
    return sink.Finish();
}

bool SameBody(const wirolit::DetectedBody& a, const wirolit::DetectedBody& b) {
    if (a.width != b.width || a.height != b.height || a.objectPixelCount != b.objectPixelCount ||
        a.firstObjectRow != b.firstObjectRow || a.lastObjectRow != b.lastObjectRow) {
        return false;
    }
    for (std::int32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.mask.Row(y), b.mask.Row(y), a.mask.Stride()) != 0) return false;
    }
    return true;
}

bool SamePixels(const wirolit::Bitmap& a, const wirolit::Bitmap& b) {
    if (a.Format() != b.Format() || a.Width() != b.Width() || a.Height() != b.Height()) {
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(a.Width()) * a.BitsPerPixel() / 8;
    for (std::int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.Row(y), b.Row(y), bytes) != 0) return false;
    }
    return true;
}

// Pictures above this many pixels are left to the one-pass reader's target: this one decodes each
// input four times, and a header that declares a large picture over a few bytes of data would
// spend the run's time filling gray rows instead of finding new paths.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 20;

// Whether the header declares a picture small enough for this target; unreadable headers are
// kept, for both decodings must fail alike on them.
bool SmallEnough(const std::uint8_t* data, std::size_t size) {
    wirolit::jpeg_internal::Decompressor decompressor;
    std::uint64_t pixels = 0;
    const bool read = wirolit::jpeg_internal::Guarded(decompressor, [&] {
        jpeg_create_decompress(&decompressor.cinfo);
        jpeg_mem_src(&decompressor.cinfo, data, static_cast<unsigned long>(size));
        jpeg_read_header(&decompressor.cinfo, TRUE);
        pixels = std::uint64_t{decompressor.cinfo.image_width} * decompressor.cinfo.image_height;
    });
    return !read || pixels <= kMaxPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!SmallEnough(data, size)) return 0;
    const int descriptor = memfd_create("jpeg", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    if (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size)) std::abort();
    const Outcome plain = Decode(descriptor, 1);
    const Outcome banded = Decode(descriptor, 3);
    wirolit::DetectedBody detected;
    const std::string detectedError = ReadFrom(descriptor, [&](std::FILE* file) {
        wirolit::MaskSink sink(kThreshold);
        wirolit::ReadJpegInto(file, wirolit::ColourOutput::TrueColour, sink, 3);
        detected = sink.Finish();
    });
    close(descriptor);
    if (plain.error != banded.error || plain.error != detectedError) std::abort();
    if (size > 0) {
        const Outcome inMemory = DecodeInMemory(data, size, 3);
        if (plain.error != inMemory.error) std::abort();
        if (plain.picture && !SamePixels(*plain.picture, *inMemory.picture)) std::abort();
    }
    if (plain.picture.has_value() != banded.picture.has_value()) std::abort();
    if (plain.picture && !SamePixels(*plain.picture, *banded.picture)) std::abort();
    if (plain.picture && !SameBody(Detect(*plain.picture), detected)) std::abort();
    return 0;
}
