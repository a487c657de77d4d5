/*
 * Turns the outcome of a batch into a short Chinese status line plus a detail list. ReportFor
 * builds the base report from a BatchResult, using KindsLine for the line and FailureLines
 * (through FailureReason and ChineseReason) for the details. WithMissingPaths and WithUnreadItems
 * then each prepend their own names to the line and details and mark the report a problem.
 * DetailsPreview trims the details for a hover text, and SetAsideMissing splits start paths ahead
 * of a batch.
 */
#include "shared/batch_report.h"

#include <utility>

#include "batch/command_line_path.h"
#include "shared/dialog_texts.h"

namespace zentavo::ui {

namespace {

// A failure value that is not listed falls through to nullptr, and FailureReason then uses the
// status's own Reason() text instead.
const char* ChineseReason(Failure failure) {
    switch (failure) {
        case Failure::None: return "成功";
        case Failure::CannotOpen: return "无法打开或读取";
        case Failure::NotRegularFile: return "不是普通文件";
        case Failure::NotJpeg: return "不是 JPEG 图片";
        case Failure::Corrupt: return "图片数据已损坏";
        case Failure::TwelveBit: return "不支持 12 位的 JPEG 图片";
        case Failure::UnsupportedColour: return "不支持的颜色空间";
        case Failure::TooLarge: return "图片过大";
        case Failure::CannotWrite: return "无法写入目标文件";
        case Failure::CannotCreateFolder: return "无法创建文件夹";
        case Failure::TargetIsSource: return "目标会覆盖原图";
        case Failure::OutsideOutputRoot: return "目标不在输出文件夹内";
        case Failure::CannotFit: return "无法压缩到限定大小";
        case Failure::CopyTaken: return "与另一张图片的副本重名，未覆盖";
        case Failure::LinkNotFollowed: return "链接指向拖入的文件夹之外，未读取";
        case Failure::LinkOutsideOutput: return "链接指向输出文件夹之外，未写入副本";
        case Failure::NotPicture: return "不是 PNG 或 JPEG 图片";
        case Failure::Unexpected: return "处理时出现意外错误";
    }
    return nullptr;
}

std::string FailureLines(const std::vector<BatchFailure>& failures) {
    std::string lines;
    for (const BatchFailure& f : failures) {
        // Entries are separated by '\n' with no trailing newline, so a single failure gives a
        // single line.
        if (!lines.empty()) lines += '\n';
        lines += f.path + " —— " + FailureReason(f.status);
    }
    return lines;
}

// "有 3 张图片未能压缩，1 个文件夹无法读取": each kind that occurred, in this order.
std::string KindsLine(const std::vector<BatchFailure>& failures) {
    struct Kind {
        FailureKind kind;
        const char* words;
    };
    // Only these three kinds are counted; the array's order is the order in which they appear in
    // the line.
    static const Kind kKinds[] = {{FailureKind::ImageNotReduced, " 张图片未能压缩"},
                                  {FailureKind::SourceFolderNotRead, " 个文件夹无法读取"},
                                  {FailureKind::TargetFolderNotCreated, " 个文件夹未能创建"}};
    std::string line = "有 ";
    bool first = true;
    for (const Kind& k : kKinds) {
        const std::size_t n = CountOf(failures, k.kind);
        if (n == 0) continue;
        if (!first) line += "，";
        line += std::to_string(n) + k.words;
        first = false;
    }
    return line;
}

}  // namespace

std::string FailureReason(const Status& status) {
    const char* chinese = ChineseReason(status.failure);
    if (!chinese) return status.Reason();
    // With maxSide 1200, CannotFit and detail "x", this gives "1200：无法压缩到限定大小（x）"; with maxSide 0
    // the size prefix is left off.
    std::string text = status.maxSide > 0 ? std::to_string(status.maxSide) + "：" + chinese : std::string(chinese);
    if (!status.detail.empty()) text += "（" + status.detail + "）";
    return text;
}

BatchReport ReportFor(const BatchResult& result) {
    BatchReport report;
    switch (result.outcome) {
        // These early returns keep the default isProblem = true and leave the details empty.
        case BatchOutcome::NoImages:
            report.line = "拖入的文件和文件夹中没有 JPEG 图片";
            return report;
        case BatchOutcome::MaxSideNotPositive:
            report.line = "高(宽)最大值须是大于 0 的数字，未压缩任何图片";
            return report;
        case BatchOutcome::DroppedIsOutput:
            report.line = "输出文件夹就是拖入的文件夹 " + result.droppedOutput +
                          "，副本会存进它自己里面；请拖入原图所在的文件夹或换一个高(宽)最大值，未压缩任何图片";
            return report;
        case BatchOutcome::Ran:
            break;
    }
    // With no failures and no up-to-date copies, the line stays empty, which means there is
    // nothing to say.
    if (result.failures.empty()) {
        if (result.upToDate > 0) {
            report.line = std::to_string(result.upToDate) + " 张图片未改动，已跳过";
            report.isProblem = false;
        }
        return report;
    }
    report.line = KindsLine(result.failures);
    report.details = FailureLines(result.failures);
    return report;
}

namespace {

// Puts `line` and one detail line per name (the name, then `reason`) ahead of what `report`
// says, and marks it a problem. `names` is not empty.
BatchReport Prepended(BatchReport report, std::string line, const std::vector<std::string>& names,
                      const std::string& reason) {
    std::string details;
    // Every name line ends in '\n'. When the report has no details of its own, pop_back removes
    // the last newline, which is why `names` must not be empty.
    for (const std::string& name : names) details += name + " —— " + reason + "\n";
    if (!report.details.empty())
        details += report.details;
    else
        details.pop_back();
    report.line = std::move(line);
    report.details = std::move(details);
    report.isProblem = true;
    return report;
}

}  // namespace

BatchReport WithMissingPaths(BatchReport report, const std::vector<std::string>& missing, bool ran) {
    if (missing.empty()) return report;
    // For missing {"a","b","c"} with ran true and a report line "X", this gives "找不到 a 等 3 个路径，X".
    // When ran is false, the report's own line is dropped.
    std::string line = "找不到 " + missing.front();
    if (missing.size() > 1) line += " 等 " + std::to_string(missing.size()) + " 个路径";
    if (!ran)
        line += "，未压缩任何图片";
    else if (!report.line.empty())
        line += "，" + report.line;
    return Prepended(std::move(report), std::move(line), missing, "不存在");
}

BatchReport WithUnreadItems(BatchReport report, const std::vector<std::string>& unread, bool ran) {
    if (unread.empty()) return report;
    std::string line = "未读取 " + unread.front();
    if (unread.size() > 1) line += " 等 " + std::to_string(unread.size()) + " 项";
    line += "（不是磁盘上的文件或文件夹）";
    // The line may already say that nothing ran (missing paths): it follows as it is.
    if (!report.line.empty())
        line += "，" + report.line;
    else if (!ran)
        line += "，未压缩任何图片";
    return Prepended(std::move(report), std::move(line), unread, "不是磁盘上的文件或文件夹，未读取");
}

std::string DetailsPreview(const std::string& details, std::size_t maxLines) {
    std::size_t lines = 1, cut = std::string::npos;
    for (std::size_t i = 0; i < details.size(); ++i) {
        if (details[i] != '\n') continue;
        if (lines == maxLines) cut = i;
        ++lines;
    }
    if (cut == std::string::npos) return details;
    return details.substr(0, cut) + "\n……共 " + std::to_string(lines) + " 项，点击“" ZT_DETAILS_LINK
           "”查看全部";
}

std::vector<std::string> SetAsideMissing(std::vector<std::string> paths, std::vector<std::string>* missing) {
    std::vector<std::string> found;
    // The split keeps the order within each group and appends to whatever `*missing` already
    // holds.
    for (std::string& path : paths) (NamesNothing(path) ? *missing : found).push_back(std::move(path));
    return found;
}

}  // namespace zentavo::ui
