// The heap a benchmark program holds, counted by the program's own operator new/delete: each live
// allocation counts the allocator's chunk (the usable size plus its header), so a figure is what the
// measured objects take from the heap, rounding and vector slots included. Include it in exactly one
// source file of a program: it replaces the program's global operator new and delete (also those that
// the shared libraries it loads call).
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vodid::bench {

inline std::atomic<int64_t> g_liveBytes{0};
inline std::atomic<int64_t> g_liveBlocks{0};
// The size the first allocation asked for since this was last set to 0 (new T asks for sizeof(T)).
inline std::atomic<int64_t> g_firstRequest{0};

// The chunk glibc's allocator spends on a block: its usable size and the size word before it.
inline int64_t chunkBytes(void* p) {
    return static_cast<int64_t>(malloc_usable_size(p) + sizeof(size_t));
}

inline void* countedAllocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_liveBytes.fetch_add(chunkBytes(p), std::memory_order_relaxed);
    g_liveBlocks.fetch_add(1, std::memory_order_relaxed);
    if (g_firstRequest.load(std::memory_order_relaxed) == 0)
        g_firstRequest.store(static_cast<int64_t>(size ? size : 1), std::memory_order_relaxed);
    return p;
}

inline void countedFree(void* p) noexcept {
    if (!p) return;
    g_liveBytes.fetch_sub(chunkBytes(p), std::memory_order_relaxed);
    g_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(p);
}

// What the heap holds now.
struct Held {
    int64_t bytes = g_liveBytes.load();
    int64_t blocks = g_liveBlocks.load();
};

} // namespace vodid::bench

void* operator new(std::size_t size) {
    return vodid::bench::countedAllocate(size);
}
void* operator new[](std::size_t size) {
    return vodid::bench::countedAllocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vodid::bench::countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return vodid::bench::countedAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    vodid::bench::countedFree(p);
}
void operator delete[](void* p) noexcept {
    vodid::bench::countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    vodid::bench::countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    vodid::bench::countedFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    vodid::bench::countedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    vodid::bench::countedFree(p);
}
