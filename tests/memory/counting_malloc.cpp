// Replaces malloc, free and their relatives for this test program (the executable's definitions
// win over the C library's) and forwards them to glibc's own entry points, counting the usable
// size of every block. Not built with the sanitizers, which replace malloc themselves.
#include "counting_malloc.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cerrno>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<std::int64_t> allocated{0};
std::atomic<std::int64_t> peak{0};

void Add(std::int64_t bytes) {
    const std::int64_t now = allocated.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

std::int64_t SizeOf(void* block) {
    return block == nullptr ? 0 : static_cast<std::int64_t>(malloc_usable_size(block));
}

void* Counted(void* block) {
    Add(SizeOf(block));
    return block;
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return Counted(__libc_malloc(size)); }
void* calloc(std::size_t count, std::size_t size) { return Counted(__libc_calloc(count, size)); }
void* memalign(std::size_t alignment, std::size_t size) { return Counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = memalign(alignment, size);
    if (block == nullptr && size != 0) return ENOMEM;
    *out = block;
    return 0;
}

void free(void* block) {
    Add(-SizeOf(block));
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) {
    const std::int64_t before = SizeOf(block);
    void* moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) Add(SizeOf(moved) - before);
    return moved;
}

}  // extern "C"

namespace zentavo::test {

void ResetAllocationPeak() { peak.store(allocated.load()); }
std::int64_t AllocatedBytes() { return allocated.load(); }
std::int64_t PeakAllocatedBytes() { return peak.load(); }

}  // namespace zentavo::test
