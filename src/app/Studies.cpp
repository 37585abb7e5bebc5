#include "app/Studies.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/SharedZones.h"
#include "engine/ArithmeticChecks.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/Csv.h"
#include "report/Numbers.h"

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

MemorySheet CopyOf(const InputSheet& base, char separator)
{
    MemorySheet sheet(separator);
    for (int n = 1; n <= FieldCount; ++n) {
        sheet.setText(n, base.text(n));
    }
    return sheet;
}

bool Completed(const RunSummary& s)
{
    return s.Status == SummaryStatus::Finished || s.Status == SummaryStatus::Halted;
}

}  // namespace

std::vector<std::string> EvenlySpaced(double from, double to, int count, char decimalSeparator)
{
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) {
        // The last value is `to` itself, not the sum of steps that may round past it.
        const double value = i == count - 1 && count > 1 ? to : from + (to - from) * i / (count > 1 ? count - 1 : 1);
        texts.push_back(ShortestNumber(value, decimalSeparator));
    }
    return texts;
}

std::size_t SweepSize(const std::vector<SweepAxis>& axes)
{
    std::size_t size = 1;
    for (const SweepAxis& axis : axes) {
        size *= axis.Texts.size();
    }
    return size;
}

std::vector<std::string> SweepCaseTexts(const std::vector<SweepAxis>& axes, std::size_t number)
{
    std::vector<std::string> texts(axes.size());
    std::size_t rest = number - 1;
    for (std::size_t a = axes.size(); a-- > 0;) {  // the last axis varies fastest
        texts[a] = axes[a].Texts[rest % axes[a].Texts.size()];
        rest /= axes[a].Texts.size();
    }
    return texts;
}

MemorySheet SheetWith(const InputSheet& base, char decimalSeparator,
                      const std::vector<std::pair<int, std::string>>& texts)
{
    MemorySheet sheet = CopyOf(base, decimalSeparator);
    for (const auto& [field, text] : texts) {
        SetSheetField(sheet, field, text, InstalledLibrary());
    }
    return sheet;
}

RunResult RunCaseWith(const InputSheet& base, char decimalSeparator,
                      const std::vector<std::pair<int, std::string>>& texts)
{
    const MemorySheet sheet = SheetWith(base, decimalSeparator, texts);
    Session session;
    session.DecimalSeparator = decimalSeparator;
    return RunCase(sheet, session);
}

std::optional<std::size_t> CheckedSweepSize(const std::vector<SweepAxis>& axes)
{
    std::size_t size = 1;
    for (const SweepAxis& axis : axes) {
        if (axis.Texts.empty()) {
            return 0;
        }
        if (size > std::numeric_limits<std::size_t>::max() / axis.Texts.size()) {
            return std::nullopt;
        }
        size *= axis.Texts.size();
    }
    return size;
}

std::optional<std::string> SweepProblem(const std::vector<SweepAxis>& axes, Shard shard)
{
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (axes[a].Texts.empty()) {
            return "the field '" + axes[a].Name + "' is given no values";
        }
        // A group key varies both faces of its zone: each of its fields counts.
        const auto fieldsOf = [](const SweepAxis& axis) {
            std::vector<int> fields = {axis.Field};
            fields.insert(fields.end(), axis.MoreFields.begin(), axis.MoreFields.end());
            return fields;
        };
        for (std::size_t b = 0; b < a; ++b) {
            for (const int field : fieldsOf(axes[a])) {
                for (const int earlier : fieldsOf(axes[b])) {
                    if (field == earlier) {
                        return "the field '" + axes[a].Name + "' is already varied as '" + axes[b].Name + "' (Edit"
                               + std::to_string(field) + "); vary each field once";
                    }
                }
            }
        }
    }
    const std::optional<std::size_t> size = CheckedSweepSize(axes);
    if (!size) {
        return std::string("the varied values make more cases than can be counted");
    }
    const std::size_t cases = shard.CasesOf(*size);
    if (cases > MaxSweepCases) {
        return "the sweep has " + std::to_string(cases) + " cases" + (shard.Count > 1 ? " in this shard" : "")
               + ", more than the " + std::to_string(MaxSweepCases)
               + " one run takes; share it among machines with --shard I/N";
    }
    return std::nullopt;
}

