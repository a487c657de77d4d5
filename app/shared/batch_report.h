// What a window tells the user after a batch: one short line and, behind it, the details. The
// same words in every window; texts are UTF-8, paths are put in as their bytes.
#pragma once

#include <string>
#include <vector>

#include "batch/batch_run.h"

namespace zentavo::ui {

struct BatchReport {
    std::string line;     // short Chinese status line; empty when there is nothing to say
    std::string details;  // one failed path with its reason per line; empty when none failed
    bool isProblem = true;  // the line tells of something that went wrong (shown in red)
};

// The report for `result`. Failures come first: the line names each kind that occurred with its
// count, counted from the failures. A batch without failures that left up-to-date copies alone
// says how many, as plain news; one that converted every image says nothing.
BatchReport ReportFor(const BatchResult& result);

// `report` with the paths named at start that name nothing put in front: the line names the
// first of them (and how many there are), the details list each. `ran` is false when nothing was
// left to run.
BatchReport WithMissingPaths(BatchReport report, const std::vector<std::string>& missing, bool ran);

// `report` with the dropped items that have no file-system path (in a zip file, on a phone:
// nothing can be read from them) put in front: the line names the first of them (and how many
// there are), the details list each. `ran` is false when nothing was left to run.
BatchReport WithUnreadItems(BatchReport report, const std::vector<std::string>& unread, bool ran);

// The start paths that name something, in order; those that name nothing are appended to
// `*missing`, for WithMissingPaths.
std::vector<std::string> SetAsideMissing(std::vector<std::string> paths, std::vector<std::string>* missing);

// Chinese text for the reason of one failure, with the library's detail appended when present
// and the size it concerns put first ("1200：...") when it is one size's.
std::string FailureReason(const Status& status);

// The first `maxLines` lines of `details`; when there are more, a last line says how many there
// are in all and that "详情" shows them. For a hover text, which cannot scroll.
std::string DetailsPreview(const std::string& details, std::size_t maxLines);

}  // namespace zentavo::ui
