#include "detection/sum_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace wirolit {

namespace {

constexpr std::int32_t kBlock = 32;
constexpr int kBaseBits = 10;
// Pages are taken from the system a few hundred rows at a time.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
constexpr int kMaxWidth = 10;

// The most bytes a row of `count` sums takes.
std::size_t MostBytes(std::int32_t count) {
    const auto n = static_cast<std::size_t>(count);
    return (n + kBlock - 1) / kBlock * 2 + (n * kMaxWidth + 7) / 8;
}

// The bytes of the differences of a block of n sums, kWidth bits each.
std::size_t PackedBytes(std::int32_t n, int width) {
    return (static_cast<std::size_t>(n) * static_cast<std::size_t>(width) + 7) / 8;
}

// Difference i of a block goes to bits [i kWidth, (i + 1) kWidth) of its bytes, of which the
// first `bytes` are written. The block holds 32 sums (a short last block is padded with `low`).
// Each width has its own unrolled code, so that every shift is a constant.
template <int kWidth>
void PackBlock(const std::uint16_t* block, std::uint16_t low, std::uint8_t* out,
               std::size_t bytes) {
    std::uint64_t packed[(kBlock * kMaxWidth + 63) / 64] = {};
#pragma GCC unroll 32
    for (int i = 0; i < kBlock; ++i) {
        const int bit = i * kWidth;
        const auto difference = static_cast<std::uint64_t>(block[i] - low);
        packed[bit / 64] |= difference << (bit % 64);
        if (bit % 64 + kWidth > 64) packed[bit / 64 + 1] |= (difference >> 1) >> (63 - bit % 64);
    }
    std::memcpy(out, packed, bytes);
}

// Bit i set for each difference i of a block's `bytes` bytes (32 differences, as PackBlock
// wrote them) at most `limit`.
template <int kWidth>
std::uint32_t DifferencesAtMost(const std::uint8_t* in, std::size_t bytes, std::uint64_t limit) {
    std::uint64_t packed[(kBlock * kMaxWidth + 63) / 64] = {};
    std::memcpy(packed, in, bytes);
    std::uint32_t bits = 0;
#pragma GCC unroll 32
    for (int i = 0; i < kBlock; ++i) {
        const int bit = i * kWidth;
        std::uint64_t difference = packed[bit / 64] >> (bit % 64);
        if (bit % 64 + kWidth > 64) difference |= (packed[bit / 64 + 1] << 1) << (63 - bit % 64);
        bits |= std::uint32_t{(difference & ((std::uint64_t{1} << kWidth) - 1)) <= limit} << i;
    }
    return bits;
}

// The 32 sums of a block, its differences as PackBlock wrote them added to `low`.
template <int kWidth>
void UnpackBlock(const std::uint8_t* in, std::size_t bytes, std::uint16_t low,
                 std::uint16_t* block) {
    std::uint64_t packed[(kBlock * kMaxWidth + 63) / 64] = {};
    std::memcpy(packed, in, bytes);
#pragma GCC unroll 32
    for (int i = 0; i < kBlock; ++i) {
        const int bit = i * kWidth;
        std::uint64_t difference = packed[bit / 64] >> (bit % 64);
        if (bit % 64 + kWidth > 64) difference |= (packed[bit / 64 + 1] << 1) << (63 - bit % 64);
        block[i] =
            static_cast<std::uint16_t>(low + (difference & ((std::uint64_t{1} << kWidth) - 1)));
    }
}

template <int... kWidths>
constexpr auto PackTable(std::integer_sequence<int, kWidths...>) {
    return std::array{&PackBlock<kWidths>...};
}
template <int... kWidths>
constexpr auto CompareTable(std::integer_sequence<int, kWidths...>) {
    return std::array{&DifferencesAtMost<kWidths>...};
}
constexpr auto kPack = PackTable(std::make_integer_sequence<int, kMaxWidth + 1>{});
constexpr auto kCompare = CompareTable(std::make_integer_sequence<int, kMaxWidth + 1>{});
template <int... kWidths>
constexpr auto UnpackTable(std::integer_sequence<int, kWidths...>) {
    return std::array{&UnpackBlock<kWidths>...};
}
constexpr auto kUnpack = UnpackTable(std::make_integer_sequence<int, kMaxWidth + 1>{});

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
        // Sums are at most 765, so the signed 16-bit minimum and maximum of the vector units hold.
        std::int16_t low = static_cast<std::int16_t>(block[0]), high = low;
        for (std::int32_t i = 1; i < n; ++i) {
            low = std::min(low, static_cast<std::int16_t>(block[i]));
            high = std::max(high, static_cast<std::int16_t>(block[i]));
        }
        const int width = std::bit_width(static_cast<unsigned>(high - low));
        const auto header = static_cast<std::uint16_t>(low | (width << kBaseBits));
        std::memcpy(out, &header, 2);
        out += 2;
        const std::size_t bytes = PackedBytes(n, width);
        if (n == kBlock) {
            kPack[width](block, static_cast<std::uint16_t>(low), out, bytes);
        } else {
            std::uint16_t padded[kBlock];
            std::fill(std::copy(block, block + n, padded), padded + kBlock,
                      static_cast<std::uint16_t>(low));
            kPack[width](padded, static_cast<std::uint16_t>(low), out, bytes);
        }
        out += bytes;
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
    for (std::int32_t at = 0; at < row.count; at += kBlock) {
        const std::int32_t n = std::min(kBlock, row.count - at);
        const std::uint32_t all = n == kBlock ? ~std::uint32_t{0} : (std::uint32_t{1} << n) - 1;
        std::uint16_t header;
        std::memcpy(&header, in, 2);
        in += 2;
        const std::int32_t low = header & ((1 << kBaseBits) - 1);
        const int width = header >> kBaseBits;
        const std::int32_t high = low + (1 << width) - 1;
        const std::size_t bytes = PackedBytes(n, width);
        std::uint32_t dark;
        // Most blocks lie wholly on one side of the threshold and are not unpacked.
        if (low > threshold) {
            dark = 0;
        } else if (high <= threshold) {
            dark = all;
        } else {
            dark = kCompare[width](in, bytes, static_cast<std::uint64_t>(threshold - low)) & all;
        }
        in += bytes;
        const std::uint32_t body = tone == BodyTone::Dark ? dark : ~dark & all;
        found += std::popcount(body);
        if (body) OrBits(words, std::int64_t{from} + at, body);
    }
    Release(y);
    return found;
}

void SumStore::Unpack(std::int32_t y, std::uint16_t* sums) const {
    const Row& row = rows_[static_cast<std::size_t>(y)];
    const std::uint8_t* in = row.bytes;
    std::uint16_t block[kBlock];
    for (std::int32_t at = 0; at < row.count; at += kBlock) {
        const std::int32_t n = std::min(kBlock, row.count - at);
        std::uint16_t header;
        std::memcpy(&header, in, 2);
        in += 2;
        const auto low = static_cast<std::uint16_t>(header & ((1 << kBaseBits) - 1));
        const int width = header >> kBaseBits;
        const std::size_t bytes = PackedBytes(n, width);
        kUnpack[width](in, bytes, low, block);
        std::copy(block, block + n, sums + at);
        in += bytes;
    }
}

void SumStore::Release(std::int32_t y) {
    Row& row = rows_[static_cast<std::size_t>(y)];
    if (!row.bytes) return;
    row.bytes = nullptr;
    Chunk* chunk = row.chunk;
    if (chunk->rows.fetch_sub(1, std::memory_order_acq_rel) == 1) chunk->Release();
}

}  // namespace wirolit
