// Bounds-checked reads of the TIFF structure inside an EXIF block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentavo {

struct TiffReader {
    const std::uint8_t* tiff = nullptr;  // the TIFF header ("II" or "MM")
    std::size_t size = 0;
    bool bigEndian = false;

    // False, leaving *v alone, when the field does not lie wholly inside the block.
    bool U16(std::size_t at, unsigned* v) const {
        if (at > size || size - at < 2) return false;
        const std::uint8_t* p = tiff + at;
        *v = bigEndian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        return true;
    }
    bool U32(std::size_t at, std::uint32_t* v) const {
        if (at > size || size - at < 4) return false;
        const std::uint8_t* p = tiff + at;
        *v = bigEndian ? (std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                       : (std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        return true;
    }
};

// The TIFF block of an APP1 payload that starts with "Exif\0\0": its byte order, and the offset
// of IFD0 in *ifd0. False for any other payload or a malformed header.
bool OpenExif(const std::uint8_t* data, std::size_t size, TiffReader* reader, std::uint32_t* ifd0);

}  // namespace zentavo
