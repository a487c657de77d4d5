// The allocator of a picture's samples.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace zentavo {

// Blocks of at least this many bytes are placed on whole 2 MiB pages and offered to the kernel
// for transparent huge pages.
inline constexpr std::size_t kHugePageBytes = std::size_t(2) << 20;
inline constexpr std::size_t kHugePageFrom = std::size_t(256) << 10;

// Bytes a block of `bytes` really holds with PixelAllocator.
constexpr std::size_t PixelBlockBytes(std::size_t bytes) {
    return bytes < kHugePageFrom ? bytes : (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

// Bytes the allocation of such a block may take from malloc: an aligned block can come with up
// to one alignment of slack around it (never touched, so seldom resident, but allocated).
constexpr std::size_t PixelAllocationBytes(std::size_t bytes) {
    return bytes < kHugePageFrom ? bytes : PixelBlockBytes(bytes) + kHugePageBytes;
}

// A block of `bytes` as PixelAllocator hands it out (see below); throws std::bad_alloc. Free it
// with std::free.
void* AllocatePixelBlock(std::size_t bytes);

// Why: a reduced photo (1000 x 625 RGB, 1.9 MB) is written once and read once, and on 4 KiB
// pages its first touch costs about 460 page faults, on virtual machines a tenth of the photo's
// whole time; on one huge page it costs one. Where the kernel has no huge page to give, or huge
// pages are off, the block simply stays on small pages.
// Samples are left uninitialised (default-initialised): whoever sizes a picture writes every
// sample, so zeroing first would only touch the memory twice.
template <class T>
struct PixelAllocator {
    using value_type = T;

    PixelAllocator() noexcept = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(AllocatePixelBlock(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }

    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const PixelAllocator<U>&) const noexcept { return true; }
};

}  // namespace zentavo
