#pragma once

// A run's result as the summary's figures, for the exports and the studies.

#include "app/RunCommand.h"
#include "report/Summary.h"

namespace velmora {

// How the run ended, in the summary's words: a completed run that stopped for a dry
// coating is "halted", a result file that could not be opened or written is a fault.
SummaryStatus SummaryStatusOf(const RunResult& result);

// The summary of a run command's or a case's result: its record, how it ended and, for a
// refused or faulted run, the message that ended it (its last). With `scanned`, the scan of
// the first rows of its record (see Summarize).
RunSummary SummarizeRun(const RunResult& result, const RowScan* scanned = nullptr);

}  // namespace velmora
