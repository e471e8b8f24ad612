#include "detection/sum_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/errors.h"

namespace wirolit {

namespace {

constexpr std::int32_t kBlock = 32;
constexpr int kBaseBits = 10;
// Pages are taken from the system a few hundred rows at a time.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
// Whole 32-bit words of differences are written, and read, a few bytes past a row's last block.
constexpr std::size_t kSlack = 8;

// The most bytes a row of `count` sums takes.
std::size_t MostBytes(std::int32_t count) {
    const auto n = static_cast<std::size_t>(count);
    return (n + kBlock - 1) / kBlock * 2 + (n * 10 + 7) / 8 + kSlack;
}

// The body bits of `count` sums (bit i for sum i) at `threshold`, for a dark body.
std::uint32_t DarkBits(const std::uint16_t* sums, std::int32_t count, std::int32_t threshold) {
    std::uint32_t bits = 0;
    for (std::int32_t i = 0; i < count; ++i) bits |= std::uint32_t{sums[i] <= threshold} << i;
    return bits;
}

// ORs `bits` into `words` from bit `at` on; `words` reaches one word past the last bit set.
void OrBits(std::uint64_t* words, std::int64_t at, std::uint32_t bits) {
    const auto word = static_cast<std::size_t>(at / 64);
    const int shift = static_cast<int>(at % 64);
    words[word] |= std::uint64_t{bits} << shift;
    if (shift > 32) words[word + 1] |= std::uint64_t{bits} >> (64 - shift);
}

}  // namespace

struct SumStore::Chunk {
    std::uint8_t* pages = nullptr;
    std::size_t size = 0;
    std::size_t used = 0;
    // Rows added and not yet classified.
    std::atomic<std::int32_t> rows{0};

    void Release() {
        if (pages) munmap(pages, size);
        pages = nullptr;
    }
};

SumStore::SumStore(std::int32_t height) : rows_(static_cast<std::size_t>(height)) {}

SumStore::~SumStore() {
    for (const std::unique_ptr<Chunk>& chunk : chunks_) chunk->Release();
}

SumStore::Chunk* SumStore::NewChunk(std::size_t bytes) {
    auto chunk = std::make_unique<Chunk>();
    chunk->size = std::max(bytes, kChunkBytes);
    void* pages =
        mmap(nullptr, chunk->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw EOutOfMemory();
    chunk->pages = static_cast<std::uint8_t*>(pages);
    const std::lock_guard<std::mutex> lock(chunksMutex_);
    chunks_.push_back(std::move(chunk));
    return chunks_.back().get();
}

void SumStore::Appender::Add(std::int32_t y, const std::uint16_t* sums, std::int32_t count) {
    const std::size_t most = MostBytes(count);
    if (!chunk_ || chunk_->size - chunk_->used < most) chunk_ = store_.NewChunk(most);
    std::uint8_t* const start = chunk_->pages + chunk_->used;
    std::uint8_t* out = start;
    for (std::int32_t from = 0; from < count; from += kBlock) {
        const std::int32_t n = std::min(kBlock, count - from);
        const std::uint16_t* block = sums + from;
        std::uint16_t low = block[0], high = block[0];
        for (std::int32_t i = 1; i < n; ++i) {
            low = std::min(low, block[i]);
            high = std::max(high, block[i]);
        }
        const int width = std::bit_width(static_cast<unsigned>(high - low));
        const auto header = static_cast<std::uint16_t>(low | (width << kBaseBits));
        std::memcpy(out, &header, 2);
        out += 2;
        std::uint64_t pending = 0;
        int bits = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            pending |= std::uint64_t(block[i] - low) << bits;
            bits += width;
            if (bits >= 32) {
                const auto word = static_cast<std::uint32_t>(pending);
                std::memcpy(out, &word, 4);
                out += 4;
                pending >>= 32;
                bits -= 32;
            }
        }
        const auto word = static_cast<std::uint32_t>(pending);
        std::memcpy(out, &word, 4);
        out += (bits + 7) / 8;
    }
    Row& row = store_.rows_[static_cast<std::size_t>(y)];
    row.bytes = start;
    row.count = count;
    row.chunk = chunk_;
    chunk_->used += static_cast<std::size_t>(out - start);
    chunk_->rows.fetch_add(1, std::memory_order_relaxed);
}

std::int32_t SumStore::Classify(std::int32_t y, std::int32_t from, BodyTone tone,
                                std::int32_t threshold, std::uint64_t* words) {
    Row& row = rows_[static_cast<std::size_t>(y)];
    if (!row.bytes) return 0;
    const std::uint8_t* in = row.bytes;
    std::int32_t found = 0;
    std::uint16_t sums[kBlock];
    for (std::int32_t at = 0; at < row.count; at += kBlock) {
        const std::int32_t n = std::min(kBlock, row.count - at);
        const std::uint32_t all = n == kBlock ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
        std::uint16_t header;
        std::memcpy(&header, in, 2);
        in += 2;
        const std::int32_t low = header & ((1 << kBaseBits) - 1);
        const int width = header >> kBaseBits;
        const std::int32_t high = low + (1 << width) - 1;
        const std::uint8_t* const next =
            in + (static_cast<std::size_t>(n) * static_cast<std::size_t>(width) + 7) / 8;
        std::uint32_t dark;
        // Most blocks lie wholly on one side of the threshold and are not unpacked.
        if (low > threshold) {
            dark = 0;
        } else if (high <= threshold) {
            dark = all;
        } else {
            std::uint64_t pending = 0;
            int bits = 0;
            const std::uint64_t keep = (std::uint64_t{1} << width) - 1;
            for (std::int32_t i = 0; i < n; ++i) {
                if (bits < width) {
                    std::uint32_t word;
                    std::memcpy(&word, in, 4);
                    in += 4;
                    pending |= std::uint64_t{word} << bits;
                    bits += 32;
                }
                sums[i] = static_cast<std::uint16_t>(low + (pending & keep));
                pending >>= width;
                bits -= width;
            }
            dark = DarkBits(sums, n, threshold);
        }
        in = next;
        const std::uint32_t body = tone == BodyTone::Dark ? dark : ~dark & all;
        found += std::popcount(body);
        if (body) OrBits(words, std::int64_t{from} + at, body);
    }
    row.bytes = nullptr;
    Chunk* chunk = row.chunk;
    if (chunk->rows.fetch_sub(1, std::memory_order_acq_rel) == 1) chunk->Release();
    return found;
}

}  // namespace wirolit
