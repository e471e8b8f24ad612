// The SSE intrinsics where they are at hand: on x86 (SSE2 always, SSSE3 on nearly every
// processor, asked at run time), and on WebAssembly built with SIMD128 through emscripten's SSE
// headers (the threaded web flavour). The other web flavour has no SIMD and takes plain loops.
#pragma once

#if defined(__x86_64__) || defined(__i386__) || defined(__wasm_simd128__)
#define WIROLIT_SSE 1
#include <immintrin.h>
#else
#define WIROLIT_SSE 0
#endif

namespace wirolit {

// Whether SSSE3's byte shuffles may run here.
inline bool HasByteShuffles() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("ssse3");
#else
    return WIROLIT_SSE;
#endif
}

}  // namespace wirolit
