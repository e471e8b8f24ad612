// Where the coded bytes of a JPEG come from for the band decoders, which read them on their own
// at offsets of their choosing: a regular file through its descriptor, or bytes in memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

namespace wirolit::jpeg_internal {

class CodedInput {
  public:
    // A regular file, read by pread; none for anything else (a pipe, a terminal, no descriptor),
    // which other readers cannot reach at an offset.
    static std::optional<CodedInput> OfFile(int descriptor);
    // Bytes in memory, which stay where they lie while the input is read.
    static CodedInput OfMemory(std::span<const std::uint8_t> bytes);

    // The count of bytes from the first to the end.
    std::uint64_t Size() const { return size_; }
    // Whether the bytes are in memory already, so that nothing needs to read them ahead.
    bool InMemory() const { return descriptor_ < 0; }

    // Up to `size` bytes at `at` into `out`, as one pread gives them: fewer at the end (none at
    // or past it), -1 when the read fails.
    ssize_t ReadSome(off_t at, std::uint8_t* out, std::size_t size) const;
    // As many of `size` bytes at `at` as there are; fewer at the end or on a failed read.
    std::size_t ReadAt(off_t at, std::uint8_t* out, std::size_t size) const;

  private:
    CodedInput(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t size)
        : descriptor_(descriptor), bytes_(bytes), size_(size) {}

    int descriptor_;
    std::span<const std::uint8_t> bytes_;
    std::uint64_t size_;
};

}  // namespace wirolit::jpeg_internal
