# The web build: the core and its unit tests as WebAssembly, with emscripten's toolchain
# (emcmake) and the decoding libraries that scripts/build-web makes from Debian's sources.
#
#   WIROLIT_WEB_DEPS     the libraries' install prefixes, one per library
#   WIROLIT_WEB_THREADS  the threaded flavour: -pthread; otherwise one thread, which runs on a
#                        page without cross-origin isolation
if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "WIROLIT_WEB builds with emscripten: configure with emcmake cmake")
endif()
set(WIROLIT_WEB_DEPS "" CACHE STRING "The install prefixes of the web libraries")
option(WIROLIT_WEB_THREADS "The threaded flavour: -pthread" OFF)

# The libraries are searched in their prefixes alone, never on the build machine.
list(APPEND CMAKE_PREFIX_PATH ${WIROLIT_WEB_DEPS})
list(APPEND CMAKE_FIND_ROOT_PATH ${WIROLIT_WEB_DEPS})

# The core optimised as one program at the link (its objects as LLVM bitcode): calls across its
# rooms inlined, a fifth off a sheet photo's measurement in the single flavour.
add_compile_options(-flto)
add_link_options(-flto)
# Both flavours use WebAssembly's SIMD: the byte shuffles of the 24-bit kernels come from
# emscripten's SSSE3 headers, on SIMD128 (the libraries are built with -msimd128 too).
add_compile_options(-msimd128 -mssse3)
# Every error of the core is an exception, in the code and at the link. The single flavour
# throws WebAssembly's own exceptions (and jumps with them out of libjpeg's errors), which cost
# nothing until one is thrown: emscripten's own handling calls through JavaScript for every call
# that may throw wherever a destructor or a handler waits, a tenth of the time of a large
# picture's measurement. The threaded flavour keeps emscripten's: the threaded system libraries
# of WebAssembly's exceptions that Debian's emscripten 3.1.6 comes with (on clang 14) lose a
# thrown exception, which no handler then catches.
if(WIROLIT_WEB_THREADS)
    # Every object of a threaded program is built with -pthread, the libraries' too. A growing
    # shared memory slows JavaScript's reads of it, not the core's own code.
    add_compile_options(-fexceptions -pthread)
    add_link_options(-fexceptions -pthread -Wno-pthreads-mem-growth)
else()
    add_compile_options(-fwasm-exceptions -sSUPPORT_LONGJMP=wasm)
    add_link_options(-fwasm-exceptions -sSUPPORT_LONGJMP=wasm)
endif()
# Pictures of hundreds of megabytes; long double (quadruple on wasm) printed in full.
add_link_options(-sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sPRINTF_LONG_DOUBLE=1)

# libtiff is linked statically, with the zlib of its Deflate codec.
find_package(ZLIB REQUIRED)
