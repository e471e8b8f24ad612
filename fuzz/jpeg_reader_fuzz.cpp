// The JPEG reader on any bytes, through the product's error handling and decoder settings.
#include "imaging/jpeg_reader.h"
#include "memory_file.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::MemoryFile file(data, size);
    if (!file.get()) return 0;
    try {
        const wirolit::Bitmap picture = wirolit::ReadJpeg(file.get());
        if (picture.Width() > 0 && picture.Height() > 0) {
            volatile wirolit::ColourValue last =
                picture.Pixel(picture.Width() - 1, picture.Height() - 1);
            (void)last;
        }
    } catch (const wirolit::Exception&) {
    }
    return 0;
}
