/*
 * Reads the EXIF orientation of a photograph and turns its pixels to match it. OpenExif checks the
 * "Exif\0\0" marker and the TIFF byte order, then returns a TiffReader over the TIFF block
 * together with IFD0's offset. ExifOrientation walks IFD0 through that reader's bounds-checked
 * reads. ApplyOrientation maps each shown pixel back to a stored one through two fixed byte steps.
 * Any failed read falls back to orientation 1.
 */
#include "metadata/exif_orientation.h"

#include <cstring>
#include <utility>

#include "metadata/tiff_reader.h"

namespace zentavo {

bool OpenExif(const std::uint8_t* data, std::size_t size, TiffReader* r, std::uint32_t* ifd0) {
    static const std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    // The six marker bytes and the eight-byte TIFF header (byte order, 42, IFD0 offset) must all
    // fit before anything is read.
    if (data == nullptr || size < 6 + 8 || std::memcmp(data, kExif, 6) != 0) return false;
    *r = TiffReader{data + 6, size - 6, false};
    // "MM" means big-endian and "II" means little-endian; anything else is not a TIFF header.
    if (r->tiff[0] == 'M' && r->tiff[1] == 'M') r->bigEndian = true;
    else if (!(r->tiff[0] == 'I' && r->tiff[1] == 'I')) return false;
    unsigned magic = 0;
    return r->U16(2, &magic) && magic == 42 && r->U32(4, ifd0);
}

int ExifOrientation(const std::uint8_t* data, std::size_t size) {
    TiffReader r;
    std::uint32_t ifd = 0;
    unsigned count = 0;
    // A bad header or an unreadable entry count gives 1, the stored-as-shown default.
    if (!OpenExif(data, size, &r, &ifd) || !r.U16(ifd, &count)) return 1;
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each, after the 2-byte count: entry 3 of an IFD at offset 8 starts
        // at 8 + 2 + 36 = 46.
        const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
        unsigned tag = 0, type = 0, value = 0;
        std::uint32_t n = 0;
        if (!r.U16(entry, &tag) || !r.U16(entry + 2, &type) || !r.U32(entry + 4, &n)) return 1;
        // Only the first 0x0112 entry decides; a malformed one returns 1 instead of searching
        // further.
        if (tag != 0x0112) continue;
        // A SHORT with count 1 keeps its value in the first two bytes of the value field.
        if (type != 3 || n != 1 || !r.U16(entry + 8, &value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

Picture ApplyOrientation(Picture in, int orientation) {
    if (orientation < 2 || orientation > 8) return in;
    const int w = in.width, h = in.height, c = in.components;
    Picture out;
    out.components = c;
    out.width = OrientationTransposes(orientation) ? h : w;
    out.height = OrientationTransposes(orientation) ? w : h;
    // Turning keeps the byte count, because only width and height swap.
    out.pixels.resize(in.pixels.size());
    // For each shown pixel (x, y) the stored pixel (sx, sy) = origin + x * stepX + y * stepY.
    long sx0 = 0, sy0 = 0, dxX = 0, dyX = 0, dxY = 0, dyY = 0;
    switch (orientation) {
        case 2: sx0 = w - 1; dxX = -1; dyY = 1; break;                 // mirrored
        case 3: sx0 = w - 1; sy0 = h - 1; dxX = -1; dyY = -1; break;   // turned 180
        case 4: sy0 = h - 1; dxX = 1; dyY = -1; break;                 // upside-down mirror
        case 5: dyX = 1; dxY = 1; break;                               // transposed
        case 6: sy0 = h - 1; dyX = -1; dxY = 1; break;                 // turn 90 clockwise
        case 7: sx0 = w - 1; sy0 = h - 1; dyX = -1; dxY = -1; break;   // transverse
        case 8: sx0 = w - 1; dyX = 1; dxY = -1; break;                 // turn 90 anticlockwise
    }
    const long stride = static_cast<long>(in.stride());
    // Steps are in bytes: one stored column is c bytes and one stored row is the stride.
    const long stepX = dxX * c + dyX * stride;
    const long stepY = dxY * c + dyY * stride;
    const long origin = sy0 * stride + sx0 * c;
    const std::uint8_t* src = in.pixels.data();
    std::uint8_t* dst = out.pixels.data();
    for (int y = 0; y < out.height; ++y) {
        // Example for orientation 6 with w=4, h=3: the output is 3 wide and 4 high, sx = y and sy
        // = 2 - x, so shown (0,0) reads stored (0,2).
        long at = origin + y * stepY;
        for (int x = 0; x < out.width; ++x, at += stepX) {
            for (int k = 0; k < c; ++k) *dst++ = src[at + k];
        }
    }
    return out;
}

}  // namespace zentavo
