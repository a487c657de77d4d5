/*
 * Turns a finished batch's result into the dialog's short Chinese status line and the detail text
 * behind it. ReportFor picks the line by outcome and, when images failed, builds it from the
 * failure kinds and lists each failed path with its reason through FailureReason. WithMissingPaths
 * then puts the dropped paths that do not exist in front of such a report and marks it as a
 * problem.
 */
#include "BatchReport.h"

#include <QFile>
#include <QStringList>

namespace zentavo::app {

namespace {

// Chinese text for each listed failure; a value outside the listed ones falls through to null, and
// FailureReason then uses the library's own reason text instead.
const char* ChineseReason(Failure failure) {
    switch (failure) {
        case Failure::None: return "成功";
        case Failure::CannotOpen: return "无法打开或读取";
        case Failure::NotRegularFile: return "不是普通文件";
        case Failure::NotJpeg: return "不是 JPEG 图片";
        case Failure::Corrupt: return "图片数据已损坏";
        case Failure::UnsupportedColour: return "不支持的颜色空间";
        case Failure::TooLarge: return "图片过大";
        case Failure::CannotWrite: return "无法写入目标文件";
        case Failure::CannotCreateFolder: return "无法创建文件夹";
        case Failure::TargetIsSource: return "目标会覆盖原图";
        case Failure::OutsideOutputRoot: return "目标不在输出文件夹内";
        case Failure::CannotFit: return "无法压缩到限定大小";
        case Failure::CopyTaken: return "与另一张图片的副本重名，未覆盖";
        case Failure::Unexpected: return "处理时出现意外错误";
    }
    return nullptr;
}

// Paths are bytes; for display only they are decoded the way the file system names them.
QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString FailureLines(const std::vector<BatchFailure>& failures) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(failures.size()));
    // One line per failure in result order, "path —— reason"; they are joined with newlines, so
    // the last line has no trailing newline.
    for (const BatchFailure& f : failures)
        lines << QStringLiteral("%1 —— %2").arg(DisplayPath(f.path), FailureReason(f.status));
    return lines.join(QLatin1Char('\n'));
}

// "有 3 张图片未能压缩，1 个文件夹无法读取": each kind that occurred, in this order.
QString KindsLine(const std::vector<BatchFailure>& failures) {
    QStringList parts;
    if (const std::size_t n = CountOf(failures, FailureKind::ImageNotReduced))
        parts << QStringLiteral("%1 张图片未能压缩").arg(n);
    if (const std::size_t n = CountOf(failures, FailureKind::SourceFolderNotRead))
        parts << QStringLiteral("%1 个文件夹无法读取").arg(n);
    if (const std::size_t n = CountOf(failures, FailureKind::TargetFolderNotCreated))
        parts << QStringLiteral("%1 个文件夹未能创建").arg(n);
    return QStringLiteral("有 ") + parts.join(QStringLiteral("，"));
}

}  // namespace

QString FailureReason(const Status& status) {
    const char* chinese = ChineseReason(status.failure);
    QString text = chinese ? QString::fromUtf8(chinese) : QString::fromStdString(status.Reason());
    // The detail goes in full-width parentheses and only after the Chinese text; the fallback from
    // Status::Reason stands alone.
    if (chinese && !status.detail.empty())
        text += QStringLiteral("（%1）").arg(QString::fromStdString(status.detail));
    return text;
}

BatchReport WithMissingPaths(BatchReport report, const std::vector<std::string>& missing, bool ran) {
    if (missing.empty())
        return report;
    // E.g. missing {"/a", "/b", "/c"} with ran false gives "找不到 /a 等 3 个路径，未压缩任何图片"; when the
    // batch ran, its own line follows after a full-width comma instead.
    QString line = QStringLiteral("找不到 %1").arg(DisplayPath(missing.front()));
    if (missing.size() > 1)
        line += QStringLiteral(" 等 %1 个路径").arg(missing.size());
    if (!ran)
        line += QStringLiteral("，未压缩任何图片");
    else if (!report.line.isEmpty())
        line += QStringLiteral("，") + report.line;
    QStringList lines;
    for (const std::string& path : missing)
        lines << QStringLiteral("%1 —— 不存在").arg(DisplayPath(path));
    // Each missing path gets its own "不存在" line, ahead of the batch's failure lines.
    if (!report.details.isEmpty())
        lines << report.details;
    report.line = line;
    report.details = lines.join(QLatin1Char('\n'));
    report.isProblem = true;
    return report;
}

BatchReport ReportFor(const BatchResult& result) {
    BatchReport report;
    switch (result.outcome) {
        // These outcomes return before the failures are looked at, with a line and no details.
        case BatchOutcome::NoImages:
            report.line = QStringLiteral("拖入的文件和文件夹中没有 JPEG 图片");
            return report;
        case BatchOutcome::MaxSideNotPositive:
            report.line = QStringLiteral("高(宽)最大值须是大于 0 的数字，未压缩任何图片");
            return report;
        case BatchOutcome::Ran:
            break;
    }
    if (result.failures.empty()) {
        // A batch without failures says something only when images were skipped as up to date,
        // e.g. upToDate 4 gives "4 张图片未改动，已跳过"; otherwise the line stays empty.
        if (result.upToDate > 0) {
            report.line = QStringLiteral("%1 张图片未改动，已跳过").arg(result.upToDate);
            report.isProblem = false;
        }
        return report;
    }
    report.line = KindsLine(result.failures);
    report.details = FailureLines(result.failures);
    return report;
}

}  // namespace zentavo::app
