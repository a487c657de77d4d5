// Writes a studio logo as a PNG with alpha, as the mark's benchmark stamps it: a rounded plate of
// one colour with soft (anti-aliased) edges, holes and stripes in it like lettering, transparent
// around it. Usage: bench_make_logo WIDTH HEIGHT OUT.png
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_make_logo WIDTH HEIGHT OUT.png\n");
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w < 8 || h < 8) return 2;
    std::vector<png_byte> rgba(std::size_t(w) * h * 4);
    const double radius = h * 0.25, inset = h * 0.08;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distance outside the rounded rectangle (negative inside), for a one-pixel soft edge.
            const double px = x + 0.5, py = y + 0.5;
            const double dx = std::max({inset + radius - px, px - (w - inset - radius), 0.0});
            const double dy = std::max({inset + radius - py, py - (h - inset - radius), 0.0});
            const double outside = std::hypot(dx, dy) - radius;
            double alpha = std::clamp(0.5 - outside, 0.0, 1.0);
            // "Lettering": vertical strokes and round holes cut into the plate, also soft.
            const double stroke = std::fabs(std::fmod(px, h * 0.3) - h * 0.15) - h * 0.05;
            const double hole = std::hypot(std::fmod(px, h * 0.6) - h * 0.3, py - h * 0.5) - h * 0.12;
            if (py > h * 0.3 && py < h * 0.7) alpha *= std::clamp(0.5 + std::min(stroke, hole), 0.2, 1.0);
            png_byte* p = &rgba[(std::size_t(y) * w + x) * 4];
            p[0] = png_byte(200 + 40 * x / w);
            p[1] = png_byte(40 + 60 * y / h);
            p[2] = 60;
            p[3] = png_byte(std::lround(alpha * 255));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, argv[3], 0, rgba.data(), 0, nullptr)) {
        std::fprintf(stderr, "bench_make_logo: %s\n", image.message);
        return 1;
    }
    return 0;
}
