// Reading the size text like strtol, and numbers as folder names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scale/max_side.h"

namespace zentavo {
namespace {

// One row of the parse table: the size text and the 32-bit value ParseMaxSide must read from it.
struct SideCase {
    const char* name;
    const char* text;
    std::int32_t value;
};

class ParseMaxSideTest : public ::testing::TestWithParam<SideCase> {};

// The text is printed between quotes on failure, so an empty or whitespace-only input is visible.
TEST_P(ParseMaxSideTest, ReadsLikeDecimalStrtolClampedTo32Bits) {
    EXPECT_EQ(ParseMaxSide(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading whitespace is skipped, one sign is allowed, and digits are read up to the first
// non-digit. With no digits the result is 0, so "0x10" stops at 'x' and "12.9" stops at '.'.
// Values outside 32 bits clamp to the nearest limit. Full-width digits count as digits, mixed with
// ASCII ones or after a sign. The minimum is written as -2147483647 - 1 because the literal
// 2147483648 does not fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseMaxSideTest,
    ::testing::Values(SideCase{"Plain", "1200", 1200}, SideCase{"LeadingSpace", " 800", 800},
                      SideCase{"LeadingTabAndNewline", "\t\n800", 800}, SideCase{"Suffix", "800px", 800},
                      SideCase{"Plus", "+800", 800}, SideCase{"Empty", "", 0}, SideCase{"Letters", "abc", 0},
                      SideCase{"Zero", "0", 0}, SideCase{"Negative", "-5", -5}, SideCase{"SignOnly", "-", 0},
                      SideCase{"SpaceAfterSign", "+ 800", 0}, SideCase{"LeadingZeros", "007", 7},
                      SideCase{"Hex", "0x10", 0}, SideCase{"Decimals", "12.9", 12},
                      SideCase{"Max", "2147483647", 2147483647}, SideCase{"JustAbove", "2147483648", 2147483647},
                      SideCase{"Huge", "99999999999", 2147483647},
                      SideCase{"VeryLong", "99999999999999999999999999999", 2147483647},
                      SideCase{"Min", "-2147483648", -2147483647 - 1},
                      SideCase{"HugeNegative", "-99999999999", -2147483647 - 1},
                      SideCase{"FullWidthDigits", "８００", 800}, SideCase{"MixedWidthDigits", "1２0０", 1200},
                      SideCase{"FullWidthAfterSign", "-５", -5}, SideCase{"FullWidthSuffix", "８００px", 800},
                      SideCase{"FullWidthHugeClamped", "９９９９９９９９９９９", 2147483647},
                      // Other full-width forms are not digits: "Ｆ", and "：" (EF BC 9A), one step
                      // past "９" (EF BC 99); a cut-off digit reads nothing.
                      SideCase{"FullWidthLetter", "Ｆ", 0}, SideCase{"DigitThenFullWidthColon", "８：", 8},
                      SideCase{"TruncatedFullWidthDigit", "\xEF\xBC", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the list table. sides is the expected list of kept sizes. first is the first item's
// value as ParseMaxSide reads it, even when that item is dropped from sides: ",,800," gives 0 and
// "-5" gives -5.
struct SidesCase {
    const char* name;
    const char* text;
    std::vector<std::int32_t> sides;
    std::int32_t first;
};

class ParseMaxSidesTest : public ::testing::TestWithParam<SidesCase> {};

// Both fields are checked, so a row pins what is kept and also what the first item read as.
TEST_P(ParseMaxSidesTest, ReadsEachItemLikeTheSingleSizeAndKeepsThePositiveOnesOnce) {
    const MaxSides parsed = ParseMaxSides(GetParam().text);
    EXPECT_EQ(parsed.sides, GetParam().sides) << '"' << GetParam().text << '"';
    EXPECT_EQ(parsed.first, GetParam().first) << '"' << GetParam().text << '"';
}

// Items are split at ASCII or full-width commas, and each is read like a single size, suffixes and
// clamping included. Only positive values are kept, in the order given and not sorted. A repeated
// value keeps only its first place: "800,1200,800" gives {800, 1200}.
INSTANTIATE_TEST_SUITE_P(
    Lists, ParseMaxSidesTest,
    ::testing::Values(
        SidesCase{"NoCommaAsToday", "800px", {800}, 800},
        SidesCase{"NoCommaNotPositive", "abc", {}, 0},
        SidesCase{"NoCommaNegative", "-5", {}, -5},
        SidesCase{"AsciiCommas", "800,1200", {800, 1200}, 800},
        SidesCase{"FullWidthCommas", "800，1000，1200", {800, 1000, 1200}, 800},
        SidesCase{"MixedCommas", "1200，800,1000", {1200, 800, 1000}, 1200},
        SidesCase{"SpacesAndSuffixes", " 800 , 1200px", {800, 1200}, 800},
        SidesCase{"OrderKeptNotSorted", "1200,800", {1200, 800}, 1200},
        SidesCase{"DuplicateOnce", "800,1200,800", {800, 1200}, 800},
        SidesCase{"ZeroAndNegativeItemsSkipped", "0,-5,1000", {1000}, 0},
        SidesCase{"EmptyItems", ",,800,", {800}, 0},
        SidesCase{"NothingPositive", "0,abc,-1", {}, 0},
        SidesCase{"ClampedItem", "99999999999,800", {2147483647, 800}, 2147483647},
        SidesCase{"FullWidthDigitsAndCommas", "８００，１２００", {800, 1200}, 800}),
    [](const auto& info) { return std::string(info.param.name); });

// One row of the strict-list table: the text and whether IsSizeList accepts it.
struct SizeListCase {
    const char* name;
    const char* text;
    bool isList;
};

class IsSizeListTest : public ::testing::TestWithParam<SizeListCase> {};

// What the command lines take for --max-side: sizes and separators only, where the size box
// reads any text.
TEST_P(IsSizeListTest, SizesAndSeparatorsOnly) {
    EXPECT_EQ(IsSizeList(GetParam().text), GetParam().isList) << '"' << GetParam().text << '"';
}

// Only digits of either width are accepted, with optional whitespace around each item, and items
// are separated by commas of either width. A sign, a unit, a decimal point, a space inside a size,
// an empty item or any other separator rejects the whole text. "0" passes, because positivity is
// left to ParseMaxSides. A truncated full-width byte sequence is rejected.
INSTANTIATE_TEST_SUITE_P(
    Texts, IsSizeListTest,
    ::testing::Values(SizeListCase{"One", "800", true}, SizeListCase{"Zero", "0", true},
                      SizeListCase{"AsciiCommas", "800,1000,1200", true},
                      SizeListCase{"FullWidth", "８００，１２００", true}, SizeListCase{"MixedWidth", "8０0，1200,1000", true},
                      SizeListCase{"WhiteSpaceAround", " \t800 , 1200\n", true},
                      SizeListCase{"Unit", "800px", false}, SizeListCase{"FullWidthUnit", "８００ｐｘ", false},
                      SizeListCase{"PhotoName", "1.jpg", false}, SizeListCase{"Sign", "+800", false},
                      SizeListCase{"Negative", "-5", false}, SizeListCase{"Decimals", "12.5", false},
                      SizeListCase{"SpaceInsideASize", "8 00", false}, SizeListCase{"Empty", "", false},
                      SizeListCase{"OnlySpace", " ", false}, SizeListCase{"EmptyItem", "800,,1200", false},
                      SizeListCase{"TrailingComma", "800,", false}, SizeListCase{"LeadingComma", "，800", false},
                      SizeListCase{"OtherSeparator", "800;1200", false},
                      SizeListCase{"IdeographicComma", "800、1200", false},
                      SizeListCase{"TruncatedFullWidthDigit", "800\xEF\xBC", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The output has no digit grouping for either sign. The minimum is built as an expression, for the
// same reason as in the parse table.
TEST(IntToStringTest, PlainDecimalWithoutGrouping) {
    EXPECT_EQ(IntToString(1000), "1000");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
}

}  // namespace
}  // namespace zentavo
