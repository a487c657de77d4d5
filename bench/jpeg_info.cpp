// bench_jpeg_info FILE MAXSIDE
// Prints "W H TW TH M" for a JPEG: its stored size, the size of its copy at MAXSIDE (the
// product's own size rule) and the DCT pre-shrink M (libjpeg scale M/8) that the conversion
// uses: the smallest M in 1..16 whose scaled longer side is at least twice the copy's longer
// side, so that area averaging is left at least a two-fold reduction; 8 when nothing is reduced.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jpeg_rows.h"
#include "size_rule.h"

namespace {

// libjpeg's scaled size: ceil(side * M / 8).
int Scaled(int side, int m) { return int((long long)side * m + 7) / 8; }

int PreShrink(int width, int height, const zentavo::PixelSize& copy) {
    if (copy.width == width && copy.height == height) return 8;
    const int longer = std::max(width, height);
    const int copyLonger = std::max(copy.width, copy.height);
    for (int m = 1; m <= 16; ++m)
        if (Scaled(longer, m) >= 2 * copyLonger) return m;
    return 16;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_jpeg_info FILE MAXSIDE\n");
        return 2;
    }
    zentavo::bench::JpegHeader header;
    std::string error;
    if (!zentavo::bench::ReadJpegHeader(argv[1], &header, &error)) {
        std::fprintf(stderr, "bench_jpeg_info: %s\n", error.c_str());
        return 1;
    }
    const auto copy = zentavo::ReducedSize(header.width, header.height, std::atoi(argv[2]));
    std::printf("%d %d %d %d %d\n", header.width, header.height, copy.width, copy.height,
                PreShrink(header.width, header.height, copy));
    return 0;
}
