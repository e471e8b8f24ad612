// The pixel code of column x of a row in each packed storage of a bitmap: the palette index, the
// 16-bit word, or the bit of a one-bit mask. Pictures with few codes are classified through a
// table from code to result.
#pragma once

#include <cstdint>

namespace wirolit {

inline std::uint32_t ByteCode(const std::uint8_t* row, std::int32_t x) {
    return row[x];
}
inline std::uint32_t Word16Code(const std::uint8_t* row, std::int32_t x) {
    return row[2 * x] | (std::uint32_t{row[2 * x + 1]} << 8);
}
inline std::uint32_t NibbleCode(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
}
inline std::uint32_t BitCode(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}
inline std::uint32_t MaskBitCode(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] >> (x & 7)) & 1;
}

}  // namespace wirolit
