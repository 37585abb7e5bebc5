#include "app/Studies.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <tuple>

#include "app/RunStore.h"
#include "app/SharedZones.h"
#include "engine/ArithmeticChecks.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/Numbers.h"
#include "report/StudyCsv.h"

namespace velmora {

namespace {

// The bisection stops once the bracket is this share of the speed wide.
constexpr double SpeedTolerance = 0.001;
// Doublings or halvings tried before the bracket is given up: a factor of about 10^12.
constexpr int BracketSteps = 40;

// A refinement changes a result noticeably when the exit solvent moves by more than this
// share (and by more than ExitRatioFloor, below which a share of a nearly dry coating
// means nothing), or the peak web temperature by more than PeakTemperatureChangeC.
constexpr double ExitRatioShare = 0.02;
constexpr double ExitRatioFloor = 1e-4;
constexpr double PeakTemperatureChangeC = 0.5;
// The dryer's sizing figures, the oven's heat to the web and its minimum exhaust, change
// noticeably when they move by more than this share.
constexpr double DesignFigureShare = 0.02;

// How much a sizing figure of the oven moved from the inputs as given, as a share; none
// when either run lacks it.
std::optional<double> DesignShare(const RunSummary& given, const RunSummary& refined,
                                  std::optional<double> (*figure)(const DesignFigures&))
{
    if (!given.DesignTotal || !refined.DesignTotal) {
        return std::nullopt;
    }
    const std::optional<double> a = figure(*given.DesignTotal);
    const std::optional<double> b = figure(*refined.DesignTotal);
    if (!a || !b || !(std::fabs(*a) > 0)) {
        return std::nullopt;
    }
    return std::fabs(*b - *a) / std::fabs(*a);
}

std::optional<double> HeatFigure(const DesignFigures& d)
{
    return d.HeatToWebKw;
}

std::optional<double> ExhaustFigure(const DesignFigures& d)
{
    return d.MinExhaustM3PerMin;
}

bool Completed(const RunSummary& s)
{
    return s.Status == SummaryStatus::Finished || s.Status == SummaryStatus::Halted;
}

}  // namespace

std::size_t SweepSize(const std::vector<SweepAxis>& axes)
{
    std::size_t size = 1;
    for (const SweepAxis& axis : axes) {
        size *= axis.Values.size();
    }
    return size;
}

std::vector<FieldValue> SweepCaseValues(const std::vector<SweepAxis>& axes, std::size_t number)
{
    std::vector<FieldValue> values(axes.size());
    std::size_t rest = number - 1;
    for (std::size_t a = axes.size(); a-- > 0;) {  // the last axis varies fastest
        values[a] = axes[a].Values[rest % axes[a].Values.size()];
        rest /= axes[a].Values.size();
    }
    return values;
}

std::vector<std::string> SweepCaseTexts(const std::vector<SweepAxis>& axes, std::size_t number, char decimalSeparator)
{
    std::vector<std::string> texts;
    for (const FieldValue& value : SweepCaseValues(axes, number)) {
        texts.push_back(value.Shown(decimalSeparator));
    }
    return texts;
}

TypedCase CaseWith(const TypedCase& base, const FieldValues& values)
{
    TypedCase inputs = base;
    for (const auto& [field, value] : values) {
        SetCaseValue(inputs, field, value, InstalledLibrary());
    }
    return inputs;
}

RunResult RunCaseWith(const TypedCase& base, const FieldValues& values)
{
    Session session;
    session.DecimalSeparator = base.DecimalSeparator();
    return RunCase(CaseWith(base, values), session);
}

int StudyThreads(int jobs)
{
    if (jobs <= 0) {
        return tbb::task_arena::automatic;
    }
    return std::min(jobs, 4 * std::max(1, tbb::info::default_concurrency()));
}

SweepOutcome StreamSweep(const TypedCase& base, const std::vector<SweepAxis>& axes, Shard shard, int jobs,
                         const SweepHooks& hooks)
{
    SweepOutcome outcome;
    outcome.Total = shard.CasesOf(SweepSize(axes));
    const tbb::task_arena arena(StudyThreads(jobs));
    // The cases run a block at a time. Within a block they share the zones their inputs
    // agree on; a block's rows are all the memory the sweep holds, and a stop request is
    // answered at the next block (the cases of the running one finish and are handed out,
    // so the rows always form a gapless run from the first).
    const std::size_t blockSize = 32 * static_cast<std::size_t>(arena.max_concurrency());
    // The zones the cases share are marched once for the whole sweep, not once a block.
    SharedZoneMemory sharedZones;
    std::vector<SweepRow> block;
    while (outcome.Done < outcome.Total && !(hooks.StopRequested && hooks.StopRequested())) {
        block.clear();
        for (std::size_t i = outcome.Done; i < outcome.Total && block.size() < blockSize; ++i) {
            const std::size_t number = static_cast<std::size_t>(shard.Index) + i * static_cast<std::size_t>(shard.Count);
            block.push_back({number, SweepCaseTexts(axes, number, base.DecimalSeparator()), {}});
        }
        const std::size_t before = outcome.Done;
        SweepProgress progress;
        if (hooks.Progress) {
            progress = [&](std::size_t done, std::size_t) { hooks.Progress(before + done, outcome.Total); };
        }
        RunSweepRows(base, axes, block, jobs, progress, &sharedZones);
        for (const SweepRow& row : block) {
            if (hooks.Row) {
                hooks.Row(row);
            }
            ++outcome.Done;
        }
    }
    return outcome;
}

std::vector<SweepRow> RunSweep(const TypedCase& base, const std::vector<SweepAxis>& axes, Shard shard, int jobs,
                               const SweepProgress& progress)
{
    std::vector<SweepRow> rows;
    SweepHooks hooks;
    hooks.Row = [&rows](const SweepRow& row) { rows.push_back(row); };
    hooks.Progress = progress;
    StreamSweep(base, axes, shard, jobs, hooks);
    return rows;
}

std::string SweepCsvHeader(const std::vector<SweepAxis>& axes)
{
    std::vector<std::string> names;
    for (const SweepAxis& axis : axes) {
        names.push_back(axis.Name);
    }
    return SweepCsvHeader(std::span<const std::string>(names));
}

std::string SweepCsvRow(const SweepRow& row)
{
    return SweepCsvRow(row.Case, row.Texts, row.Summary, PeakZoneExhaust(row.Summary));
}

std::string SweepCsv(const std::vector<SweepAxis>& axes, const std::vector<SweepRow>& rows)
{
    std::string csv = SweepCsvHeader(axes);
    for (const SweepRow& row : rows) {
        csv += SweepCsvRow(row);
    }
    return csv;
}

std::optional<double> PeakZoneExhaust(const RunSummary& summary)
{
    std::optional<double> peak;
    for (const ZoneSummary& zone : summary.Zones) {
        if (zone.Design && zone.Design->MinExhaustM3PerMin) {
            peak = std::max(peak.value_or(0.0), *zone.Design->MinExhaustM3PerMin);
        }
    }
    return peak;
}

namespace {

// A limit as the unit a miss is measured in: never 0 or below, which would turn the sign of
// the miss (a limit of 0 or less still compares as itself).
double Positive(double limit)
{
    return limit > 0 ? limit : 1e-12;
}

// How far a run misses the limits that only a slower line can meet: the solvent left at the
// exit and, when limited, the exhaust air a zone needs (the solvent a zone gives off in a
// minute grows with the speed), each as a share of its limit. At most 0 when both are met;
// infinite for a run that did not complete or lacks the exhaust figures.
double RisingShortfall(const RunSummary& s, const SpeedTarget& target)
{
    if (!Completed(s) || !s.Exit) {
        return std::numeric_limits<double>::infinity();
    }
    double worst = (s.Exit->MeanWeightRatio - target.MaxExitWeightRatio) / Positive(target.MaxExitWeightRatio);
    if (target.MaxZoneExhaustM3PerMin) {
        const std::optional<double> exhaust = PeakZoneExhaust(s);
        if (!exhaust) {
            return std::numeric_limits<double>::infinity();
        }
        worst = std::max(worst, (*exhaust - *target.MaxZoneExhaustM3PerMin) / Positive(*target.MaxZoneExhaustM3PerMin));
    }
    return worst;
}

// How far a run misses the whole target, as the largest share by which one of its limits
// is broken: at most 0 when it meets every limit (exactly when each limit holds as the
// target states it), infinite for a run that did not complete. A continuous figure, so that
// a scan can see a window it steps over coming closer.
double SpeedShortfall(const RunSummary& s, const SpeedTarget& target)
{
    double worst = RisingShortfall(s, target);
    if (!std::isfinite(worst)) {
        return worst;
    }
    if (target.MinBoilingMarginC && s.BoilingMarginC) {
        worst =
            std::max(worst, (*target.MinBoilingMarginC - *s.BoilingMarginC) / std::max(*target.MinBoilingMarginC, 1.0));
    }
    if (target.MinBubblePointMarginC && s.BubblePointMarginC) {
        worst = std::max(worst, (*target.MinBubblePointMarginC - *s.BubblePointMarginC)
                                    / std::max(*target.MinBubblePointMarginC, 1.0));
    }
    if (target.MaxWebTemperatureC) {
        if (!s.Peak) {
            return std::numeric_limits<double>::infinity();
        }
        worst = std::max(worst, (s.Peak->WebTemperatureC - *target.MaxWebTemperatureC)
                                    / std::max(std::fabs(*target.MaxWebTemperatureC), 1.0));
    }
    return worst;
}

// Thrown by SpeedRuns::At when the search is asked to stop before a run.
struct SearchStopped
{};

// The runs of one speed search, each speed run once.
class SpeedRuns
{
public:
    SpeedRuns(const TypedCase& base, const SpeedTarget& target, int& runs, RunStore* store,
              const std::function<bool()>& stopRequested)
        : base_(base),
          target_(target),
          runs_(runs),
          store_(store),
          stopRequested_(stopRequested)
    {
    }

