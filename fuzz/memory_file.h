// A read-only stream over the fuzzer's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace wirolit::fuzz {

class MemoryFile {
  public:
    // fmemopen may refuse a zero size, hence the empty temporary file; otherwise data is read in
    // place and must outlive this object.
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : file_(size == 0 ? std::tmpfile()
                          : fmemopen(const_cast<std::uint8_t*>(data), size, "rb")) {}
    ~MemoryFile() {
        if (file_) std::fclose(file_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    // Null if opening failed; the destructor closes the stream, so callers must not.
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

}  // namespace wirolit::fuzz
