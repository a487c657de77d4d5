#include "jpeg/decode_estimate.h"

#include <algorithm>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "platform/pixel_allocator.h"

namespace zentavo {

namespace {

using u64 = std::uint64_t;

constexpr u64 kBlockBytes = 64 * 2;  // one JBLOCK: 64 coefficients of 2 bytes
constexpr u64 kPointer = sizeof(void*);
// libjpeg's small objects (tables, pools, per-component state) and our decode job with its 64 KiB
// read buffer: about 130 KiB measured, so this errs on the safe side.
constexpr u64 kFixedBytes = 192 * 1024;
// The encoder's own buffers at the copy's width come to a few dozen of its rows.
constexpr u64 kEncoderRows = 48;

u64 CeilDiv(u64 a, u64 b) { return (a + b - 1) / b; }
u64 RoundUp(u64 a, u64 b) { return CeilDiv(a, b) * b; }

// The IDCT size libjpeg-turbo gives one component at a pre-shrink of `scale`: subsampled chroma
// is decoded larger, up to full 8x8, so that it needs less upsampling.
int ComponentDctSize(int scale, int h, int v, int maxH, int maxV) {
    int size = scale;
    while (size < 8 && (maxH * scale) % (h * size * 2) == 0 && (maxV * scale) % (v * size * 2) == 0)
        size *= 2;
    return size;
}

// A sample array of `rows` rows of `width` bytes, as libjpeg's alloc_sarray lays it out.
u64 SampleArray(u64 width, u64 rows) { return width * rows + rows * kPointer; }

struct LibjpegBytes {
    u64 coefficients = 0;
    u64 working = 0;  // row buffers of the main and upsampling stages
};

LibjpegBytes LibjpegDecodeBytes(const DecodeShape& s) {
    int maxH = 1, maxV = 1;
    for (int c = 0; c < s.components; ++c) {
        maxH = std::max(maxH, s.hSamp[c]);
        maxV = std::max(maxV, s.vSamp[c]);
    }
    const u64 outWidth = CeilDiv(u64(s.width) * s.dctScale, 8);
    // Fancy upsampling of a component that is half height reads one row above and below each
    // row group: the main buffer then holds two more groups.
    bool contextRows = false;
    for (int c = 0; c < s.components; ++c) {
        const int dct = ComponentDctSize(s.dctScale, s.hSamp[c], s.vSamp[c], maxH, maxV);
        const int hIn = s.hSamp[c] * dct / s.dctScale, vIn = s.vSamp[c] * dct / s.dctScale;
        if (vIn * 2 == maxV && (hIn == maxH || hIn * 2 == maxH)) contextRows = true;
    }
    LibjpegBytes bytes;
    for (int c = 0; c < s.components; ++c) {
        const int h = s.hSamp[c], v = s.vSamp[c];
        const u64 blocksWide = CeilDiv(u64(s.width) * h, 8ULL * maxH);
        const u64 blocksHigh = CeilDiv(u64(s.height) * v, 8ULL * maxV);
        if (s.multiScan) {
            const u64 rows = RoundUp(blocksHigh, v);
            bytes.coefficients += RoundUp(blocksWide, h) * rows * kBlockBytes + rows * kPointer;
        }
        const int dct = ComponentDctSize(s.dctScale, h, v, maxH, maxV);
        const u64 groups = u64(s.dctScale) + (contextRows ? 2 : 0);
        bytes.working += SampleArray(blocksWide * dct, u64(v) * dct / s.dctScale * groups);
        const bool upsampled = h * dct != maxH * s.dctScale || v * dct != maxV * s.dctScale;
        if (upsampled) bytes.working += SampleArray(RoundUp(outWidth, maxH), maxV);
    }
    return bytes;
}

bool ValidShape(const DecodeShape& s) {
    if (s.components < 1 || s.components > 4 || s.width < 1 || s.height < 1) return false;
    if (s.dctScale != 1 && s.dctScale != 2 && s.dctScale != 4 && s.dctScale != 8) return false;
    for (int c = 0; c < s.components; ++c) {
        if (s.hSamp[c] < 1 || s.hSamp[c] > 4 || s.vSamp[c] < 1 || s.vSamp[c] > 4) return false;
    }
    return true;
}

}  // namespace

DecodeFootprint EstimateDecodeMemory(const DecodeShape& s) {
    if (!ValidShape(s)) return {};
    const LibjpegBytes libjpeg = LibjpegDecodeBytes(s);
    const u64 outWidth = CeilDiv(u64(s.width) * s.dctScale, 8);
    const u64 oc = u64(std::max(s.outComponents, 1));
    // Our decoded rows and the scaler's per-column weights and sums.
    const u64 scalers = 1 + u64(std::max(s.otherSizes, 0));
    const u64 rows = outWidth * oc * 2 + scalers * (outWidth * sizeof(std::uint32_t) * 2 + outWidth * oc * 4);
    // Every copy of one decode is held until the last is encoded; each picture is one block of
    // the pixel allocator (large ones on whole huge pages).
    const u64 others = s.otherPixels * oc + u64(std::max(s.otherSizes, 0)) * 2 * kHugePageBytes;
    const u64 pictureBytes = u64(std::max(s.targetWidth, 0)) * u64(std::max(s.targetHeight, 0)) * oc;
    const u64 picture = PixelAllocationBytes(pictureBytes);
    const u64 decoding = libjpeg.coefficients + libjpeg.working + rows + picture + others;
    // Afterwards the picture may be copied once to turn it, and is then encoded: the encoder's
    // block and the file's bytes copied out of it are, for real photographs, each well below the
    // size of the raw picture.
    const u64 encoding = picture * 2 + pictureBytes + others + u64(std::max(s.targetWidth, 0)) * oc * kEncoderRows;
    return {libjpeg.coefficients, std::max(decoding, encoding) + kFixedBytes};
}

DecodeShape ShapeOfDecode(const jpeg_decompress_struct& cinfo, int outComponents,
                          const std::vector<PixelSize>& targets) {
    DecodeShape s;
    s.width = static_cast<int>(cinfo.image_width);
    s.height = static_cast<int>(cinfo.image_height);
    s.components = cinfo.num_components;
    for (int c = 0; c < std::min(s.components, 4); ++c) {
        s.hSamp[c] = cinfo.comp_info[c].h_samp_factor;
        s.vSamp[c] = cinfo.comp_info[c].v_samp_factor;
    }
    s.multiScan = cinfo.progressive_mode || cinfo.comps_in_scan < cinfo.num_components;
    s.dctScale = cinfo.scale_denom == 8 ? static_cast<int>(cinfo.scale_num) : 8;
    s.outComponents = outComponents;
    // The largest copy is the target; the others only add their pictures and scalers.
    const auto pixels = [](PixelSize t) { return std::uint64_t(t.width) * std::uint64_t(t.height); };
    std::uint64_t all = 0, largest = 0;
    for (const PixelSize& t : targets) {
        all += pixels(t);
        if (pixels(t) < largest) continue;
        largest = pixels(t);
        s.targetWidth = t.width;
        s.targetHeight = t.height;
    }
    s.otherSizes = targets.empty() ? 0 : static_cast<int>(targets.size()) - 1;
    s.otherPixels = all - largest;
    return s;
}

}  // namespace zentavo
