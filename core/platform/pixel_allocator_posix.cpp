/*
 * Allocates picture blocks: small ones with malloc, larger ones on whole 2 MiB pages.
 */
#include "platform/pixel_allocator.h"

#include <sys/mman.h>

namespace zentavo {

void* AllocatePixelBlock(std::size_t bytes) {
    if (bytes < kHugePageFrom) {
        if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
        throw std::bad_alloc();
    }
    // aligned_alloc takes only sizes that are a multiple of the alignment, and PixelBlockBytes
    // gives exactly that.
    void* p = std::aligned_alloc(kHugePageBytes, PixelBlockBytes(bytes));
    if (p == nullptr) throw std::bad_alloc();
    madvise(p, PixelBlockBytes(bytes), MADV_HUGEPAGE);  // advice only: failure changes nothing
    return p;
}

}  // namespace zentavo