SweepOutcome StreamSweep(const InputSheet& base, char decimalSeparator, const std::vector<SweepAxis>& axes, Shard shard,
                         int jobs, const SweepHooks& hooks)
{
    SweepOutcome outcome;
    outcome.Total = shard.CasesOf(SweepSize(axes));
    const MemorySheet baseCopy = CopyOf(base, decimalSeparator);
    const tbb::task_arena arena(jobs > 0 ? jobs : tbb::task_arena::automatic);
    // The cases run a block at a time. Within a block they share the zones their inputs
    // agree on; a block's rows are all the memory the sweep holds, and a stop request is
    // answered at the next block (the cases of the running one finish and are handed out,
    // so the rows always form a gapless run from the first).
    const std::size_t blockSize = 32 * static_cast<std::size_t>(arena.max_concurrency());
    std::vector<SweepRow> block;
    while (outcome.Done < outcome.Total && !(hooks.StopRequested && hooks.StopRequested())) {
        block.clear();
        for (std::size_t i = outcome.Done; i < outcome.Total && block.size() < blockSize; ++i) {
            const std::size_t number = static_cast<std::size_t>(shard.Index) + i * static_cast<std::size_t>(shard.Count);
            block.push_back({number, SweepCaseTexts(axes, number), {}});
        }
        const std::size_t before = outcome.Done;
        SweepProgress progress;
        if (hooks.Progress) {
            progress = [&](std::size_t done, std::size_t) { hooks.Progress(before + done, outcome.Total); };
        }
        RunSweepRows(baseCopy, decimalSeparator, axes, block, jobs, progress);
        for (const SweepRow& row : block) {
            if (hooks.Row) {
                hooks.Row(row);
            }
            ++outcome.Done;
        }
    }
    return outcome;
}

std::vector<SweepRow> RunSweep(const InputSheet& base, char decimalSeparator, const std::vector<SweepAxis>& axes,
                               Shard shard, int jobs, const SweepProgress& progress)
{
    std::vector<SweepRow> rows;
    SweepHooks hooks;
    hooks.Row = [&rows](const SweepRow& row) { rows.push_back(row); };
    hooks.Progress = progress;
    StreamSweep(base, decimalSeparator, axes, shard, jobs, hooks);
    return rows;
}

std::string SweepCsvHeader(const std::vector<SweepAxis>& axes)
{
    std::vector<std::string> header = {"case"};
    for (const SweepAxis& axis : axes) {
        header.push_back(axis.Name);
    }
    for (const char* name : {"status", "message", "exit_mean_weight_ratio", "dry_point_cm", "critical_point_cm",
                             "peak_web_temperature_c", "boiling_margin_c", "bubble_point_margin_c", "skin_onset_cm",
                             "residence_time_s", "warnings", "peak_zone_exhaust_m3_per_min", "heat_to_web_kw"}) {
        header.emplace_back(name);
    }
    return CsvLine(header);
}

