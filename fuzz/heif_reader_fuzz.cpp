// The HEIF reader on any bytes, HEVC- and AV1-coded: a picture or one of the reader's errors.
#include "imaging/heif_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    wirolit::fuzz::ReadStream(data, size, wirolit::ReadHeif);
    return 0;
}