    // The run at the speed. Each counts as a run, also when a store has it already. Before
    // every run but the first, asks whether to stop, and throws SearchStopped if so.
    const RunSummary& At(double speed)
    {
        auto found = runs_at_.find(speed);
        if (found == runs_at_.end()) {
            if (runs_ > 0 && stopRequested_ && stopRequested_()) {
                throw SearchStopped{};
            }
            ++runs_;
            TypedCase inputs = base_;
            inputs.Set(&CaseInputs::LineSpeed, speed);
            Session session;
            session.DecimalSeparator = inputs.DecimalSeparator();
            found = runs_at_
                        .emplace(speed,
                                 store_ != nullptr ? store_->Summarize(inputs) : SummarizeRun(RunCase(inputs, session)))
                        .first;
        }
        return found->second;
    }

    double RisingExcess(double speed) { return RisingShortfall(At(speed), target_); }

    bool RisingMet(double speed) { return RisingExcess(speed) <= 0; }

    // The edge of those limits between a speed that meets them and a faster one that does
    // not, to `tolerance` of the speed. Both figures rise smoothly with the speed, so the next
    // speed tried is where the line through the bracket's ends meets the limit (regula falsi,
    // with the Illinois halving so that both ends move), never closer than half the tolerance
    // to an end; bisection where a run did not complete.
    std::pair<double, double> RisingEdge(double lo, double hi, double tolerance)
    {
        double flo = RisingExcess(lo);
        double fhi = RisingExcess(hi);
        int kept = 0;  // which end the last step kept: -1 the slow one, +1 the fast one
        while (hi - lo > tolerance * lo) {
            double v = lo + (hi - lo) / 2;
            if (std::isfinite(fhi) && fhi > flo) {
                v = lo + (hi - lo) * (-flo / (fhi - flo));
            }
            const double gap = std::min((hi - lo) / 2, tolerance * lo / 2);
            v = std::clamp(v, lo + gap, hi - gap);
            const double fv = RisingExcess(v);
            if (fv <= 0) {
                lo = v;
                flo = fv;
                if (kept == +1) {
                    fhi /= 2;
                }
                kept = +1;
            } else {
                hi = v;
                fhi = fv;
                if (kept == -1) {
                    flo /= 2;
                }
                kept = -1;
            }
        }
        return {lo, hi};
    }

