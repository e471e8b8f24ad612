// The TIFF reader on any bytes: a picture or one of the reader's errors, nothing printed.
#include "imaging/tiff_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::ReadStream(data, size, wirolit::ReadTiff);
    return 0;
}
