// The HEIF library, loaded the first time a file may be HEIF. Linked to the programs, the
// library and the codecs it brings would be loaded and would set themselves up at every start,
// whatever pictures are read.
#pragma once

#include <libheif/heif.h>

namespace wirolit {

// The library's functions that the HEIF reader calls, under their names less "heif_".
struct HeifLibrary {
    decltype(&heif_init) init;
    decltype(&heif_deinit) deinit;
    decltype(&heif_check_filetype) check_filetype;
    decltype(&heif_context_alloc) context_alloc;
    decltype(&heif_context_free) context_free;
    decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
    decltype(&heif_context_read_from_reader) context_read_from_reader;
    decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle;
    decltype(&heif_image_handle_get_width) image_handle_get_width;
    decltype(&heif_image_handle_get_height) image_handle_get_height;
    decltype(&heif_image_handle_get_ispe_width) image_handle_get_ispe_width;
    decltype(&heif_image_handle_get_ispe_height) image_handle_get_ispe_height;
    decltype(&heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel;
    decltype(&heif_image_handle_release) image_handle_release;
    decltype(&heif_decoding_options_alloc) decoding_options_alloc;
    decltype(&heif_decoding_options_free) decoding_options_free;
    decltype(&heif_decode_image) decode_image;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
    decltype(&heif_image_get_width) image_get_width;
    decltype(&heif_image_get_height) image_get_height;
    decltype(&heif_image_get_bits_per_pixel_range) image_get_bits_per_pixel_range;
    decltype(&heif_image_is_premultiplied_alpha) image_is_premultiplied_alpha;
    decltype(&heif_image_release) image_release;
};

// The library, loaded on the first call and kept for the rest of the process. Throws
// EInvalidGraphic when it cannot be loaded, and tries again on the next call.
const HeifLibrary& Heif();

}  // namespace wirolit
