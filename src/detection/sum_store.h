// The R + G + B of the pixels that can be body, kept exactly and compactly while a picture is
// decoded, until the threshold that classifies them is known.
//
// Each row is kept as blocks of 32 sums: the block's smallest sum and the bit width of its
// largest difference from it (two bytes), then each difference in that many bits. Neighbouring
// pixels of a photograph differ little, so a block takes well under the 10 bits a pixel that a
// sum needs (7.5 on average in the benchmark's photograph), and never more than 10.5. The rows
// live in pages taken from the system a megabyte at a time, and each such chunk is given back as
// soon as the last of its rows is classified.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "detection/body_rule.h"

namespace wirolit {

class SumStore {
    struct Chunk;

  public:
    explicit SumStore(std::int32_t height);
    ~SumStore();
    SumStore(const SumStore&) = delete;
    SumStore& operator=(const SumStore&) = delete;

    // Adds rows to the store. Each band of the picture has an appender of its own; appenders may
    // work at the same time, each on rows of its own.
    class Appender {
      public:
        explicit Appender(SumStore& store) : store_(store) {}
        // Keeps sums[0 .. count) as row y's. Each row is added once.
        void Add(std::int32_t y, const std::uint16_t* sums, std::int32_t count);

      private:
        SumStore& store_;
        Chunk* chunk_ = nullptr;
    };

    // Once every row is added: the pixels of row y that are body at `threshold` set bits
    // [from, from + count) of `words` (which are not cleared first), count being the row's
    // number of sums; returns how many were set. The row's storage may be given back afterwards:
    // each row is classified at most once. Different rows may be classified at the same time.
    // A row never added sets nothing.
    std::int32_t Classify(std::int32_t y, std::int32_t from, BodyTone tone, std::int32_t threshold,
                          std::uint64_t* words);

    // The sums of row y, an added row not yet given back, into sums[0 .. count). Rows may be
    // read at the same time.
    void Unpack(std::int32_t y, std::uint16_t* sums) const;
    // Gives row y's storage back; a row given back or never added is left as it is.
    void Release(std::int32_t y);

  private:
    friend class Appender;
    struct Row {
        const std::uint8_t* bytes = nullptr;
        std::int32_t count = 0;
        Chunk* chunk = nullptr;
    };

    // A chunk with room for `bytes` more bytes.
    Chunk* NewChunk(std::size_t bytes);

    std::vector<Row> rows_;
    std::mutex chunksMutex_;
    std::vector<std::unique_ptr<Chunk>> chunks_;
};

}  // namespace wirolit
