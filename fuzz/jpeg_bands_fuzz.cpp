// The banded decoding of a JPEG against the one-pass decoding of the same bytes, read from a
// file as the loading does: both give the same pixels, or both fail with the same error.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <typeinfo>

#include "imaging/jpeg_reader.h"
#include "platform/errors.h"

namespace {

// The picture, or the error's kind and message.
struct Outcome {
    std::optional<wirolit::Bitmap> picture;
    std::string error;
};

Outcome Decode(int descriptor, int bands) {
    Outcome outcome;
    // The copy of the descriptor shares its position: both decodings start at the first byte.
    if (lseek(descriptor, 0, SEEK_SET) != 0) std::abort();
    std::FILE* file = fdopen(dup(descriptor), "rb");
    if (!file) std::abort();
    try {
        outcome.picture = wirolit::ReadJpegInBands(file, wirolit::ColourOutput::TrueColour, bands);
    } catch (const wirolit::Exception& error) {
        outcome.error = std::string(typeid(error).name()) + ": " + error.Message();
    }
    std::fclose(file);
    return outcome;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int descriptor = memfd_create("jpeg", MFD_CLOEXEC);
    if (descriptor < 0) return 0;
    if (size > 0 && write(descriptor, data, size) != static_cast<ssize_t>(size)) std::abort();
    const Outcome plain = Decode(descriptor, 1);
    const Outcome banded = Decode(descriptor, 3);
    close(descriptor);
    if (plain.error != banded.error) std::abort();
    if (plain.picture.has_value() != banded.picture.has_value()) std::abort();
    if (plain.picture && !SamePixels(*plain.picture, *banded.picture)) std::abort();
    return 0;
}
