# The web build: the core and its unit tests as WebAssembly, with emscripten's toolchain
# (emcmake) and the decoding libraries that scripts/build-web makes from Debian's sources.
#
#   WIROLIT_WEB_DEPS     the libraries' install prefixes, one per library
#   WIROLIT_WEB_THREADS  the threaded flavour: -pthread, and SIMD for the core; otherwise one
#                        thread and no SIMD, which runs on a page without cross-origin isolation
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "WIROLIT_WEB builds with emscripten: configure with emcmake cmake")
endif()
set(WIROLIT_WEB_DEPS "" CACHE STRING "The install prefixes of the web libraries")
option(WIROLIT_WEB_THREADS "The threaded flavour: -pthread and -msimd128" OFF)

# The libraries are searched in their prefixes alone, never on the build machine.
list(APPEND CMAKE_PREFIX_PATH ${WIROLIT_WEB_DEPS})
list(APPEND CMAKE_FIND_ROOT_PATH ${WIROLIT_WEB_DEPS})

# Every error of the core is an exception: emscripten's exception handling (the variant its
# prebuilt system libraries come in), in the code and at the link.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
if(WIROLIT_WEB_THREADS)
    # Every object of a threaded program is built with -pthread, the libraries' too. The byte
    # shuffles of the 24-bit kernels come from emscripten's SSSE3 headers, on SIMD128.
    add_compile_options(-pthread -msimd128 -mssse3)
    # A growing shared memory slows JavaScript's reads of it, not the core's own code.
    add_link_options(-pthread -Wno-pthreads-mem-growth)
endif()
# Pictures of hundreds of megabytes; long double (quadruple on wasm) printed in full.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sPRINTF_LONG_DOUBLE=1)

# libtiff is linked statically, with the zlib of its Deflate codec.
find_package(ZLIB REQUIRED)
