// A reader run on the fuzzer's bytes as a read-only stream: a picture or one of the reader's
// errors, nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/bitmap.h"
#include "platform/errors.h"

namespace wirolit::fuzz {

template <typename Reader>
void ReadStream(const std::uint8_t* data, std::size_t size, Reader read) {
    std::FILE* file =
        size == 0 ? std::tmpfile() : fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return;
    try {
        const Bitmap picture = read(file);
        if (!picture.Empty()) {
            // Every pixel of a picture that was read can be read back.
            volatile ColourValue last = picture.Pixel(picture.Width() - 1, picture.Height() - 1);
            (void)last;
        }
    } catch (const Exception&) {
    }
    std::fclose(file);
}

}  // namespace wirolit::fuzz
