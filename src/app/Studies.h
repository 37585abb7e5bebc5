#pragma once

// Studies: many runs of one set of inputs with some fields changed. Every case runs in a
// session of its own from a copy of the base case, without a result file, so a case's
// figures are those of `velmora run` with the same inputs, to the bit.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/RunCommand.h"
#include "app/Summaries.h"
#include "input/TypedCase.h"

namespace velmora {

class RunStore;

// One field varied over a list of values: numbers, or texts as the user wrote them.
struct SweepAxis
{
    std::string Name;  // as the user named the field; the column of the sweep's table
    int Field = 0;
    std::vector<FieldValue> Values;
    std::vector<int> MoreFields = {};  // set to the same values: the second face of a group key
};

// Evenly spaced values from `from` to `to`, both included.
std::vector<FieldValue> EvenlySpaced(double from, double to, int count);

// The cases of a full-factorial sweep, numbered from 1, the first axis varying slowest.
std::size_t SweepSize(const std::vector<SweepAxis>& axes);
std::vector<FieldValue> SweepCaseValues(const std::vector<SweepAxis>& axes, std::size_t number);
// The same as a person reads them, numbers written with the separator.
std::vector<std::string> SweepCaseTexts(const std::vector<SweepAxis>& axes, std::size_t number, char decimalSeparator);
// The number of cases, or nothing when the product does not fit in a size_t.
std::optional<std::size_t> CheckedSweepSize(const std::vector<SweepAxis>& axes);

// The most cases one sweep (or one shard of it) runs: ten million cases take days on a
// workstation, and a count beyond it is far more likely a slip than a plan. --shard
// shares a larger sweep among machines.
inline constexpr std::size_t MaxSweepCases = 10'000'000;

// The most threads a study may be told to run on (--jobs): beyond the cores of any machine
// this program runs on, and few enough for the thread pool to hold.
inline constexpr int MaxJobs = 1024;

// The threads a study runs on when told `jobs` (0: every core): never more than four per
// core, as more only cost memory and switching. A concurrency for tbb::task_arena.
int StudyThreads(int jobs);

// The share of a sweep one machine runs: the cases whose number minus 1 is Index - 1 modulo
// Count. The shares of Index = 1 ... Count together are the whole sweep.
struct Shard
{
    int Index = 1;
    int Count = 1;

    bool Holds(std::size_t caseNumber) const
    {
        return (caseNumber - 1) % static_cast<std::size_t>(Count) == static_cast<std::size_t>(Index - 1);
    }

    // How many of a sweep's cases this share holds.
    std::size_t CasesOf(std::size_t sweepSize) const
    {
        const auto index = static_cast<std::size_t>(Index);
        return sweepSize < index ? 0 : (sweepSize - index) / static_cast<std::size_t>(Count) + 1;
    }
};

// Why the sweep must not run: a field varied twice (by key or EditN, the rows would be
// labelled with values they did not run), an axis without values, a share of cases that
// overflows or passes MaxSweepCases. Nothing when it may run.
std::optional<std::string> SweepProblem(const std::vector<SweepAxis>& axes, Shard shard);

struct SweepRow
{
    std::size_t Case = 0;
    std::vector<std::string> Texts;  // the varied fields' values as a person reads them, in axis order
    RunSummary Summary;
};

// Told after each case with the cases done and the cases to run (from any worker thread,
// never two at once).
using SweepProgress = std::function<void(std::size_t done, std::size_t total)>;

// Runs the shard's cases on up to `jobs` threads (0: every core) and returns their rows in
// case order, whatever order the threads finished them in.
std::vector<SweepRow> RunSweep(const TypedCase& base, const std::vector<SweepAxis>& axes, Shard shard, int jobs,
                               const SweepProgress& progress = {});

// What a streamed sweep tells and asks while it runs. Every hook is optional.
struct SweepHooks
{
    // Handed each finished row in case order, from any worker thread, never two at once.
    // An exception thrown here (a write error) stops the sweep and reaches the caller.
    std::function<void(const SweepRow&)> Row;
    SweepProgress Progress;
    // Asked before each block of cases starts; true starts no further block. The cases of
    // the running block finish and are handed out, so the rows form a gapless run from the first.
    std::function<bool()> StopRequested;
};

struct SweepOutcome
{
    std::size_t Done = 0;   // rows handed out
    std::size_t Total = 0;  // the shard's cases
    bool Stopped() const { return Done < Total; }
};

// Runs the shard's cases as RunSweep does, handing out each row as soon as the rows before
// it are out. Memory stays bounded by the block of cases in flight (32 per thread), not by
// the number of cases; the cases of a block share the zones their inputs agree on.
SweepOutcome StreamSweep(const TypedCase& base, const std::vector<SweepAxis>& axes, Shard shard, int jobs,
                         const SweepHooks& hooks);

// The sweep's table as CSV, as report/StudyCsv.h writes it (RFC 4180, "." decimals, shortest
// round-trip numbers, empty for a figure the run has not got): case, one column per axis,
// status, message, and the summary's figures. The header line and one row's line make up
// the same text.
std::string SweepCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepRow>& rows);
std::string SweepCsvHeader(const std::vector<SweepAxis>& axes);
std::string SweepCsvRow(const SweepRow& row);

// Fields set to values, each (field, value).
using FieldValues = std::vector<std::pair<int, FieldValue>>;

