// Cutting the status line in the middle to fit the Windows window.
#include <gtest/gtest.h>

#include <string>

#include "shared/elide.h"

namespace {

// Every UTF-16 unit, the ellipsis included, one unit wide; a Chinese character two.
int Measure(const std::wstring& text) {
    int width = 0;
    for (wchar_t c : text) width += c >= 0x4E00 && c <= 0x9FFF ? 2 : 1;
    return width;
}

struct ElideCase {
    const char* name;
    std::wstring text;
    int width;
    std::wstring drawn;
};

class ElideMiddleTest : public ::testing::TestWithParam<ElideCase> {};

TEST_P(ElideMiddleTest, KeepsBothEndsAndFits) {
    const std::wstring drawn = zentavo::ui::ElideMiddle(GetParam().text, GetParam().width, Measure);
    EXPECT_EQ(drawn, GetParam().drawn);
    if (GetParam().width >= 1) {
        EXPECT_LE(Measure(drawn), GetParam().width);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ElideMiddleTest,
    ::testing::Values(ElideCase{"Fits", L"abcdef", 6, L"abcdef"},
                      ElideCase{"OneTooMany", L"abcdefg", 6, L"abc\u2026fg"},
                      ElideCase{"HeadNotShorterThanTail", L"abcdefghij", 5, L"ab\u2026ij"},
                      ElideCase{"Chinese", L"找不到张三李四婚礼精修", 11, L"找不到\u2026精修"},
                      ElideCase{"NothingFits", L"abc", 0, L"\u2026"},
                      ElideCase{"OnlyTheEllipsis", L"abc", 1, L"\u2026"},
                      // A character outside the BMP (two UTF-16 units) is kept whole or left out.
                      ElideCase{"SurrogatePairNotSplit", L"a\xD83D\xDCF7" L"bcdef", 5, L"a\u2026ef"},
                      ElideCase{"SurrogatePairAtTheTailNotSplit", L"abcdefg\xD83D\xDCF7" L"h", 5, L"abc\u2026h"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
