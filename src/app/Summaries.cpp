#include "app/Summaries.h"

namespace velmora {

SummaryStatus SummaryStatusOf(const RunResult& result)
{
    switch (result.Outcome) {
    case RunOutcome::Finished:
        return result.Record.Halted ? SummaryStatus::Halted : SummaryStatus::Finished;
    case RunOutcome::Refused:
        return SummaryStatus::Refused;
    case RunOutcome::FileNotOpened:
    case RunOutcome::Faulted:
        return SummaryStatus::Fault;
    }
    return SummaryStatus::Fault;
}

RunSummary SummarizeRun(const RunResult& result, const RowScan* scanned)
{
    const std::string ending = result.Messages.empty() ? std::string() : result.Messages.back();
    return Summarize(result.Record, SummaryStatusOf(result), ending, scanned);
}

}  // namespace velmora