// A copy of the base case with the fields set to the values as a user setting them would
// (a solvent key fills the material's constants, a constant makes the material custom).
TypedCase CaseWith(const TypedCase& base, const FieldValues& values);

// The run of the base case with the fields set to the values.
RunResult RunCaseWith(const TypedCase& base, const FieldValues& values);

// How far below the fastest speed the exit and exhaust limits allow a speed search looks.
enum class SpeedScan {
    TopOnly,        // only the fastest speed the exit and exhaust limits allow
    FastestWindow,  // down to the fastest window of speeds that meets every limit
    MapWindows,     // on below it, listing every window
};

// The largest line speed that meets a drying target.
struct SpeedTarget
{
    double MaxExitWeightRatio = 0;                            // -, the residual solvent allowed at the exit
    std::optional<double> MinBoilingMarginC;                  // degC below the boiling point the wet coating must stay
    std::optional<double> MaxWebTemperatureC = std::nullopt;  // degC no node of the web may exceed
    // m3/min at the zone's gas temperature: the most exhaust any one zone may need to keep its
    // atmosphere below the allowed share of the flammable limit.
    std::optional<double> MaxZoneExhaustM3PerMin = std::nullopt;
    // degC every wet coating node must stay below its bubble point at its own weight ratio
    std::optional<double> MinBubblePointMarginC = std::nullopt;
};

// The most exhaust air one zone of the run needs for flammable-limit safety, m3/min at the
// zone's gas temperature; none when no zone has the figure (a solvent without a limit).
std::optional<double> PeakZoneExhaust(const RunSummary& summary);

struct SpeedSearch
{
    enum class Verdict {
        Found,           // Speed meets the target, 0.1 % faster (FailingSpeed) does not
        NoSpeedMeets,    // even the slowest speed tried fails the target
        NoUpperBracket,  // even the fastest speed tried meets the target
        Refused,         // the inputs themselves were refused
    };
    Verdict Outcome = Verdict::Found;
    double Speed = 0;         // m/min: the largest speed seen to meet the target
    double FailingSpeed = 0;  // m/min: the smallest speed seen to fail it
    double TopSpeed = 0;      // m/min: the fastest the exit and exhaust limits allow (0: none)
    RunSummary AtSpeed;       // the run at Speed (or at the data file's speed when none met)
    int Runs = 0;
    std::string Message;  // for a refusal: why
    // When asked for: every window of speeds that meets the target, fastest first, as (lowest,
    // highest) m/min, each edge to 0.1 %; a lowest of 0 reaches below the speeds scanned.
    std::vector<std::pair<double, double>> Windows;
    // Whether a stop request cut the search short, and when.
    enum class Stop {
        No,
        // Before the speed was narrowed: Speed is the fastest speed run that met the target
        // (Outcome Found, or NoUpperBracket when no faster run missed it), FailingSpeed the
        // slowest faster one that missed it, not narrowed to 0.1 %; or no run met it
        // (NoSpeedMeets, FailingSpeed the slowest speed run). No Windows.
        BeforeTheSpeed,
        // While the slower windows were listed: Speed is found as usual, Windows holds the
        // windows found before the stop.
        WhileListingWindows,
    };
    Stop Stopped = Stop::No;
};

// The fastest speed that meets a drying target, to 0.1 %, whatever the case's speed. A run
// meets the target when it finishes (or halts dry) without a fault, leaves at most the
// residual and, when asked, keeps the margin to the boiling point, the web below the highest
// temperature allowed and every zone's exhaust within the most allowed (a run without the
// exhaust figures cannot show that it does, and fails). The solvent left at the exit and the
// exhaust a zone needs grow with the speed, so those two limits allow every speed up to one
// (the top), found by bracketing from the case's speed (doubling or halving) and narrowing.
// Where another limit fails there (a margin can fail a slow line, which heats the coating
// longest, as well as a fast one), a scan steps down from it by 10 % over three decades,
// looking into every dip of how far the runs miss, for the fastest window of speeds that
// meets the target; its upper edge is bisected. The speed found is rounded down to a short
// decimal of four significant digits (more only for a narrower window), and the run that
// reports it is run at that speed. With MapWindows, the scan goes on and lists every window
// it finds; with TopOnly, there is no scan: where another limit fails at the top, no speed is
// found, and AtSpeed is the run at the top (the optimiser weighs how far it misses there).
// With a store, the runs go through it (see RunStore.h): the searches of many settings then
// share the zones and runs they agree on, with the same results to the bit. `stopRequested`,
// when given, is asked between runs (never before the first); once it answers true the search
// runs no more and reports what it found so far (SpeedSearch::Stopped).
SpeedSearch FindMaxSpeed(const TypedCase& base, const SpeedTarget& target, SpeedScan scan = SpeedScan::FastestWindow,
                         RunStore* store = nullptr, const std::function<bool()>& stopRequested = {});

// The inputs as given, with half the increment of z, and with twice the layers (at most 24).
struct AccuracyRun
{
    std::string Name;    // "as given", "half the increment of z", "twice the layers"
    std::string Change;  // e.g. "increment of z 2.5 cm"
    RunSummary Summary;
};

struct AccuracyCheck
{
    std::vector<AccuracyRun> Runs;  // as given first
    std::string Verdict;            // one line
};

AccuracyCheck CheckAccuracy(const TypedCase& base);

}  // namespace velmora
