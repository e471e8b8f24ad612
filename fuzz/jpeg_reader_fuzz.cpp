// The JPEG reader on any bytes, through the product's error handling and decoder settings, for
// screens of every depth: colour files as decoded and through the two-pass quantiser.
#include "imaging/jpeg_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const wirolit::ColourOutput colours :
         {wirolit::ColourOutput::TrueColour, wirolit::ColourOutput::Palette}) {
        wirolit::fuzz::ReadStream(
            data, size, [colours](std::FILE* file) { return wirolit::ReadJpeg(file, colours); });
    }
    return 0;
}
