// What both windows say and decide about the mark on proofs: the place names, the settings kept
// between starts, whether a mark is usable, and the status line of a run with it. No toolkit.
#pragma once

#include <memory>
#include <string>

#include "mark/mark.h"
#include "platform/file_system.h"
#include "shared/batch_report.h"

namespace zentavo::ui {

// The Chinese name of a place (ZT_MARK_PLACE_…), as the dialog lists it.
const char* MarkPlaceText(MarkPlace place);

// The mark settings as a window keeps them between starts: four text values under these names
// (the Qt window in its settings file, the Win32 window as REG_SZ values of its registry key).
constexpr const char* kKeptMarkFile = "file";        // the mark image's path (UTF-8)
constexpr const char* kKeptMarkPlace = "place";      // MarkPlaceName
constexpr const char* kKeptMarkSize = "size";        // decimal percent
constexpr const char* kKeptMarkOpacity = "opacity";  // decimal percent
struct KeptMark {
    std::string file, place, size, opacity;
};
// Kept values back to settings: a value that is missing or out of range takes its default.
MarkSettings MarkSettingsFromKept(const KeptMark& kept);
KeptMark KeptFromMarkSettings(const MarkSettings& settings);

// Reads and decodes the mark `settings` name (LoadMark on the real file system). On failure
// `*line` (when given) receives the status line that says why, e.g. "水印图片不能用：…", and
// null is returned. Used when the box is ticked (null: open the dialog) and before each run
// (null: show the line, run nothing).
std::shared_ptr<const Mark> UsableMark(const MarkSettings& settings, std::string* line = nullptr,
                                       FileSystem& fs = SystemFileSystem());

// The status line when the settings name no file at all.
std::string NoMarkFileLine();

// `report` of a run that stamped the mark on its copies: its line says so ("已加水印", after
// what it says already); a run without the mark is left as it is.
BatchReport WithMarkNote(BatchReport report, bool marked);

}  // namespace zentavo::ui
