// The JPEG reader on any bytes, through the product's error handling and decoder settings, for
// screens of every depth: the parity of the input's length chooses colour files as decoded or
// through the two-pass quantiser, so that each input is decoded once and both ways are fed
// whole files as well as damaged ones.
#include "imaging/jpeg_reader.h"
#include "read_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const wirolit::ColourOutput colours =
        size % 2 != 0 ? wirolit::ColourOutput::Palette : wirolit::ColourOutput::TrueColour;
    wirolit::fuzz::ReadStream(
        data, size, [colours](std::FILE* file) { return wirolit::ReadJpeg(file, colours); });
    return 0;
}