std::string SweepCsvRow(const SweepRow& row)
{
    const auto number = [](std::optional<double> value) { return value ? ShortestNumber(*value) : std::string(); };
    const RunSummary& s = row.Summary;
    std::vector<std::string> fields = {std::to_string(row.Case)};
    fields.insert(fields.end(), row.Texts.begin(), row.Texts.end());
    fields.emplace_back(StatusName(s.Status));
    fields.push_back(s.Message);
    fields.push_back(number(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt));
    fields.push_back(number(s.DryPointCm));
    fields.push_back(number(s.CriticalPointCm));
    fields.push_back(number(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt));
    fields.push_back(number(s.BoilingMarginC));
    fields.push_back(number(s.BubblePointMarginC));
    fields.push_back(number(s.SkinOnsetCm));
    fields.push_back(s.Exit ? ShortestNumber(s.ResidenceTimeS) : std::string());
    fields.push_back(std::to_string(s.Warnings.size()));
    // The dryer's sizing figures: the most exhaust one zone needs, and the heat of the whole oven.
    fields.push_back(number(PeakZoneExhaust(s)));
    fields.push_back(number(s.DesignTotal ? std::optional(s.DesignTotal->HeatToWebKw) : std::nullopt));
    return CsvLine(fields);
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

SpeedSearch FindMaxSpeed(const InputSheet& base, char decimalSeparator, const SpeedTarget& target)
{
    SpeedSearch search;
    const auto meets = [&](double speed, RunSummary& summary) {
        summary =
            SummarizeRun(RunCaseWith(base, decimalSeparator, {{SpeedField, ShortestNumber(speed, decimalSeparator)}}));
        ++search.Runs;
        return Completed(summary) && summary.Exit && summary.Exit->MeanWeightRatio <= target.MaxExitWeightRatio
               && (!target.MinBoilingMarginC || !summary.BoilingMarginC
                   || *summary.BoilingMarginC >= *target.MinBoilingMarginC)
               && (!target.MinBubblePointMarginC || !summary.BubblePointMarginC
                   || *summary.BubblePointMarginC >= *target.MinBubblePointMarginC)
               && (!target.MaxWebTemperatureC
                   || (summary.Peak && summary.Peak->WebTemperatureC <= *target.MaxWebTemperatureC))
               && (!target.MaxZoneExhaustM3PerMin
                   || PeakZoneExhaust(summary).value_or(std::numeric_limits<double>::infinity())
                          <= *target.MaxZoneExhaustM3PerMin);
    };

    const std::optional<double> given = TextToFloat(base.text(SpeedField), decimalSeparator);
    RunSummary summary;
    if (!given || !(*given > 0)) {
        search.AtSpeed = SummarizeRun(RunCaseWith(base, decimalSeparator, {}));
        search.Outcome = SpeedSearch::Verdict::Refused;
        search.Message = search.AtSpeed.Message;
        return search;
    }
    double lo = 0;
    double hi = 0;
    if (meets(*given, summary)) {
        lo = *given;
        search.AtSpeed = summary;
        for (int step = 0; step < BracketSteps && hi == 0; ++step) {
            if (meets(lo * 2, summary)) {
                lo = lo * 2;
                search.AtSpeed = summary;
            } else {
                hi = lo * 2;
            }
        }
        if (hi == 0) {
            search.Outcome = SpeedSearch::Verdict::NoUpperBracket;
            search.Speed = lo;
            return search;
        }
    } else {
        if (summary.Status == SummaryStatus::Refused) {
            search.Outcome = SpeedSearch::Verdict::Refused;
            search.Message = summary.Message;
            search.AtSpeed = summary;
            return search;
        }
        hi = *given;
        search.AtSpeed = summary;
        for (int step = 0; step < BracketSteps && lo == 0; ++step) {
            if (meets(hi / 2, summary)) {
                lo = hi / 2;
                search.AtSpeed = summary;
            } else {
                hi = hi / 2;
            }
        }
        if (lo == 0) {
            search.Outcome = SpeedSearch::Verdict::NoSpeedMeets;
            search.FailingSpeed = hi;
            return search;
        }
    }
    while (hi - lo > SpeedTolerance * lo) {
        const double mid = lo + (hi - lo) / 2;
        if (meets(mid, summary)) {
            lo = mid;
            search.AtSpeed = summary;
        } else {
            hi = mid;
        }
    }
    search.Speed = lo;
    search.FailingSpeed = hi;
    return search;
}

AccuracyCheck CheckAccuracy(const InputSheet& base, char decimalSeparator)
{
    AccuracyCheck check;
    check.Runs.push_back({"as given", "", SummarizeRun(RunCaseWith(base, decimalSeparator, {}))});
    const RunSummary given = check.Runs[0].Summary;  // a copy: the runs below grow the vector
    if (!Completed(given)) {
        check.Verdict = "The inputs as given do not run to the end (" + std::string(StatusName(given.Status))
                        + (given.Message.empty() ? ")" : ": " + given.Message + ")")
                        + ", so their accuracy cannot be judged.";
        return check;
    }
    const double dz = *TextToFloat(base.text(ZIncrementField), decimalSeparator);
    const int layers = *TextToInt(base.text(LayerCountField));
    const std::string halfStep = ShortestNumber(dz / 2, decimalSeparator);
    check.Runs.push_back({"half the increment of z", "increment of z " + halfStep + " cm",
                          SummarizeRun(RunCaseWith(base, decimalSeparator, {{ZIncrementField, halfStep}}))});
    const int moreLayers = std::min(2 * layers, 24);
    if (moreLayers > layers) {
        check.Runs.push_back(
            {"twice the layers", std::to_string(moreLayers) + " layers",
             SummarizeRun(RunCaseWith(base, decimalSeparator, {{LayerCountField, std::to_string(moreLayers)}}))});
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