    double Shortfall(double speed) { return SpeedShortfall(At(speed), target_); }
    bool Meets(double speed) { return Shortfall(speed) <= 0; }

    // Bisects between a speed that meets `met` and one that does not, to 0.1 % of the
    // speed; the two ends.
    template <class Met>
    std::pair<double, double> Edge(double good, double bad, Met met, double tolerance = SpeedTolerance)
    {
        while (std::fabs(bad - good) > tolerance * std::min(good, bad)) {
            const double mid = good + (bad - good) / 2;
            (met(mid) ? good : bad) = mid;
        }
        return {good, bad};
    }

    // What the runs so far show: the fastest speed run that met the target and the slowest
    // faster one that missed it, or, when none met it, the slowest speed run.
    void BestSeen(double given, SpeedSearch& search) const
    {
        auto met = runs_at_.end();
        for (auto run = runs_at_.begin(); run != runs_at_.end(); ++run) {
            if (SpeedShortfall(run->second, target_) <= 0) {
                met = run;
            }
        }
        if (met == runs_at_.end()) {
            search.Outcome = SpeedSearch::Verdict::NoSpeedMeets;
            search.FailingSpeed = runs_at_.begin()->first;
            search.AtSpeed = runs_at_.at(given);
            return;
        }
        search.Speed = met->first;
        search.AtSpeed = met->second;
        const auto faster = std::next(met);
        search.Outcome = faster == runs_at_.end() ? SpeedSearch::Verdict::NoUpperBracket : SpeedSearch::Verdict::Found;
        search.FailingSpeed = faster == runs_at_.end() ? 0 : faster->first;
    }

private:
    const TypedCase& base_;
    const SpeedTarget& target_;
    int& runs_;
    RunStore* store_;
    const std::function<bool()>& stopRequested_;
    std::map<double, RunSummary> runs_at_;
};

// value rounded down to a decimal of `digits` significant digits, as the double that
// decimal reads as (so that its shortest text is that decimal).
double RoundedDown(double value, int digits)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    double rounded = std::strtod(text, nullptr);
    if (rounded > value) {
        // One unit less in the last digit: the mantissa and exponent of the text.
        char* exponent = std::strchr(text, 'e');
        const double mantissa = std::strtod(text, nullptr) / std::pow(10.0, std::atoi(exponent + 1));
        std::snprintf(text, sizeof text, "%.*fe%d", digits - 1, mantissa - std::pow(10.0, -(digits - 1)),
                      std::atoi(exponent + 1));
        rounded = std::strtod(text, nullptr);
    }
    return rounded;
}

// The digits a speed found is given: the search's resolution of 0.1 %.
constexpr int SpeedDigits = 4;

// The scan below the top steps down by this factor, over at most ScanDecades decades.
constexpr double ScanFactor = 0.9;
constexpr double ScanDecades = 3;
// Golden-section steps that look into a dip of the shortfall between scan points.
constexpr int DipSteps = 10;

// Looks between lo and hi (both missing the target, with mid between them missing it least)
// for a speed that meets it. The speed found, if any.
std::optional<double> LookIntoDip(SpeedRuns& runs, double lo, double mid, double hi)
{
    const double golden = 0.3819660112501051;
    for (int step = 0; step < DipSteps; ++step) {
        if (runs.Meets(mid)) {
            return mid;
        }
        const bool upper = hi - mid > mid - lo;
        const double probe = upper ? mid + golden * (hi - mid) : mid - golden * (mid - lo);
        if (runs.Shortfall(probe) < runs.Shortfall(mid)) {
            (upper ? lo : hi) = mid;
            mid = probe;
        } else {
            (upper ? hi : lo) = probe;
        }
    }
    return runs.Meets(mid) ? std::optional(mid) : std::nullopt;
}

// The search of FindMaxSpeed from the given speed, its findings put into `search` as they
// are made.
void SearchFromSpeed(SpeedRuns& runs, double given, SpeedScan scan, SpeedSearch& search)
{
    if (runs.At(given).Status == SummaryStatus::Refused) {
        search.Outcome = SpeedSearch::Verdict::Refused;
        search.Message = runs.At(given).Message;
        search.AtSpeed = runs.At(given);
        return;
    }

    // 1. The fastest speed the exit limit (and the exhaust limit, if any) allows: bracketed
    //    from the sheet's speed by doubling or halving, then narrowed. No speed above it can
    //    meet the target.
    double lo = 0;
    double hi = 0;
    if (runs.RisingMet(given)) {
        lo = given;
        for (int step = 0; step < BracketSteps && hi == 0; ++step) {
            if (runs.RisingMet(lo * 2)) {
                lo = lo * 2;
            } else {
                hi = lo * 2;
            }
        }
    } else {
        hi = given;
        for (int step = 0; step < BracketSteps && lo == 0; ++step) {
            if (runs.RisingMet(hi / 2)) {
                lo = hi / 2;
            } else {
                hi = hi / 2;
            }
        }
    }
    if (hi != 0 && lo != 0) {
        std::tie(lo, hi) = runs.RisingEdge(lo, hi, SpeedTolerance / 10);
    }

    // 2. Below it, the fastest speed that meets every limit: the top itself, or the upper edge
    //    of the fastest window a scan down from it finds (a margin to the boiling point can
    //    fail slow lines, which heat the coating longest, as well as meet them).
    std::optional<double> best;
    std::optional<double> above;        // the nearest speed above best seen to miss the target
    double lowest = lo != 0 ? lo : hi;  // the slowest speed tried
    if (lo != 0) {
        const double top = lo;
        search.TopSpeed = top;
        std::vector<double> scanned = {top};
        if (runs.Meets(top)) {
            best = top;
            above = hi != 0 ? std::optional(hi) : std::nullopt;
        } else if (scan == SpeedScan::TopOnly) {
            search.Outcome = SpeedSearch::Verdict::NoSpeedMeets;
            search.FailingSpeed = top;
            search.AtSpeed = runs.At(top);
            return;
        }
        for (double v = top * ScanFactor; !best && v > top * std::pow(10.0, -ScanDecades); v *= ScanFactor) {
            scanned.push_back(v);
            lowest = v;
            const std::size_t n = scanned.size();
            if (runs.Meets(v)) {
                best = v;
                above = scanned[n - 2];
                break;
            }
            // A dip of the shortfall between scan points may hide a narrow window.
            if (n >= 3 && runs.Shortfall(scanned[n - 2]) < runs.Shortfall(scanned[n - 3])
                && runs.Shortfall(scanned[n - 2]) < runs.Shortfall(v)) {
                if (const auto inside = LookIntoDip(runs, v, scanned[n - 2], scanned[n - 3])) {
                    best = *inside;
                    above = scanned[n - 3];
                }
            }
        }
        if (best && above) {
            std::tie(best, above) = runs.Edge(
                *best, *above, [&](double v) { return runs.Meets(v); }, SpeedTolerance / 10);
        }
    }

    if (!best) {
        search.Outcome = SpeedSearch::Verdict::NoSpeedMeets;
        search.FailingSpeed = lowest;
        search.AtSpeed = runs.At(given);
        return;
    }
    // The answer as a short decimal of four significant digits, rounded down, the run that
    // reports it run at that speed: the speed shown is the speed run, and a data file or
    // field gets "2.584", not 2.5843750000000003. More digits only where a window is
    // narrower than the rounding.
    for (int digits = SpeedDigits; digits <= 17; ++digits) {
        const double shown = RoundedDown(*best, digits);
        if (shown > 0 && runs.Meets(shown)) {
            best = shown;
            break;
        }
    }
    search.Speed = *best;
    search.AtSpeed = runs.At(*best);
    if (!above) {
        search.Outcome = SpeedSearch::Verdict::NoUpperBracket;
        return;
    }
    search.FailingSpeed = *above;

    // 3. For the user, every window of speeds that meets the target, from the fastest down:
    //    a scan over the same decades, each edge bisected.
    if (scan == SpeedScan::MapWindows) {
        bool inside = true;           // following a window down
        double upper = search.Speed;  // its upper edge
        double previous = search.Speed;
        const auto meets = [&](double x) { return runs.Meets(x); };
        for (double v = search.Speed * ScanFactor; v > search.Speed * std::pow(10.0, -ScanDecades); v *= ScanFactor) {
            const bool met = runs.Meets(v);
            if (inside && !met) {
                search.Windows.emplace_back(runs.Edge(previous, v, meets).first, upper);
            } else if (!inside && met) {
                upper = runs.Edge(v, previous, meets).first;
            }
            inside = met;
            previous = v;
        }
        if (inside) {
            search.Windows.emplace_back(0.0, upper);  // reaching below the scan
        }
    }
}

}  // namespace

