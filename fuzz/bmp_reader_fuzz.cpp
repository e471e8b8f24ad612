// The BMP reader on any bytes.
#include "imaging/bmp_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::ReadStream(data, size, wirolit::ReadBmp);
    return 0;
}
