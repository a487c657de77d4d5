/*
 * Builds a key for comparing UTF-8 names regardless of letter case by upper-casing each character.
 * On Windows this goes through the system's table on a UTF-16 copy. Elsewhere each UTF-8 sequence
 * is decoded, mapped through the C.UTF-8 locale and encoded again.
 */
#include "platform/letter_case.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows_text.h"
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace zentavo {

#ifdef _WIN32

std::string LetterCaseKey(std::string_view utf8) {
    // The system's own table, the one NTFS compares names with.
    std::wstring wide = WideFromUtf8(utf8);
    if (!wide.empty()) CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf8FromWide(wide);
}

#else

namespace {

// The Unicode case mapping of the C.UTF-8 locale, whatever locale the process runs in; ASCII
// only when the system has no such locale.
char32_t Upper(char32_t c) {
    // The locale is created once, on the first call, and shared by every later call; towupper_l
    // reads it without touching the process locale.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (unicode != static_cast<locale_t>(0)) return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), unicode));
    return c >= 'a' && c <= 'z' ? c - 32 : c;
}

// Example: U+00E9 is below 0x800, so it becomes 0xC3 (0xC0 | 0xE9 >> 6) and then 0xA9 (0x80 |
// 0x29).
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string LetterCaseKey(std::string_view utf8) {
    std::string key;
    key.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte fixes the length: 0xxxxxxx gives 1, 110xxxxx 2, 1110xxxx 3 and 11110xxx 4;
        // a continuation byte or anything higher gives 0, which means invalid.
        const std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next >> 6) == 2;
            c = (c << 6) | (next & 0x3F);
        }
        // Only the lead byte is copied, and the next pass starts at the byte after it. So "\xC3a"
        // keeps 0xC3 and then turns 'a' into 'A'.
        if (!valid) {
            key += utf8[i++];  // not UTF-8: the byte itself
            continue;
        }
        AppendUtf8(key, Upper(c));
        i += length;
    }
    return key;
}

#endif

}  // namespace zentavo
