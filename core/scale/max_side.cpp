#include "scale/max_side.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace zentavo {

namespace {

constexpr std::string_view kFullWidthComma = "\xEF\xBC\x8C";  // U+FF0C in UTF-8

// White space as the C locale's isspace sees it; written out so no locale can change it.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The digit at `text[i]`, ASCII or full-width (U+FF10..U+FF19, what a Chinese input method types
// in full-width mode), with its length in bytes; -1 when there is none.
int DigitAt(const std::string& text, std::size_t i, std::size_t* length) {
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        *length = 1;
        return text[i] - '0';
    }
    if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xBC' && text[i + 2] >= '\x90' &&
        text[i + 2] <= '\x99') {
        *length = 3;
        return text[i + 2] - '\x90';
    }
    return -1;
}

}  // namespace

std::int32_t ParseMaxSide(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so long digit runs
    // cannot overflow.
    const std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    std::size_t length = 0;
    for (int digit; (digit = DigitAt(text, i, &length)) >= 0; i += length) {
        if (magnitude <= limit) magnitude = magnitude * 10 + digit;
    }
    if (negative) {
        return magnitude >= limit ? std::numeric_limits<std::int32_t>::min()
                                  : static_cast<std::int32_t>(-magnitude);
    }
    return magnitude >= limit ? std::numeric_limits<std::int32_t>::max()
                              : static_cast<std::int32_t>(magnitude);
}

MaxSides ParseMaxSides(const std::string& text) {
    MaxSides result;
    std::size_t start = 0;
    for (bool firstItem = true;; firstItem = false) {
        const std::size_t ascii = text.find(',', start);
        const std::size_t wide = text.find(kFullWidthComma, start);
        const std::size_t end = std::min(ascii, wide);
        const std::int32_t side = ParseMaxSide(text.substr(start, end == std::string::npos ? end : end - start));
        if (firstItem) result.first = side;
        if (side > 0 && std::find(result.sides.begin(), result.sides.end(), side) == result.sides.end())
            result.sides.push_back(side);
        if (end == std::string::npos) return result;
        start = end + (end == ascii ? 1 : kFullWidthComma.size());
    }
}

bool IsSizeList(const std::string& text) {
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && IsCSpace(text[i])) ++i;
        std::size_t length = 0;
        if (DigitAt(text, i, &length) < 0) return false;  // an empty item, a sign, a letter
        while (DigitAt(text, i, &length) >= 0) i += length;
        while (i < text.size() && IsCSpace(text[i])) ++i;
        if (i == text.size()) return true;
        if (text[i] == ',') {
            ++i;
        } else if (text.compare(i, kFullWidthComma.size(), kFullWidthComma) == 0) {
            i += kFullWidthComma.size();
        } else {
            return false;
        }
    }
}

std::string IntToString(std::int32_t value) {
    return std::to_string(value);  // to_string of an integer never uses the locale
}

}  // namespace zentavo
