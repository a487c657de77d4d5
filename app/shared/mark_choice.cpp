/*
 * Converts between the text values a window keeps between starts and MarkSettings, gives Chinese
 * names for places, and loads a mark with a status line saying why it can't be used. UsableMark
 * calls LoadMark, and a failure reason comes from MarkProblem. WithMarkNote adds the mark's note
 * to a report that ReportFor and the path wrappers have already built.
 */
#include "shared/mark_choice.h"

#include "batch/mark_file.h"
#include "shared/dialog_texts.h"

namespace zentavo::ui {

namespace {

const char* MarkProblem(Failure failure) {
    switch (failure) {
        case Failure::CannotOpen: return "无法打开或读取";
        case Failure::NotRegularFile: return "不是普通文件";
        // NotJpeg and NotPicture share one text; any failure not listed becomes "无法使用".
        case Failure::NotJpeg:
        case Failure::NotPicture: return "不是 PNG 或 JPEG 图片";
        case Failure::Corrupt: return "图片数据已损坏";
        case Failure::TwelveBit: return "不支持 12 位的 JPEG 图片";
        case Failure::UnsupportedColour: return "不支持的颜色空间";
        case Failure::TooLarge: return "图片过大";
        default: return "无法使用";
    }
}

}  // namespace

const char* MarkPlaceText(MarkPlace place) {
    switch (place) {
        case MarkPlace::TopLeft: return ZT_MARK_PLACE_TOP_LEFT;
        case MarkPlace::Top: return ZT_MARK_PLACE_TOP;
        case MarkPlace::TopRight: return ZT_MARK_PLACE_TOP_RIGHT;
        case MarkPlace::Left: return ZT_MARK_PLACE_LEFT;
        case MarkPlace::Centre: return ZT_MARK_PLACE_CENTRE;
        case MarkPlace::Right: return ZT_MARK_PLACE_RIGHT;
        case MarkPlace::BottomLeft: return ZT_MARK_PLACE_BOTTOM_LEFT;
        case MarkPlace::Bottom: return ZT_MARK_PLACE_BOTTOM;
        case MarkPlace::BottomRight: return ZT_MARK_PLACE_BOTTOM_RIGHT;
        case MarkPlace::Tile: return ZT_MARK_PLACE_TILE;
    }
    // A place value outside the listed ones is shown as bottom-right.
    return ZT_MARK_PLACE_BOTTOM_RIGHT;
}

MarkSettings MarkSettingsFromKept(const KeptMark& kept) {
    MarkSettings settings;
    settings.file = kept.file;
    ParseMarkPlace(kept.place, &settings.place);
    ParseMarkPercent(kept.size, kMinMarkSize, kMaxMarkSize, &settings.sizePercent);
    ParseMarkPercent(kept.opacity, kMinMarkOpacity, kMaxMarkOpacity, &settings.opacityPercent);
    return settings;
}

KeptMark KeptFromMarkSettings(const MarkSettings& settings) {
    // Writes the place as MarkPlaceName and the percents as decimal text, which are the forms that
    // MarkSettingsFromKept parses back.
    return {settings.file, MarkPlaceName(settings.place), std::to_string(settings.sizePercent),
            std::to_string(settings.opacityPercent)};
}

std::string NoMarkFileLine() {
    return "未选择水印图片";
}

std::shared_ptr<const Mark> UsableMark(const MarkSettings& settings, std::string* line, FileSystem& fs) {
    // An empty file name never reaches LoadMark; the line says that no mark image was chosen.
    if (settings.file.empty()) {
        if (line != nullptr) *line = NoMarkFileLine();
        return nullptr;
    }
    std::shared_ptr<const Mark> mark;
    const Status status = LoadMark(settings, &mark, fs);
    if (status.ok()) return mark;
    if (line != nullptr) {
        *line = std::string("水印图片不能用：") + MarkProblem(status.failure);
        if (!status.detail.empty()) *line += "（" + status.detail + "）";
        *line += " —— " + settings.file;
    }
    return nullptr;
}

BatchReport WithMarkNote(BatchReport report, bool marked) {
    if (!marked) return report;
    // An empty line becomes plain news that is not a problem. Otherwise the note is appended and
    // the existing isProblem is kept, so "2 张图片未改动，已跳过" becomes "2 张图片未改动，已跳过，已加水印".
    if (report.line.empty()) {
        report.line = "已加水印";
        report.isProblem = false;
    } else {
        report.line += "，已加水印";
    }
    return report;
}

}  // namespace zentavo::ui
