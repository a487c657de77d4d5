#include "support/bad_input_files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace zentavo::test::badinput {
namespace {

// Where the first scan's entropy data lies in a JPEG file: [begin, end), and where the frame
// header (SOF) starts.
struct Layout {
    std::size_t sof = 0;
    std::size_t scanBegin = 0;
    std::size_t scanEnd = 0;
};

// Walks the marker segments from SOI to the SOS of scan number `scan` (1 = the first), then its
// entropy data to the next marker that is neither a stuffed 0xFF nor a restart marker.
Layout Find(const Bytes& jpeg, int scan = 1) {
    Layout layout;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) throw std::runtime_error("bad_input_files: marker expected");
        const int marker = jpeg[pos + 1];
        const std::size_t length = (std::size_t(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) layout.sof = pos;
        pos += 2 + length;
        if (marker == 0xDA) {
            layout.scanBegin = pos;
            while (pos + 1 < jpeg.size() &&
                   !(jpeg[pos] == 0xFF && jpeg[pos + 1] != 0x00 && (jpeg[pos + 1] & 0xF8) != 0xD0))
                ++pos;
            layout.scanEnd = pos;
            if (--scan == 0) return layout;
        }
    }
    throw std::runtime_error("bad_input_files: no such scan");
}

// A tiny deterministic generator, so the damaged files are the same on every run.
struct Lcg {
    std::uint32_t state;
    std::uint8_t Next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    }
};

}  // namespace

Bytes Photo(bool progressive) {
    JpegRecipe r;
    r.width = 320;
    r.height = 240;
    r.quality = 90;
    r.progressive = progressive;
    r.pixel = [](int x, int y, int c) {
        return static_cast<std::uint8_t>((x * x / 7 + y * 3 + c * 50 + ((x ^ y) & 15)) & 0xFF);
    };
    r.markers.push_back({0xE1, MakeExif(6)});
    return MakeJpeg(r);
}

std::string PhotoString() {
    JpegRecipe r;
    r.width = 80;
    r.height = 60;
    const Bytes b = MakeJpeg(r);
    return std::string(b.begin(), b.end());
}

Bytes NoisyPhoto(int width, int height) {
    JpegRecipe r;
    r.width = width;
    r.height = height;
    r.quality = 98;
    r.hSamp = 1;
    r.vSamp = 1;
    auto noise = std::make_shared<Lcg>(Lcg{12345});
    r.pixel = [noise](int, int, int) { return noise->Next(); };
    return MakeJpeg(r);
}

Bytes ProgressiveWithScans(int acBits) {
    JpegRecipe r;
    r.width = 48;
    r.height = 32;
    r.components = 1;
    r.scans.push_back({0, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) {
        r.scans.push_back({0, k, k, 0, acBits});
        for (int bit = acBits; bit > 0; --bit) r.scans.push_back({0, k, k, bit, bit - 1});
    }
    return MakeJpeg(r);
}

Bytes CutAt(const Bytes& jpeg, int percent) {
    return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * percent / 100));
}

Bytes CutAfterScans(const Bytes& jpeg, int scans) {
    return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(Find(jpeg, scans).scanEnd));
}

Bytes WithoutFinalEoi(Bytes jpeg) {
    if (jpeg.size() < 4 || jpeg[jpeg.size() - 2] != 0xFF || jpeg.back() != 0xD9)
        throw std::runtime_error("bad_input_files: no final EOI");
    jpeg.resize(jpeg.size() - 2);
    return jpeg;
}

Bytes OverwriteEntropy(Bytes jpeg) {
    const Layout layout = Find(jpeg);
    const std::size_t middle = (layout.scanBegin + layout.scanEnd) / 2;
    if (layout.scanEnd - layout.scanBegin < 80) throw std::runtime_error("bad_input_files: scan too short");
    for (std::size_t i = 0; i < 32; i += 2) {
        jpeg[middle + i] = 0xFF;
        jpeg[middle + i + 1] = 0x00;
    }
    return jpeg;
}

Bytes ReplaceWithRestartMarker(Bytes jpeg) {
    const Layout layout = Find(jpeg);
    std::size_t middle = (layout.scanBegin + layout.scanEnd) / 2;
    if (jpeg[middle - 1] == 0xFF) ++middle;  // keep the byte before it a plain data byte
    jpeg[middle] = 0xFF;
    jpeg[middle + 1] = 0xD3;
    return jpeg;
}

Bytes DeclareSize(Bytes jpeg, int width, int height) {
    const Layout layout = Find(jpeg);
    // SOF: FF Cn, length (2), precision (1), height (2), width (2).
    jpeg[layout.sof + 5] = static_cast<unsigned char>(height >> 8);
    jpeg[layout.sof + 6] = static_cast<unsigned char>(height & 0xFF);
    jpeg[layout.sof + 7] = static_cast<unsigned char>(width >> 8);
    jpeg[layout.sof + 8] = static_cast<unsigned char>(width & 0xFF);
    jpeg.resize(layout.scanBegin + 16);
    return jpeg;
}

Bytes TwelveBitGrey() {
    Bytes b = {0xFF, 0xD8,                          // SOI
               0xFF, 0xDB, 0x00, 0x83, 0x10};       // DQT: 16-bit table 0
    for (int i = 0; i < 64; ++i) b.insert(b.end(), {0x00, 0x01});
    const Bytes rest = {
        0xFF, 0xC1, 0x00, 0x0B, 12, 0, 8, 0, 8, 1, 1, 0x11, 0,  // SOF1: 12 bits, 8 x 8, one component
        0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,  // DC: "0" = 0
        0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,  // AC: "0" = EOB
        0xFF, 0xDA, 0x00, 0x08, 1, 1, 0x00, 0, 63, 0,  // SOS
        0x3F,                                          // DC difference 0, end of block, 1-bits padding
        0xFF, 0xD9};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

Bytes PngSignature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',               // signature
            0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 1, 0, 0, 0, 0, 0xC0,  // 256 x 192
            8, 2, 0, 0, 0, 0x3A, 0x6B, 0x2D, 0x54};                      // RGB, 8 bits, CRC
}

}  // namespace zentavo::test::badinput
