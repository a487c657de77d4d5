// What the dialog tells the user after a batch: one short line and, behind it, the details.
#pragma once

#include <QString>

#include "batch_run.h"

namespace zentavo::app {

struct BatchReport {
    QString line;     // short Chinese status line; empty when there is nothing to say
    QString details;  // one failed path with its reason per line; empty when none failed
};

// The report for `result`. A batch without failures says nothing; otherwise the line
// names each kind of failure that occurred with its count, counted from the failures.
BatchReport ReportFor(const BatchResult& result);

// Chinese text for the reason of one failure, with the library's detail appended when present.
QString FailureReason(const Status& status);

}  // namespace zentavo::app