SpeedSearch FindMaxSpeed(const TypedCase& base, const SpeedTarget& target, SpeedScan scan, RunStore* store,
                         const std::function<bool()>& stopRequested)
{
    SpeedSearch search;
    const std::optional<double> given =
        base.Converted(FieldOf(&CaseInputs::LineSpeed)) ? std::optional(base.Inputs().LineSpeed) : std::nullopt;
    if (!given || !(*given > 0)) {
        search.AtSpeed = SummarizeRun(RunCaseWith(base, {}));
        search.Outcome = SpeedSearch::Verdict::Refused;
        search.Message = search.AtSpeed.Message;
        return search;
    }
    SpeedRuns runs(base, target, search.Runs, store, stopRequested);
    try {
        SearchFromSpeed(runs, *given, scan, search);
    } catch (const SearchStopped&) {
        // The speed is set only once it is found: a stop after it cut short the windows' list.
        if (search.Speed > 0) {
            search.Stopped = SpeedSearch::Stop::WhileListingWindows;
        } else {
            search.Stopped = SpeedSearch::Stop::BeforeTheSpeed;
            runs.BestSeen(*given, search);
        }
    }
    return search;
}

AccuracyCheck CheckAccuracy(const TypedCase& base)
{
    AccuracyCheck check;
    check.Runs.push_back({"as given", "", SummarizeRun(RunCaseWith(base, {}))});
    const RunSummary given = check.Runs[0].Summary;  // a copy: the runs below grow the vector
    if (!Completed(given)) {
        check.Verdict = "The inputs as given do not run to the end (" + std::string(StatusName(given.Status))
                        + (given.Message.empty() ? ")" : ": " + given.Message + ")")
                        + ", so their accuracy cannot be judged.";
        return check;
    }
    const double dz = base.Inputs().ZIncrement;
    const int layers = base.Inputs().LayerCount;
    check.Runs.push_back(
        {"half the increment of z", "increment of z " + ShortestNumber(dz / 2, base.DecimalSeparator()) + " cm",
         SummarizeRun(RunCaseWith(base, {{FieldOf(&CaseInputs::ZIncrement), FieldValue::Of(dz / 2)}}))});
    const int moreLayers = std::min(2 * layers, 24);
    if (moreLayers > layers) {
        check.Runs.push_back(
            {"twice the layers", std::to_string(moreLayers) + " layers",
             SummarizeRun(RunCaseWith(base, {{FieldOf(&CaseInputs::LayerCount), FieldValue::Of(moreLayers)}}))});
    }

    std::vector<std::string> findings;
    double worstShare = 0;
    double worstPeak = 0;
    double worstHeat = 0;
    std::optional<double> worstExhaust;
    for (std::size_t r = 1; r < check.Runs.size(); ++r) {
        const AccuracyRun& run = check.Runs[r];
        const RunSummary& s = run.Summary;
        if (!Completed(s)) {
            findings.push_back(run.Name + " does not run (" + std::string(StatusName(s.Status))
                               + (s.Message.empty() ? "" : ": " + s.Message) + ")");
            continue;
        }
        const double w = given.Exit->MeanWeightRatio;
        const double change = std::fabs(s.Exit->MeanWeightRatio - w);
        const double share = w > 0 ? change / w : 0;
        const double peak = std::fabs(s.Peak->WebTemperatureC - given.Peak->WebTemperatureC);
        const bool solventMoves = change > ExitRatioShare * w && change > ExitRatioFloor;
        const double heat = DesignShare(given, s, HeatFigure).value_or(0.0);
        const std::optional<double> exhaust = DesignShare(given, s, ExhaustFigure);
        const bool sizingMoves = heat > DesignFigureShare || exhaust.value_or(0.0) > DesignFigureShare;
        const std::string sizing =
            ", the heat to the web by " + MessageNumber(100 * heat, '.', 3) + " %"
            + (exhaust ? " and the minimum exhaust by " + MessageNumber(100 * *exhaust, '.', 3) + " %" : std::string());
        if (solventMoves || peak > PeakTemperatureChangeC || sizingMoves) {
            const std::string what = r == 1 ? "the increment of z" : "the number of layers";
            const std::string advice = r == 1 ? "use " + MessageNumber(dz / 2, '.', 6) + " cm or less"
                                              : "use " + std::to_string(moreLayers) + " layers";
            findings.push_back(what + " changes the exit solvent by " + MessageNumber(100 * share, '.', 3)
                               + " %, the peak web temperature by " + MessageNumber(peak, '.', 3) + " degC" + sizing
                               + ": " + advice);
        } else {
            worstShare = std::max(worstShare, share);
            worstPeak = std::max(worstPeak, peak);
            worstHeat = std::max(worstHeat, heat);
            if (exhaust) {
                worstExhaust = std::max(worstExhaust.value_or(0.0), *exhaust);
            }
        }
    }
    if (findings.empty()) {
        check.Verdict =
            "The results hold: the refinements change the exit solvent by at most "
            + MessageNumber(100 * worstShare, '.', 3) + " %, the peak web temperature by at most "
            + MessageNumber(worstPeak, '.', 3) + " degC, the heat to the web by at most "
            + MessageNumber(100 * worstHeat, '.', 3) + " %"
            + (worstExhaust ? " and the minimum exhaust by at most " + MessageNumber(100 * *worstExhaust, '.', 3) + " %"
                            : std::string())
            + ".";
    } else {
        std::string joined;
        for (const std::string& f : findings) {
            joined += (joined.empty() ? "" : "; ") + f;
        }
        joined[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(joined[0])));
        check.Verdict = joined + ".";
    }
    return check;
}

}  // namespace velmora
