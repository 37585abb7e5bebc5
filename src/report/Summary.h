#pragma once

// How a run's figures are told: the summary with its warnings in plain sentences, the verdict
// line and the summary JSON. The figures themselves are worked out in RunFigures.h.

#include <string>

#include "engine/RunRecord.h"
#include "report/Json.h"
#include "report/RunFigures.h"

namespace velmora {

// The summary of a run from its record, with how it ended and, for a refused or faulted
// run, the message that ended it. With `scanned`, the scan of the record's first rows
// (ScanRows): only the rows after them are scanned.
RunSummary Summarize(const RunRecord& record, SummaryStatus status, const std::string& message,
                     const RowScan* scanned = nullptr);

// The one line that says what became of the web: dry or wet at the exit with its mean
// weight ratio, where it dried, the hottest web, and how far the wet coating stayed from the
// pure solvent's boiling point and from its bubble point at the local composition. Empty for
// a run that never reached an exit.
std::string VerdictLine(const RunSummary& summary);

// "finished", "halted", "refused" or "fault".
const char* StatusName(SummaryStatus status);

// The summary as a JSON object (UTF-8, indented, ending in a line feed).
std::string SummaryJson(const RunSummary& summary);

// The summary's members, in that object's order, into the object json has open: for a
// document that carries a summary with more beside it.
void WriteSummaryMembers(JsonWriter& json, const RunSummary& summary);

}  // namespace velmora
