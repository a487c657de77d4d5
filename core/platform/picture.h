// A decoded picture held in memory: rows of interleaved 8-bit samples, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pixel_allocator.h"

namespace zentavo {

struct Picture {
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 RGB, 4 CMYK (as stored, Adobe convention)
    std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> pixels;

    std::size_t stride() const { return std::size_t(width) * components; }
    std::uint8_t* row(int y) { return pixels.data() + stride() * y; }
    const std::uint8_t* row(int y) const { return pixels.data() + stride() * y; }
};

}  // namespace zentavo
