#pragma once

// Many cases of one set of inputs, run so that the zones they share are marched once.
//
// Zone k's march depends only on the inputs that the reads of zones 1 ... k take: the
// general inputs and zone 1's (read before zone 1), zone 2's six, and the six of each
// later zone up to k. Cases that agree on those share zones 1 ... k to the bit:
// one of them marches them, and each goes on with the later zones from a copy of the
// run as it stood at the zone boundary (parameters, run-control counters, march state,
// record rows and messages so far).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/RunCommand.h"
#include "app/Studies.h"
#include "input/TypedCase.h"
#include "report/RunFigures.h"

namespace velmora {

// A run as it stood after a zone: everything the next zone's read and march take over, so
// that another case that agrees on the zones so far goes on from a copy of it.
struct ZoneBoundary
{
    int Zone = 0;
    TRunParameters Parameters;
    TRunControl Control;
    TMarchState March;
    RunResult Result;
    // The scan of Result's record rows for the summary (of none, where nobody scanned them):
    // the cases going on from here scan only their own rows after these.
    RowScan Scanned;
};

// The zone whose read first takes the field: a later zone's six fields, and 1 for every
// other field (the general inputs and zone 1's, which zone 1's read takes).
int FirstReadingZone(int field);

// Told once per case with its index in `cases` and its result, which equals RunCaseWith's
// for the same values to the bit, and the scan of the first rows of its record, which it
// shares with other cases (SummarizeRun(result, scanned) scans only the rest). Called from
// worker threads, possibly at the same time; result and scan are valid during the call only.
using CaseFinished = std::function<void(std::size_t index, const RunResult& result, const RowScan* scanned)>;

// The runs as they stood at the end of shared zones, kept from one call of
// RunCasesSharingZones to the next on the same base case, so that a sweep run a block of
// cases at a time marches the zones its cases share once in all, not once per block. It
// keeps a few of the latest (each holds a run's record so far), and may be used by one
// call at a time.
class SharedZoneMemory
{
public:
    SharedZoneMemory();
    ~SharedZoneMemory();
    SharedZoneMemory(const SharedZoneMemory&) = delete;
    SharedZoneMemory& operator=(const SharedZoneMemory&) = delete;

    struct Entries;
    Entries& Kept() noexcept { return *entries_; }

private:
    std::unique_ptr<Entries> entries_;
};

// Runs every case on up to `jobs` threads (0: every core). Each worker thread reuses its
// engine state and record storage from case to case. With `memory`, zones already marched
// by an earlier call with the same memory (and the same base case) are not marched again.
// Each case is the fields it sets on the base.
void RunCasesSharingZones(const TypedCase& base, const std::vector<FieldValues>& cases, int jobs,
                          const CaseFinished& finished, SharedZoneMemory* memory = nullptr);

// Runs the sweep's rows (their Case set, any cases of the sweep in any order) and fills in
// their summaries; the progress is told after each case as RunSweep's is.
void RunSweepRows(const TypedCase& base, const std::vector<SweepAxis>& axes, std::vector<SweepRow>& rows, int jobs,
                  const SweepProgress& progress = {}, SharedZoneMemory* memory = nullptr);

}  // namespace velmora
