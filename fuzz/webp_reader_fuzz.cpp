// The WebP reader on any bytes, through the product's error handling and limits.
#include "imaging/webp_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::ReadStream(data, size, [](std::FILE* file) { return wirolit::ReadWebp(file); });
    return 0;
}
