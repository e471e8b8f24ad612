#include "sheet/web/marker_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Usable sizes of 16 bytes to 16 KiB in powers of two, cut from slabs of the thread's own; a
// larger block is the allocator's own.
constexpr int kClasses = 11;
constexpr std::size_t kSmallest = 16;
constexpr std::size_t kLargest = kSmallest << (kClasses - 1);
constexpr std::size_t kSlabBytes = std::size_t{1} << 20;

// Before each block: its usable size. 16 bytes, with the slabs and large blocks at multiples of
// 16, so that every block is aligned for any type (max_align_t).
struct alignas(16) Header {
    std::size_t usable;
};

struct FreeBlock {
    FreeBlock* next;
};

struct alignas(16) Slab {
    Slab* next;
};

Header* HeaderOf(void* block) {
    return static_cast<Header*>(block) - 1;
}

int ClassOf(std::size_t usable) {
    int k = 0;
    while ((kSmallest << k) < usable) ++k;
    return k;
}

struct ThreadBlocks {
    FreeBlock* kept[kClasses] = {};
    Slab* slabs = nullptr;
    std::uint8_t* cut = nullptr;
    std::uint8_t* end = nullptr;
    // The blocks handed out and not yet given back.
    std::size_t live = 0;

    // A new small block of class k: from the current slab, or a new one.
    void* Cut(int k) {
        const std::size_t bytes = sizeof(Header) + (kSmallest << k);
        if (static_cast<std::size_t>(end - cut) < bytes) {
            auto* const slab = static_cast<Slab*>(std::aligned_alloc(alignof(Slab), kSlabBytes));
            if (!slab) return nullptr;
            slab->next = slabs;
            slabs = slab;
            cut = reinterpret_cast<std::uint8_t*>(slab + 1);
            end = reinterpret_cast<std::uint8_t*>(slab) + kSlabBytes;
        }
        auto* const header = new (cut) Header{kSmallest << k};
        cut += bytes;
        return header + 1;
    }

    void GiveBack() {
        for (FreeBlock*& list : kept) list = nullptr;
        while (slabs) {
            Slab* const next = slabs->next;
            std::free(slabs);
            slabs = next;
        }
        cut = end = nullptr;
    }

    ~ThreadBlocks() { GiveBack(); }
};

thread_local ThreadBlocks blocks;

}  // namespace

extern "C" {

void* wirolit_marker_malloc(std::size_t size) {
    void* block = nullptr;
    if (size <= kLargest) {
        const int k = ClassOf(size);
        if (FreeBlock* const kept = blocks.kept[k]) {
            blocks.kept[k] = kept->next;
            block = kept;
        } else {
            block = blocks.Cut(k);
        }
    } else if (size <= SIZE_MAX - 2 * sizeof(Header)) {
        const std::size_t bytes =
            (sizeof(Header) + size + alignof(Header) - 1) & ~(alignof(Header) - 1);
        if (auto* const header = static_cast<Header*>(std::aligned_alloc(alignof(Header), bytes))) {
            header->usable = size;
            block = header + 1;
        }
    }
    if (block) ++blocks.live;
    return block;
}

void* wirolit_marker_calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* const block = wirolit_marker_malloc(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void wirolit_marker_free(void* block) {
    if (!block) return;
    const std::size_t usable = HeaderOf(block)->usable;
    if (usable <= kLargest) {
        const int k = ClassOf(usable);
        blocks.kept[k] = new (block) FreeBlock{blocks.kept[k]};
    } else {
        std::free(HeaderOf(block));
    }
    if (--blocks.live == 0) blocks.GiveBack();
}

void* wirolit_marker_realloc(void* block, std::size_t size) {
    if (!block) return wirolit_marker_malloc(size);
    const std::size_t usable = HeaderOf(block)->usable;
    if (size <= usable) return block;
    void* const moved = wirolit_marker_malloc(size);
    if (!moved) return nullptr;
    std::memcpy(moved, block, usable);
    wirolit_marker_free(block);
    return moved;
}

char* wirolit_marker_strdup(const char* text) {
    const std::size_t bytes = std::strlen(text) + 1;
    auto* const copy = static_cast<char*>(wirolit_marker_malloc(bytes));
    if (copy) std::memcpy(copy, text, bytes);
    return copy;
}

}  // extern "C"
