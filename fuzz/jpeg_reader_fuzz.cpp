// The JPEG reader on any bytes, through the product's error handling and decoder settings.
#include "imaging/jpeg_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::ReadStream(data, size, wirolit::ReadJpeg);
    return 0;
}
