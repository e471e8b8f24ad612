// A JPEG decoded in bands of rows on several cores, each band exactly as the decoding of the
// whole picture gives it.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <optional>

#include "imaging/jpeg_coded_input.h"
#include "imaging/jpeg_decompressor.h"
#include "imaging/jpeg_reader.h"
#include "imaging/picture_sink.h"

namespace wirolit::jpeg_internal {

// What the bands came to.
struct BandOutcome {
    // A band's decompressor met a fatal error; `code` is the installed library's code of the
    // error of the topmost band that met one.
    bool failed = false;
    int code = 0;
    // A read of the file failed (not its end, which the bands handle as the library does).
    bool readFailed = false;
};

// Decodes the picture whose header `decompressor` has read from `file`, where the picture starts
// at offset `start`, and whose decompression it has started, into `sink` in at most `bands` bands
// (0: as many as the picture's size and the usable cores call for), and releases the
// decompressor; the other bands read the stream's bytes from `coded` (none when no other reader
// can reach them). None when the file does not decode in bands (anything but a baseline colour
// file in one interleaved scan decoded to its colours, read from a regular file or from memory,
// with the rows for at least two bands): nothing has been decoded then, and the caller decodes it
// in one pass.
std::optional<BandOutcome> DecodeInBands(Decompressor& decompressor, std::FILE* file,
                                         const std::optional<CodedInput>& coded, off_t start,
                                         ColourOutput colours, int bands, PictureSink& sink);

}  // namespace wirolit::jpeg_internal
