/*
 * Serves reads at explicit offsets, so readers share no file position; a descriptor of -1 marks
 * bytes held in memory.
 */
#include "imaging/jpeg_coded_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wirolit::jpeg_internal {

std::optional<CodedInput> CodedInput::OfFile(int descriptor) {
    struct stat info {};
    if (descriptor < 0 || fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    // The size is taken once, here; file reads go by pread's own end, not by this figure.
    return CodedInput(descriptor, {}, static_cast<std::uint64_t>(info.st_size));
}

CodedInput CodedInput::OfMemory(std::span<const std::uint8_t> bytes) {
    return CodedInput(-1, bytes, bytes.size());
}

ssize_t CodedInput::ReadSome(off_t at, std::uint8_t* out, std::size_t size) const {
    if (descriptor_ >= 0) {
        ssize_t n;
        do {
            n = pread(descriptor_, out, size, at);
        } while (n < 0 && errno == EINTR);
        return n;
    }
    // Checked before the cast below, which would make a negative offset huge and report the end
    // instead of a failure.
    if (at < 0) return -1;
    if (static_cast<std::uint64_t>(at) >= size_) return 0;
    // With 10 bytes held, asking for 8 at offset 7 copies 3.
    const std::size_t n = std::min<std::size_t>(size, size_ - static_cast<std::uint64_t>(at));
    std::memcpy(out, bytes_.data() + at, n);
    return static_cast<ssize_t>(n);
}

std::size_t CodedInput::ReadAt(off_t at, std::uint8_t* out, std::size_t size) const {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ReadSome(at + static_cast<off_t>(got), out + got, size - got);
        // End and failure both stop the loop, so a short count does not tell which happened.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

}  // namespace wirolit::jpeg_internal
