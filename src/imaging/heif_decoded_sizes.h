#pragma once

// The sizes of the pictures that decoding a HEIF file's primary image makes, read from the file's
// own boxes before any decoding. The library makes a grid or overlay canvas at the size its
// description states, and the HEVC decoder a picture at the size its sequence parameter set
// states, whatever size the file declares for the image elsewhere.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace wirolit {

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The luma size that one sequence parameter set NAL unit states (its two-byte header first,
// emulation prevention bytes still in place); nothing for another kind of NAL unit or one cut
// short before the size.
std::optional<PictureSize> SequenceParameterSetSize(std::span<const std::uint8_t> nal);

// Fills `out` with the file's bytes from `offset`; false when they are not all there.
using FileBytes = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The sizes for the primary image, the images it is made of and its auxiliary images: those of
// grid and overlay descriptions, and those of the sequence parameter sets of HEVC images, in
// their configuration boxes and in the coded data itself. A box structure that cannot be
// followed gives what was found until then.
std::vector<PictureSize> DecodedPictureSizes(const FileBytes& read, std::uint64_t fileSize);

}  // namespace wirolit
