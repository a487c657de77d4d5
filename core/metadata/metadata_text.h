// Small tests on metadata values shared by the EXIF, IPTC and XMP readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentavo {

// True when [data, data + size) holds nothing but spaces, tabs, line breaks and NULs: a field a
// camera or an editor left unset.
inline bool IsBlankValue(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = data[i];
        if (c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// True when [data, data + size) is well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::uint8_t* data, std::size_t size);

}  // namespace zentavo
