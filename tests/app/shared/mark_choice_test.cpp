// What the windows decide about the mark: kept values read back, the line of a mark that cannot
// be used, and the line of a run that stamped it.
#include <gtest/gtest.h>

#include <string>

#include "shared/mark_choice.h"
#include "support/fake_file_system.h"
#include "support/test_png.h"

namespace {

using zentavo::MarkPlace;
using zentavo::MarkSettings;
using zentavo::ui::KeptMark;

struct KeptCase {
    const char* name;
    KeptMark kept;
    MarkPlace place;
    int size;
    int opacity;
};

class KeptMarkTest : public ::testing::TestWithParam<KeptCase> {};

// Kept values come from a settings file or the registry, which anyone may have edited: each one
// that is missing or out of range takes its default, the others are kept.
TEST_P(KeptMarkTest, ReadsBackWhatIsValidAndDefaultsTheRest) {
    const KeptCase& c = GetParam();
    const MarkSettings s = zentavo::ui::MarkSettingsFromKept(c.kept);
    EXPECT_EQ(s.file, c.kept.file);
    EXPECT_EQ(s.place, c.place);
    EXPECT_EQ(s.sizePercent, c.size);
    EXPECT_EQ(s.opacityPercent, c.opacity);
    // Written back and read again, the settings stay as they are.
    const MarkSettings again = zentavo::ui::MarkSettingsFromKept(zentavo::ui::KeptFromMarkSettings(s));
    EXPECT_EQ(again.file, s.file);
    EXPECT_EQ(again.place, s.place);
    EXPECT_EQ(again.sizePercent, s.sizePercent);
    EXPECT_EQ(again.opacityPercent, s.opacityPercent);
}

INSTANTIATE_TEST_SUITE_P(
    Kept, KeptMarkTest,
    ::testing::Values(KeptCase{"AllKept", {"/s/标志.png", "tile", "40", "80"}, MarkPlace::Tile, 40, 80},
                      KeptCase{"NothingKept", {}, MarkPlace::BottomRight, 25, 50},
                      KeptCase{"UnknownPlace", {"/s/a.png", "middle", "40", "80"}, MarkPlace::BottomRight, 40, 80},
                      KeptCase{"SizeZero", {"/s/a.png", "top", "0", "0"}, MarkPlace::Top, 25, 0},
                      KeptCase{"SizeOver100", {"/s/a.png", "top", "101", "100"}, MarkPlace::Top, 25, 100},
                      KeptCase{"OpacityNegative", {"/s/a.png", "centre", "1", "-5"}, MarkPlace::Centre, 1, 50},
                      KeptCase{"NotNumbers", {"/s/a.png", "Bottom-Left", "abc", "5x"}, MarkPlace::BottomLeft, 25, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The line a window shows when the kept mark cannot be used names why and which file; a usable
// one gives a mark and no line.
TEST(UsableMarkTest, GivesTheMarkOrSaysWhyNot) {
    zentavo::test::FakeFileSystem fs;
    zentavo::test::PngRecipe logo = zentavo::test::PngOf(4, 2);
    logo.samples.assign(4 * 2 * 4, 200);
    fs.AddFile("/s/logo.png", zentavo::test::MakePng(logo));
    fs.AddFile("/s/坏.png", {'n', 'o'});
    const struct {
        const char* file;
        const char* line;  // empty: usable
    } cases[] = {
        {"/s/logo.png", ""},
        {"", "未选择水印图片"},
        {"/s/坏.png", "水印图片不能用：不是 PNG 或 JPEG 图片 —— /s/坏.png"},
    };
    for (const auto& c : cases) {
        MarkSettings settings;
        settings.file = c.file;
        std::string line = "unchanged";
        const auto mark = zentavo::ui::UsableMark(settings, &line, fs);
        if (*c.line == '\0') {
            ASSERT_NE(mark, nullptr) << c.file;
            EXPECT_EQ(mark->image().width, 4);
            EXPECT_EQ(line, "unchanged");
        } else {
            EXPECT_EQ(mark, nullptr) << c.file;
            EXPECT_EQ(line, c.line);
        }
    }
    MarkSettings missing;
    missing.file = "/s/gone.png";
    std::string line;
    EXPECT_EQ(zentavo::ui::UsableMark(missing, &line, fs), nullptr);
    EXPECT_EQ(line.rfind("水印图片不能用：无法打开或读取", 0), 0u) << line;
}

// A run with the mark says so after whatever its line says; one without is left alone.
TEST(MarkNoteTest, SaysTheRunWasMarked) {
    const struct {
        zentavo::ui::BatchReport report;
        bool marked;
        std::string line;
        bool isProblem;
    } cases[] = {
        // An empty line is a problem by default; marked, it becomes plain news.
        {{"", "", true}, true, "已加水印", false},
        {{"有 1 张图片未能压缩", "a —— b", true}, true, "有 1 张图片未能压缩，已加水印", true},
        {{"2 张图片已是最新，未重新压缩", "", false}, true, "2 张图片已是最新，未重新压缩，已加水印", false},
        {{"有 1 张图片未能压缩", "a —— b", true}, false, "有 1 张图片未能压缩", true},
        {{"", "", false}, false, "", false},
    };
    for (const auto& c : cases) {
        const zentavo::ui::BatchReport got = zentavo::ui::WithMarkNote(c.report, c.marked);
        EXPECT_EQ(got.line, c.line);
        EXPECT_EQ(got.isProblem, c.isProblem) << c.line;
        EXPECT_EQ(got.details, c.report.details) << c.line;
    }
}

}  // namespace
