// The brands that a HEIF file's type box names, read without the HEIF library.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace wirolit {

// The brands of HEIF still images and sequences, HEVC- and AV1-coded.
inline constexpr std::array<std::string_view, 8> kHeifBrands = {"heic", "heix", "heim", "heis",
                                                                "mif1", "msf1", "avif", "avis"};
// The brands of AV1-coded ones.
inline constexpr std::array<std::string_view, 2> kAvifBrands = {"avif", "avis"};

// Whether the file type box at the start names one of `brands` as its main brand or among the
// compatible brands that the bytes at hand hold.
bool NamesBrand(std::span<const std::uint8_t> start, std::span<const std::string_view> brands);

}  // namespace wirolit
