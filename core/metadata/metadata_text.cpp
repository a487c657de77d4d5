/*
 * Checks that bytes are well-formed UTF-8 by decoding each multi-byte sequence. It rejects stray
 * continuation bytes, truncated sequences, overlong forms, surrogates and code points past
 * U+10FFFF.
 */
#include "metadata/metadata_text.h"

namespace zentavo {

bool IsUtf8(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size) {
        const std::uint8_t c = data[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0, least = 0;
        // The lead byte fixes the length, its payload bits and the smallest code point allowed for
        // that length: C0 80 decodes to 0, which is below 0x80, so it is rejected as overlong.
        if ((c & 0xE0) == 0xC0) { length = 2; code = c & 0x1F; least = 0x80; }
        else if ((c & 0xF0) == 0xE0) { length = 3; code = c & 0x0F; least = 0x800; }
        else if ((c & 0xF8) == 0xF0) { length = 4; code = c & 0x07; least = 0x10000; }
        else return false;
        if (size - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((data[i + k] & 0xC0) != 0x80) return false;
            code = code << 6 | (data[i + k] & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace zentavo
