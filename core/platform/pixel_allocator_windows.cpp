#include "platform/pixel_allocator.h"

namespace zentavo {

// Windows gives no advice on huge pages for ordinary memory, so a block is plain malloc memory
// (freed with std::free, as the allocator's contract says).
void* AllocatePixelBlock(std::size_t bytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}

}  // namespace zentavo
