// What the windows say after a batch: the line per kind of failure, the details, the preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/batch_report.h"

namespace {

using zentavo::BatchFailure;
using zentavo::BatchOutcome;
using zentavo::BatchResult;
using zentavo::Failure;
using zentavo::FailureKind;
using zentavo::Status;
using zentavo::ui::ReportFor;

// Short names for the three failure kinds keep the case table below readable.
constexpr FailureKind kImage = FailureKind::ImageNotReduced;
constexpr FailureKind kNotRead = FailureKind::SourceFolderNotRead;
constexpr FailureKind kNotCreated = FailureKind::TargetFolderNotCreated;

// One parameter row: the batch's outcome, its count of up-to-date images, the failures as (kind,
// path) pairs, and the line and isProblem flag the report must give.
struct ReportCase {
    const char* name;
    BatchOutcome outcome;
    std::size_t upToDate;
    std::vector<std::pair<FailureKind, std::string>> failures;  // kind, path
    std::string line;
    bool isProblem;
};

class ReportTest : public testing::TestWithParam<ReportCase> {};

// Every failure gets the same Corrupt status with the detail "premature end", so the expected
// details can be built the same way for each path.
TEST_P(ReportTest, LineNamesEachKindAndDetailsListEachPath) {
    const ReportCase& c = GetParam();
    BatchResult result;
    result.outcome = c.outcome;
    result.upToDate = c.upToDate;
    for (const auto& [kind, path] : c.failures)
        result.failures.push_back({kind, path, Status::Fail(Failure::Corrupt, "premature end")});

    // The report is built only from the BatchResult, so each case sets outcome, upToDate and
    // failures and nothing else.
    const zentavo::ui::BatchReport report = ReportFor(result);
    EXPECT_EQ(report.line, c.line);
    EXPECT_EQ(report.isProblem, c.isProblem);
    std::string details;
    // Expected details: one line per failure, in the order the failures were pushed, joined by
    // single newlines with none trailing; with no failures the details are empty. In EveryKind the
    // line orders the kinds as images, unread folders, uncreated folders, while the details keep
    // the input order.
    for (const auto& [kind, path] : c.failures)
        details += (details.empty() ? "" : "\n") + path + " —— 图片数据已损坏（premature end）";
    EXPECT_EQ(report.details, details);
}

// Each case's name becomes its test name. AllConvertedSaysNothing expects an empty line that still
// counts as a problem. In FailuresBeforeUpToDate, upToDate 2 with one image failure yields only
// the failure count, with no word of the two skipped images.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportTest,
    testing::Values(
        ReportCase{"NoJpeg", BatchOutcome::NoImages, 0, {}, "拖入的文件和文件夹中没有 JPEG 图片", true},
        ReportCase{"SizeNotPositive", BatchOutcome::MaxSideNotPositive, 0, {},
                   "高(宽)最大值须是大于 0 的数字，未压缩任何图片", true},
        ReportCase{"AllConvertedSaysNothing", BatchOutcome::Ran, 0, {}, "", true},
        ReportCase{"UpToDateIsNews", BatchOutcome::Ran, 1197, {}, "1197 张图片未改动，已跳过", false},
        ReportCase{"TwoImages", BatchOutcome::Ran, 0, {{kImage, "/s/a.jpg"}, {kImage, "/s/影.jpg"}},
                   "有 2 张图片未能压缩", true},
        ReportCase{"FailuresBeforeUpToDate", BatchOutcome::Ran, 2, {{kImage, "/s/a.jpg"}},
                   "有 1 张图片未能压缩", true},
        ReportCase{"FolderNotRead", BatchOutcome::Ran, 0, {{kNotRead, "/s/W/locked"}}, "有 1 个文件夹无法读取", true},
        ReportCase{"FolderNotCreated", BatchOutcome::Ran, 0, {{kNotCreated, "/s/1000/W"}},
                   "有 1 个文件夹未能创建", true},
        // The kinds in a fixed order, whatever order the failures came in.
        ReportCase{"EveryKind",
                   BatchOutcome::Ran,
                   0,
                   {{kNotRead, "/s/W/locked"},
                    {kNotCreated, "/s/1000/W/x"},
                    {kNotCreated, "/s/1000/W/y"},
                    {kImage, "/s/W/1.jpg"},
                    {kImage, "/s/W/2.jpg"},
                    {kImage, "/s/W/3.jpg"}},
                   "有 3 张图片未能压缩，1 个文件夹无法读取，2 个文件夹未能创建",
                   true}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// Missing start paths come first in both line and details. The line names the first path and adds
// the total when there are several, e.g. /s/x with a count of 2. A false third argument appends
// the clause that no image was compressed.
TEST(WithMissingPathsTest, MissingStartPathsGoAheadOfTheBatchsOwnReport) {
    using zentavo::ui::WithMissingPaths;
    zentavo::ui::BatchReport batch;
    batch.line = "有 1 张图片未能压缩";
    batch.details = "/s/a.jpg —— 图片数据已损坏";
    const auto both = WithMissingPaths(batch, {"/s/x", "/s/y"}, true);
    EXPECT_EQ(both.line, "找不到 /s/x 等 2 个路径，有 1 张图片未能压缩");
    EXPECT_EQ(both.details, "/s/x —— 不存在\n/s/y —— 不存在\n/s/a.jpg —— 图片数据已损坏");

    // A default report with nothing run still gets a line, and any missing path makes it a
    // problem.
    const auto none = WithMissingPaths({}, {"/s/x"}, false);
    EXPECT_EQ(none.line, "找不到 /s/x，未压缩任何图片");
    EXPECT_EQ(none.details, "/s/x —— 不存在");
    EXPECT_TRUE(none.isProblem);

    zentavo::ui::BatchReport news;
    news.line = "3 张图片未改动，已跳过";
    news.isProblem = false;
    // With no missing paths, isProblem stays whatever the batch said; one missing path turns it
    // true.
    EXPECT_EQ(WithMissingPaths(news, {}, true).isProblem, false);
    EXPECT_TRUE(WithMissingPaths(news, {"/s/x"}, true).isProblem);
}

// Last run's output folder dropped again: nothing ran, and the line says which folder and why.
TEST(ReportForTest, ADroppedOutputFolderIsNamed) {
    // Only outcome and droppedOutput are set; the line embeds that path and the details stay
    // empty.
    BatchResult result;
    result.outcome = BatchOutcome::DroppedIsOutput;
    result.droppedOutput = "/s/影楼/800";
    const zentavo::ui::BatchReport report = ReportFor(result);
    EXPECT_EQ(report.line, "输出文件夹就是拖入的文件夹 /s/影楼/800，副本会存进它自己里面；"
                           "请拖入原图所在的文件夹或换一个高(宽)最大值，未压缩任何图片");
    EXPECT_TRUE(report.isProblem);
    EXPECT_EQ(report.details, "");
}

// Unread items, which have no path on disk, go ahead of the batch's own line and details, each
// marked as not read.
TEST(WithUnreadItemsTest, ItemsWithoutAPathAreNamedAheadOfEverythingElse) {
    using zentavo::ui::WithMissingPaths;
    using zentavo::ui::WithUnreadItems;
    zentavo::ui::BatchReport batch;
    batch.line = "有 1 张图片未能压缩";
    batch.details = "/s/a.jpg —— 图片数据已损坏";
    const auto both = WithUnreadItems(batch, {"手机\\DCIM\\1.jpg", "a.zip\\b.jpg"}, true);
    EXPECT_EQ(both.line, "未读取 手机\\DCIM\\1.jpg 等 2 项（不是磁盘上的文件或文件夹），有 1 张图片未能压缩");
    EXPECT_EQ(both.details,
              "手机\\DCIM\\1.jpg —— 不是磁盘上的文件或文件夹，未读取\n"
              "a.zip\\b.jpg —— 不是磁盘上的文件或文件夹，未读取\n/s/a.jpg —— 图片数据已损坏");

    // All copies made: the line still names what was not read.
    const auto clean = WithUnreadItems({}, {"a.zip\\b.jpg"}, true);
    EXPECT_EQ(clean.line, "未读取 a.zip\\b.jpg（不是磁盘上的文件或文件夹）");
    EXPECT_TRUE(clean.isProblem);

    // Nothing else in the drop: said once that nothing ran, also with missing paths beside them.
    EXPECT_EQ(WithUnreadItems({}, {"a.zip\\b.jpg"}, false).line,
              "未读取 a.zip\\b.jpg（不是磁盘上的文件或文件夹），未压缩任何图片");
    // Wrapped around WithMissingPaths, the unread items come before the missing paths, and the
    // no-image-compressed clause appears only once, at the end.
    const auto neither = WithUnreadItems(WithMissingPaths({}, {"/s/x"}, false), {"a.zip\\b.jpg"}, false);
    EXPECT_EQ(neither.line, "未读取 a.zip\\b.jpg（不是磁盘上的文件或文件夹），找不到 /s/x，未压缩任何图片");
    EXPECT_EQ(neither.details, "a.zip\\b.jpg —— 不是磁盘上的文件或文件夹，未读取\n/s/x —— 不存在");

    zentavo::ui::BatchReport news;
    news.line = "3 张图片未改动，已跳过";
    news.isProblem = false;
    // An empty list of unread items leaves both line and isProblem as they were.
    EXPECT_EQ(WithUnreadItems(news, {}, true).line, news.line);
    EXPECT_FALSE(WithUnreadItems(news, {}, true).isProblem);
}

// Each reason is fixed text for the Failure kind followed by the Status detail in full-width
// parentheses; NotJpeg, failed with no detail, gets no parentheses.
TEST(FailureReasonTest, ChineseReasonWithTheLibrarysDetail) {
    EXPECT_EQ(zentavo::ui::FailureReason(Status::Fail(Failure::LinkNotFollowed, "/")),
              "链接指向拖入的文件夹之外，未读取（/）");
    EXPECT_EQ(zentavo::ui::FailureReason(Status::Fail(Failure::LinkOutsideOutput, "/srv/originals")),
              "链接指向输出文件夹之外，未写入副本（/srv/originals）");
    EXPECT_EQ(zentavo::ui::FailureReason(Status::Fail(Failure::NotJpeg)), "不是 JPEG 图片");
    EXPECT_EQ(zentavo::ui::FailureReason(Status::Fail(Failure::TwelveBit, "Unsupported JPEG data precision 12")),
              "不支持 12 位的 JPEG 图片（Unsupported JPEG data precision 12）");
    // maxSide is set after Fail, and CannotFit puts it ahead of the reason with a full-width
    // colon, giving 1200 here.
    Status oneSize = Status::Fail(Failure::CannotFit, "20 KB");
    oneSize.maxSide = 1200;
    EXPECT_EQ(zentavo::ui::FailureReason(oneSize), "1200：无法压缩到限定大小（20 KB）");
    EXPECT_EQ(zentavo::ui::FailureReason(Status::Fail(Failure::CannotWrite, "No space left on device")),
              "无法写入目标文件（No space left on device）");
}

// The preview keeps the first n lines; if there are more, it adds a line with the total. For three
// lines with n = 2 it keeps a and b and reports 3. Empty details stay empty.
TEST(DetailsPreviewTest, CutsAfterTheGivenLinesAndCountsAll) {
    EXPECT_EQ(zentavo::ui::DetailsPreview("a\nb", 2), "a\nb");
    EXPECT_EQ(zentavo::ui::DetailsPreview("a\nb\nc", 2), "a\nb\n……共 3 项，点击“详情”查看全部");
    EXPECT_EQ(zentavo::ui::DetailsPreview("", 20), "");
}

}  // namespace
