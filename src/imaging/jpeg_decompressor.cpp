/*
 * Sets up a libjpeg decompressor and copies its rows into a sink's writer in small batches. The
 * constructor installs the error handlers, so it has to run before any library call. SetParameters
 * follows the header, since it chooses by the component count found there, and ReadRowsDirectly
 * then loops until `end` or until StopReading ends it.
 */
#include "imaging/jpeg_decompressor.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/interruption.h"

namespace wirolit::jpeg_internal {

namespace {

[[noreturn]] void ExitDecoding(j_common_ptr cinfo) {
    // The cast holds because `pub` is the first member of ErrorManager, so the library's pointer
    // to it is also the address of the whole. The jump lands in the Guarded call that last set
    // `exit`, which must still be running.
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->exit, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

}  // namespace

Decompressor::Decompressor() {
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ExitDecoding;
    errors.pub.emit_message = IgnoreMessage;
}

void SetParameters(jpeg_decompress_struct& cinfo, ColourOutput colours) {
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.buffered_image = FALSE;
    switch (cinfo.num_components) {
        case 1:
            cinfo.out_color_space = JCS_GRAYSCALE;
            cinfo.quantize_colors = TRUE;
            // Gray output has one component, for which the library uses its one-pass quantiser, so
            // two_pass_quantize is left alone here.
            cinfo.desired_number_of_colors = 236;
            cinfo.dither_mode = JDITHER_FS;
            break;
        case 3:
            if (colours == ColourOutput::Palette) {
                cinfo.out_color_space = JCS_RGB;
                cinfo.quantize_colors = TRUE;
                cinfo.desired_number_of_colors = 236;
                cinfo.two_pass_quantize = TRUE;
                cinfo.dither_mode = JDITHER_FS;
                break;
            }
            // The same samples as JCS_RGB, in the picture's byte order.
            cinfo.out_color_space = JCS_EXT_BGR;
            cinfo.quantize_colors = FALSE;
            break;
        case 4:
            // YCCK files come out as CMYK too.
            cinfo.out_color_space = JCS_CMYK;
            cinfo.quantize_colors = FALSE;
            break;
        default:
            throw EInvalidGraphic("JPEG image with " + std::to_string(cinfo.num_components) +
                                  " colour components is not supported");
    }
}

// It holds no objects with destructors, since a fatal error leaves it through longjmp.
bool StopReading(const std::atomic<bool>* stop) {
    if (stop != nullptr) return stop->load(std::memory_order_relaxed);
    CheckInterruption();
    return false;
}

void ReadRowsDirectly(jpeg_decompress_struct& cinfo, RowWriter& writer, JDIMENSION end,
                      JDIMENSION offset, const std::atomic<bool>* stop) {
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < end && !StopReading(stop)) {
        const JDIMENSION first = cinfo.output_scanline;
        // With `end` 40 and 32 rows read, this asks for min(16, 8) = 8 rows; with `offset` 100
        // they are picture rows 132 to 139.
        const JDIMENSION count = std::min(kRowsPerCall, end - first);
        const auto row = static_cast<std::int32_t>(offset + first);
        writer.Rows(row, static_cast<std::int32_t>(count), rows);
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
        // Only the `read` rows are reported; the others asked for come round again, as
        // output_scanline has moved by `read` alone.
        writer.Written(row, static_cast<std::int32_t>(read));
    }
}

}  // namespace wirolit::jpeg_internal
