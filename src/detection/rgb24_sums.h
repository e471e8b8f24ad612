// R + G + B of sixteen 24-bit pixels at a time, for processors with byte shuffles. The compiler's
// own vectorisation of the three-byte stride spends most of its time taking the channels apart;
// here each pixel's blue + green and red are picked into adjacent bytes and summed by one
// multiply-add.
#pragma once

#include <cstdint>

#include "platform/sse.h"

namespace wirolit {

#if WIROLIT_SSE

// The sums of the pixels at p[0..48): pixels 0 to 7 in `low`, 8 to 15 in `high`, 16-bit lanes.
__attribute__((target("ssse3"))) inline void SumsOf16Rgb24(const std::uint8_t* p, __m128i& low,
                                                           __m128i& high) {
    // Four pixels of a 12-byte group: blue and green of each as a pair, then red beside a zero.
    const __m128i pick = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, -1, 5, -1, 8, -1, 11, -1);
    const __m128i ones = _mm_set1_epi8(1);
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i g0 = _mm_maddubs_epi16(_mm_shuffle_epi8(a0, pick), ones);
    const __m128i g1 = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_alignr_epi8(a1, a0, 12), pick), ones);
    const __m128i g2 = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_alignr_epi8(a2, a1, 8), pick), ones);
    const __m128i g3 = _mm_maddubs_epi16(_mm_shuffle_epi8(_mm_srli_si128(a2, 4), pick), ones);
    low = _mm_add_epi16(_mm_unpacklo_epi64(g0, g1), _mm_unpackhi_epi64(g0, g1));
    high = _mm_add_epi16(_mm_unpacklo_epi64(g2, g3), _mm_unpackhi_epi64(g2, g3));
}

#endif

}  // namespace wirolit
