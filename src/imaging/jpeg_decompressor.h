// The libjpeg decompressor as the JPEG reader and its bands drive it alike: fatal errors caught
// through longjmp, the decoding parameters of the product, and rows read straight into a sink's
// writer. The same settings in every decompressor make every band decode its rows exactly as the
// one-pass decoding does.
#pragma once

#include <atomic>
#include <csetjmp>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "imaging/jpeg_reader.h"
#include "imaging/picture_sink.h"

namespace wirolit::jpeg_internal {

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf exit;
};

// The decompressor, released however decoding ends. Zeroed first, so that releasing it is safe
// even when its creation failed. Fatal errors leave the library through `errors.exit`; warnings
// are ignored.
struct Decompressor {
    Decompressor();
    ~Decompressor() { Release(); }
    // Frees the library's memory at once; the error manager keeps the last message code. Safe
    // to call again.
    void Release() { jpeg_destroy_decompress(&cinfo); }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
};

// Runs `step` with the decompressor's fatal errors caught: false when the library raised one,
// whose code is then in the error manager. `step` runs libjpeg calls, so it holds no objects
// with destructors.
template <typename Step>
bool Guarded(Decompressor& decompressor, Step step) {
    if (setjmp(decompressor.errors.exit) != 0) return false;
    step();
    return true;
}

// Rows handed to the library per call; it fills as many as its row group allows.
inline constexpr JDIMENSION kRowsPerCall = 16;
static_assert(kRowsPerCall <= kMaxRowsPerWrite);

// The decoding parameters for a file whose header has been read: full size, the floating-point
// inverse DCT, fancy upsampling and block smoothing, a progressive file in one go, and the output
// colours of the file's component count (see ReadJpeg). Throws EInvalidGraphic for a component
// count other than 1, 3 and 4.
void SetParameters(jpeg_decompress_struct& cinfo, ColourOutput colours);

// Reads the decompressor's rows up to `end` straight into the writer's rows, its row r as
// picture row r + `offset`. It runs libjpeg calls: a fatal error leaves it through longjmp.
// Between the library's calls it asks whether to stop: on the calling thread (`stop` null) its
// interruption check, which throws Interrupted; on a helper thread `stop`, read relaxed, which
// ends the reading early, the rows left unread.
void ReadRowsDirectly(jpeg_decompress_struct& cinfo, RowWriter& writer, JDIMENSION end,
                      JDIMENSION offset = 0, const std::atomic<bool>* stop = nullptr);

// True when the reading should end: `stop` set, or, with none, the calling thread's
// interruption check asking to stop (it throws Interrupted then).
bool StopReading(const std::atomic<bool>* stop);

}  // namespace wirolit::jpeg_internal
