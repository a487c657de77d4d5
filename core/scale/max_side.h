// The maximum side as the user types it, and numbers as folder names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentavo {

// Reads `text` like a decimal strtol in the C locale: leading white space skipped, an optional
// "+" or "-", then digits up to the first other byte ("800px" gives 800). Full-width digits
// ("８００", UTF-8) count as digits, mixed with ASCII ones or not. No digits give 0; a
// value beyond the signed 32-bit range gives 2147483647, or -2147483648 when negative.
std::int32_t ParseMaxSide(const std::string& text);

// The sizes of a size text that may list several, separated by the ASCII "," or the full-width
// "，" (U+FF0C, what Chinese input methods type). Each item is read by ParseMaxSide.
struct MaxSides {
    std::vector<std::int32_t> sides;  // the items above 0, in the order given, each once
    std::int32_t first = 0;           // the first item as read: the whole text when it has no comma
};
MaxSides ParseMaxSides(const std::string& text);

// Whether `text` is a size list and nothing else: one or more sizes of digits (ASCII or
// full-width), separated by "," or "，", with white space (as ParseMaxSide skips it) before and
// after each size. What the command lines take for --max-side, where a stray argument must not
// pass for a size; the size box reads any text (ParseMaxSides).
bool IsSizeList(const std::string& text);

// Decimal text of `value` in the C locale: digits only, "-" for negatives, no grouping.
std::string IntToString(std::int32_t value);

}  // namespace zentavo
