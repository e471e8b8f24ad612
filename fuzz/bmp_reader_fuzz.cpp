// The BMP reader on any bytes: a picture or one of the reader's errors, nothing else.
#include "imaging/bmp_reader.h"
#include "memory_file.h"
#include "platform/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::MemoryFile file(data, size);
    if (!file.get()) return 0;
    try {
        const wirolit::Bitmap picture = wirolit::ReadBmp(file.get());
        if (picture.Width() > 0 && picture.Height() > 0) {
            // Every pixel of a picture that was read can be read back.
            volatile wirolit::ColourValue last =
                picture.Pixel(picture.Width() - 1, picture.Height() - 1);
            (void)last;
        }
    } catch (const wirolit::Exception&) {
    }
    return 0;
}
