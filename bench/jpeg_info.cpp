// bench_jpeg_info FILE MAXSIDE
// Prints "W H TW TH M" for a JPEG: its stored size, the size of its copy at MAXSIDE and the DCT
// pre-shrink M (libjpeg scale M/8) that the conversion decodes at, both taken from the product's
// own functions, so that the decode floor is measured at exactly our pre-shrink.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jpeg_rows.h"
#include "scale/scale_to_fit.h"
#include "scale/size_rule.h"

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
    const int m = zentavo::ChooseDctScale(header.width, header.height, copy.width, copy.height);
    std::printf("%d %d %d %d %d\n", header.width, header.height, copy.width, copy.height, m);
    return 0;
}
