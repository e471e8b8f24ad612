/*
 * Binds the HEIF library at run time and hands out one shared table of its functions. The first
 * call of Heif() runs Load(), which opens the library and has Resolve() fill the table by symbol
 * name. A failure at either step throws, so callers that get a table can use its members without
 * null checks.
 */
#include "imaging/heif_library.h"

#include <dlfcn.h>

#include "platform/errors.h"

namespace wirolit {

namespace {

// `Function` is deduced from the table's field, whose type comes from the library's header. The
// cast is therefore right as long as the name passed matches the field; the compiler cannot check
// that pairing.
template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) throw EInvalidGraphic("HEIF library cannot be loaded");
}

HeifLibrary Load() {
    // Kept loaded: the library's codecs register themselves once, for the whole process.
    void* library = dlopen(WIROLIT_HEIF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw EInvalidGraphic("HEIF library cannot be loaded");
    // A function added to HeifLibrary needs its own Resolve() line below, otherwise its pointer
    // stays null from this initialisation.
    HeifLibrary heif{};
    Resolve(library, "heif_init", heif.init);
    Resolve(library, "heif_deinit", heif.deinit);
    Resolve(library, "heif_check_filetype", heif.check_filetype);
    Resolve(library, "heif_context_alloc", heif.context_alloc);
    Resolve(library, "heif_context_free", heif.context_free);
    Resolve(library, "heif_context_set_maximum_image_size_limit",
            heif.context_set_maximum_image_size_limit);
    Resolve(library, "heif_context_read_from_reader", heif.context_read_from_reader);
    Resolve(library, "heif_context_get_primary_image_handle",
            heif.context_get_primary_image_handle);
    Resolve(library, "heif_image_handle_get_width", heif.image_handle_get_width);
    Resolve(library, "heif_image_handle_get_height", heif.image_handle_get_height);
    Resolve(library, "heif_image_handle_get_ispe_width", heif.image_handle_get_ispe_width);
    Resolve(library, "heif_image_handle_get_ispe_height", heif.image_handle_get_ispe_height);
    Resolve(library, "heif_image_handle_has_alpha_channel", heif.image_handle_has_alpha_channel);
    Resolve(library, "heif_image_handle_release", heif.image_handle_release);
    Resolve(library, "heif_decoding_options_alloc", heif.decoding_options_alloc);
    Resolve(library, "heif_decoding_options_free", heif.decoding_options_free);
    Resolve(library, "heif_decode_image", heif.decode_image);
    Resolve(library, "heif_image_get_plane_readonly", heif.image_get_plane_readonly);
    Resolve(library, "heif_image_get_width", heif.image_get_width);
    Resolve(library, "heif_image_get_height", heif.image_get_height);
    Resolve(library, "heif_image_get_bits_per_pixel_range", heif.image_get_bits_per_pixel_range);
    Resolve(library, "heif_image_is_premultiplied_alpha", heif.image_is_premultiplied_alpha);
    Resolve(library, "heif_image_release", heif.image_release);
    return heif;
}

}  // namespace

const HeifLibrary& Heif() {
    // Initialised once even when several threads call first at the same time. If Load() throws,
    // the static remains uninitialised, which is why a later call runs Load() again.
    static const HeifLibrary library = Load();
    return library;
}

}  // namespace wirolit
