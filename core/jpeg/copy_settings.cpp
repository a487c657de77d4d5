#include "jpeg/copy_settings.h"

#include <cstdint>

#include "metadata/metadata_text.h"

namespace zentavo {

bool IsCopyrightText(const std::string& text) {
    if (text.empty() || text.size() > kMaxCopyrightBytes) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // UTF-8 is validated first, so 0xC2 below is a lead byte. The byte after it is then a
    // continuation byte (0x80 and up).
    if (!IsUtf8(bytes, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // This catches NUL and the other C0 controls, plus DEL.
        if (bytes[i] < 0x20 || bytes[i] == 0x7F) return false;
        // U+0080..U+009F, the C1 controls, are C2 80..C2 9F in UTF-8.
        if (bytes[i] == 0xC2 && i + 1 < text.size() && bytes[i + 1] < 0xA0) return false;
    }
    return true;
}

}  // namespace zentavo
