#include "app/Uncertainty.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>

#include <boost/math/distributions/normal.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/sobol.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <tbb/task_arena.h>

#include "app/Ranges.h"
#include "app/SharedZones.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

double ParseParameter(std::string_view key, std::string_view text)
{
    const std::string written(text);
    double value = 0;
    // Locale-free: a spread is written with "." whatever the sheet's separator.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw RangeError(RangeError::Kind::NotANumber, std::string(key), "'" + written + "' is not a number");
    }
    if (!std::isfinite(value)) {
        throw RangeError(RangeError::Kind::NotANumber, std::string(key), "'" + written + "' is not a finite number");
    }
    return value;
}

std::vector<std::string_view> SplitColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t colon = text.find(':', start);
        parts.push_back(text.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
        if (colon == std::string_view::npos) {
            return parts;
        }
        start = colon + 1;
    }
}

double StandardNormalQuantile(double u)
{
    static const boost::math::normal_distribution<double> standard;
    return boost::math::quantile(standard, u);
}

// The Sobol' indices need a variance to divide by; an output that does not vary has none.
double PooledVariance(const std::vector<double>& a, const std::vector<double>& b)
{
    const double n = static_cast<double>(a.size() + b.size());
    double sum = 0;
    for (const auto* side : {&a, &b}) {
        for (double v : *side) {
            sum += v;
        }
    }
    const double mean = sum / n;
    double squares = 0;
    for (const auto* side : {&a, &b}) {
        for (double v : *side) {
            squares += (v - mean) * (v - mean);
        }
    }
    return squares / n;
}

// Jansen's estimators over the rows listed (a bootstrap resample lists some rows twice).
std::pair<double, double> Jansen(const std::vector<double>& fA, const std::vector<double>& fB,
                                 const std::vector<double>& fABi, const std::vector<std::size_t>& rows)
{
    std::vector<double> a;
    std::vector<double> b;
    double firstMiss = 0;
    double totalMiss = 0;
    for (std::size_t j : rows) {
        a.push_back(fA[j]);
        b.push_back(fB[j]);
        firstMiss += (fB[j] - fABi[j]) * (fB[j] - fABi[j]);
        totalMiss += (fA[j] - fABi[j]) * (fA[j] - fABi[j]);
    }
    const double n2 = 2.0 * static_cast<double>(rows.size());
    const double variance = PooledVariance(a, b);
    // An output that does not vary (beyond the rounding of its sums) has no variance to share
    // out: its indices are not numbers rather than ratios of rounding errors.
    double mean = 0;
    for (std::size_t r = 0; r < a.size(); ++r) {
        mean += a[r] + b[r];
    }
    mean /= n2;
    if (!(variance > 1e-24 * mean * mean)) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan};
    }
    return {(variance - firstMiss / n2) / variance, totalMiss / n2 / variance};
}

double Percentile(const std::vector<double>& sorted, double p)
{
    const double at = p * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (at - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

bool Ran(const SampleFigures& sample)
{
    return sample.Status == SummaryStatus::Finished || sample.Status == SummaryStatus::Halted;
}

// Whether a sample that ran fails the limit. A figure the run has not got cannot show that a
// most is kept (no exit, no exhaust figure for a solvent without a flammable limit); a margin
// is only worked out while the coating is wet, and a coating never wet cannot boil.
bool Fails(const std::optional<double>& value, double bound, bool upper)
{
    if (!value) {
        return upper;
    }
    return upper ? *value > bound : *value < bound;
}

}  // namespace

double Spread::ValueAt(double u, double centre) const
{
    switch (Form) {
    case Shape::Normal:
        return centre + Parameters[0] * StandardNormalQuantile(u);
    case Shape::Uniform:
        return Parameters[0] + u * (Parameters[1] - Parameters[0]);
    case Shape::Triangular: {
        const double low = Parameters[0];
        const double mode = Parameters[1];
        const double high = Parameters[2];
        const double split = (mode - low) / (high - low);
        return u < split ? low + std::sqrt(u * (high - low) * (mode - low))
                         : high - std::sqrt((1 - u) * (high - low) * (high - mode));
    }
    case Shape::Lognormal:
        return centre * std::exp(Parameters[0] * StandardNormalQuantile(u));
    }
    return centre;
}

Spread ParseSpread(std::string_view keyDist)
{
    const std::size_t equals = keyDist.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        throw RangeError(RangeError::Kind::Malformed, std::string(keyDist), "expected KEY=DIST");
    }
    Spread spread;
    spread.Text = std::string(keyDist);
    spread.Name = std::string(keyDist.substr(0, equals));
    spread.Fields = VariedFields(spread.Name, Study::Optimize);
    for (int field : spread.Fields) {
        const FieldSlot& slot = Field(field).Slot;
        if (!slot.IsNumber() && slot.Holds != FieldSlot::Kind::OptionalNumber) {
            throw RangeError(RangeError::Kind::NotVariable, spread.Name,
                             "takes a whole number, which cannot be spread");
        }
    }
    const std::vector<std::string_view> parts = SplitColons(keyDist.substr(equals + 1));
    const std::string_view shape = parts[0];
    struct Form
    {
        std::string_view Name;
        Spread::Shape Shape;
        std::size_t Parameters;
        std::string_view Usage;
    };
    static constexpr Form Forms[] = {
        {"normal", Spread::Shape::Normal, 1, "normal:SD"},
        {"uniform", Spread::Shape::Uniform, 2, "uniform:LOW:HIGH"},
        {"triangular", Spread::Shape::Triangular, 3, "triangular:LOW:MODE:HIGH"},
        {"lognormal", Spread::Shape::Lognormal, 1, "lognormal:SD_OF_LOG"},
    };
    const auto form = std::find_if(std::begin(Forms), std::end(Forms), [&](const Form& f) { return f.Name == shape; });
    if (form == std::end(Forms)) {
        throw RangeError(RangeError::Kind::Malformed, spread.Text,
                         "expected normal:SD, uniform:LOW:HIGH, triangular:LOW:MODE:HIGH or lognormal:SD_OF_LOG");
    }
    if (parts.size() != form->Parameters + 1) {
        throw RangeError(RangeError::Kind::Malformed, spread.Text, "expected " + std::string(form->Usage));
    }
    spread.Form = form->Shape;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        spread.Parameters.push_back(ParseParameter(spread.Name, parts[i]));
    }
    const std::vector<double>& p = spread.Parameters;
    const bool widthless =
        (spread.Form == Spread::Shape::Normal || spread.Form == Spread::Shape::Lognormal) && p[0] < 0;
    if (widthless) {
        throw RangeError(RangeError::Kind::Malformed, spread.Text, "the spread may not be below 0");
    }
    if ((spread.Form == Spread::Shape::Uniform || spread.Form == Spread::Shape::Triangular)
        && !(p.front() < p.back())) {
        throw RangeError(RangeError::Kind::EmptyBounds, spread.Name, "LOW must be below HIGH");
    }
    if (spread.Form == Spread::Shape::Triangular && !(p[0] <= p[1] && p[1] <= p[2])) {
        throw RangeError(RangeError::Kind::Malformed, spread.Text, "MODE must lie from LOW to HIGH");
    }
    return spread;
}

double CaseNumber(const TypedCase& base, int field)
{
    const FieldSlot& slot = Field(field).Slot;
    const CaseInputs& inputs = base.Inputs();
    switch (slot.Holds) {
    case FieldSlot::Kind::Number:
        return inputs.*slot.Number;
    case FieldSlot::Kind::ZoneNumber:
        return inputs.Zones[static_cast<std::size_t>(slot.Zone - 1)].*slot.ZoneMember;
    case FieldSlot::Kind::OptionalNumber:
        return (inputs.*slot.Optional).value_or(std::numeric_limits<double>::quiet_NaN());
    case FieldSlot::Kind::Whole:
        return inputs.*slot.WholeNumber;
    case FieldSlot::Kind::Text:
        break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

std::vector<std::vector<double>> SobolPoints(std::size_t count, int dims, std::uint64_t seed)
{
    // One shift per dimension, drawn in dimension order: the first k shifts, like the first k
    // coordinates of the sequence, do not depend on how many dimensions follow.
    boost::random::mt19937_64 shifts(seed);
    std::vector<std::uint64_t> shift(static_cast<std::size_t>(dims));
    for (auto& s : shift) {
        s = shifts();
    }
    boost::random::sobol sequence(static_cast<std::size_t>(dims));
    std::vector<std::vector<double>> points(count, std::vector<double>(static_cast<std::size_t>(dims)));
    for (auto& point : points) {
        for (std::size_t k = 0; k < point.size(); ++k) {
            const std::uint64_t bits = (sequence() ^ shift[k]) >> 11;  // the top 53 bits
            point[k] = (static_cast<double>(bits) + 0.5) * 0x1p-53;
        }
    }
    return points;
}

const std::vector<std::string>& UncertaintyOutputNames()
{
    static const std::vector<std::string> names = {
        "exit_mean_weight_ratio", "peak_web_temperature_c",       "boiling_margin_c",
        "bubble_point_margin_c",  "peak_zone_exhaust_m3_per_min", "heat_to_web_kw"};
    return names;
}

SampleFigures FiguresOf(const RunSummary& summary)
{
    SampleFigures figures;
    figures.Status = summary.Status;
    figures.Message = summary.Message;
    if (!Ran(figures)) {
        return figures;
    }
    if (summary.Exit) {
        figures.Values[0] = summary.Exit->MeanWeightRatio;
    }
    if (summary.Peak) {
        figures.Values[1] = summary.Peak->WebTemperatureC;
    }
    figures.Values[2] = summary.BoilingMarginC;
    figures.Values[3] = summary.BubblePointMarginC;
    figures.Values[4] = PeakZoneExhaust(summary);
    if (summary.DesignTotal) {
        figures.Values[5] = summary.DesignTotal->HeatToWebKw;
    }
    return figures;
}

OutputSpread SpreadOf(std::string name, std::vector<double> values)
{
    OutputSpread spread;
    spread.Name = std::move(name);
    spread.Count = values.size();
    if (values.empty()) {
        return spread;
    }
    const double n = static_cast<double>(values.size());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / n;
    spread.Mean = mean;
    if (values.size() > 1) {
        // The deviations are taken about the first value: figures that are all the same have
        // no spread at all, not the rounding of their mean (about 1e-13 on a margin of 63 degC).
        const double shift = values.front();
        double shifted = 0;
        for (double v : values) {
            shifted += v - shift;
        }
        const double shiftedMean = shifted / n;
        double squares = 0;
        for (double v : values) {
            const double d = (v - shift) - shiftedMean;
            squares += d * d;
        }
        spread.Sd = std::sqrt(squares / (n - 1));
    }
    std::sort(values.begin(), values.end());
    spread.P5 = Percentile(values, 0.05);
    spread.P50 = Percentile(values, 0.50);
    spread.P95 = Percentile(values, 0.95);
    spread.Bins = HistogramOf(values);
    return spread;
}

Histogram HistogramOf(const std::vector<double>& values)
{
    Histogram histogram;
    if (values.empty()) {
        return histogram;
    }
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const double low = sorted.front();
    const double high = sorted.back();
    if (!(high > low)) {
        histogram.Edges = {low, high};
        histogram.Counts = {sorted.size()};
        return histogram;
    }
    constexpr std::size_t fewest = 10;
    constexpr std::size_t most = 40;
    // The interquartile range stands for the spread, so that a few far values do not widen
    // every bin; a spread all in a few values (no IQR) gets the finest bins allowed.
    const double width =
        2 * (Percentile(sorted, 0.75) - Percentile(sorted, 0.25)) / std::cbrt(static_cast<double>(sorted.size()));
    const double wanted = width > 0 ? std::ceil((high - low) / width) : static_cast<double>(most);
    const auto bins = static_cast<std::size_t>(std::clamp(wanted, double{fewest}, double{most}));
    for (std::size_t k = 0; k < bins; ++k) {
        histogram.Edges.push_back(low + (high - low) * static_cast<double>(k) / static_cast<double>(bins));
    }
    histogram.Edges.push_back(high);
    histogram.Counts.assign(bins, 0);
    // Each value in the bin whose edges hold it, as the edges written read.
    std::size_t bin = 0;
    for (double v : sorted) {
        while (bin + 1 < bins && v >= histogram.Edges[bin + 1]) {
            ++bin;
        }
        ++histogram.Counts[bin];
    }
    return histogram;
}

IntervalEstimate FailureShare(std::size_t failed, std::size_t n)
{
    if (n == 0) {
        return {std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0};
    }
    // Wilson's score interval: unlike p +- z sqrt(p(1 - p)/n) it stays inside [0, 1] and is
    // not empty when no sample (or every one) failed.
    constexpr double z = 1.959963984540054;
    const double count = static_cast<double>(n);
    const double p = static_cast<double>(failed) / count;
    const double denominator = 1 + z * z / count;
    const double centre = (p + z * z / (2 * count)) / denominator;
    const double half = z * std::sqrt(p * (1 - p) / count + z * z / (4 * count * count)) / denominator;
    return {p, std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

SobolIndices JansenIndices(const std::vector<double>& fA, const std::vector<double>& fB,
                           const std::vector<double>& fABi, int bootstrap, std::uint64_t seed)
{
    SobolIndices indices;
    const std::size_t n = fA.size();
    if (n < 2) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return {{nan, nan, nan}, {nan, nan, nan}};
    }
    std::vector<std::size_t> rows(n);
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    const auto [first, total] = Jansen(fA, fB, fABi, rows);
    indices.First = {first, first, first};
    indices.Total = {total, total, total};
    if (bootstrap < 2 || std::isnan(total)) {
        return indices;
    }
    boost::random::mt19937_64 draw(seed);
    boost::random::uniform_int_distribution<std::size_t> row(0, n - 1);
    std::vector<double> firsts;
    std::vector<double> totals;
    for (int b = 0; b < bootstrap; ++b) {
        for (auto& r : rows) {
            r = row(draw);
        }
        const auto [f, t] = Jansen(fA, fB, fABi, rows);
        firsts.push_back(f);
        totals.push_back(t);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(totals.begin(), totals.end());
    indices.First.Low = Percentile(firsts, 0.025);
    indices.First.High = Percentile(firsts, 0.975);
    indices.Total.Low = Percentile(totals, 0.025);
    indices.Total.High = Percentile(totals, 0.975);
    return indices;
}

std::vector<std::string> UncertaintyInputNames(const UncertaintySettings& settings)
{
    std::vector<std::string> names;
    for (const Spread& spread : settings.Spreads) {
        names.push_back(spread.Name);
    }
    if (settings.FromFit) {
        names.emplace_back("from_fit");
    }
    return names;
}

std::vector<std::string> UncertaintyInputColumns(const UncertaintySettings& settings)
{
    std::vector<std::string> columns;
    for (const Spread& spread : settings.Spreads) {
        // Both faces of a group key, each by its own key: a spread about the case's values
        // moves faces that differ (zone2_heat_coeff's 40 and 9) to values that differ.
        if (spread.Fields.size() == 1) {
            columns.push_back(spread.Name);
        } else {
            for (int field : spread.Fields) {
                columns.emplace_back(Field(field).Key);
            }
        }
    }
    if (settings.FromFit) {
        columns.insert(columns.end(), settings.FromFit->Keys.begin(), settings.FromFit->Keys.end());
    }
    return columns;
}

std::string MatrixName(std::size_t matrix)
{
    return matrix == 0 ? "A" : matrix == 1 ? "B" : "AB" + std::to_string(matrix - 1);
}

UncertaintyDesign::UncertaintyDesign(const TypedCase& base, const UncertaintySettings& settings)
    : base_(base),
      settings_(settings),
      inputs_(UncertaintyInputNames(settings).size()),
      dims_(settings.Spreads.size() + (settings.FromFit ? settings.FromFit->Keys.size() : 0)),
      points_(SobolPoints(settings.Samples, static_cast<int>(settings.Sensitivity ? 2 * dims_ : dims_), settings.Seed))
{
}

std::size_t UncertaintyDesign::PerRow() const
{
    return settings_.Sensitivity ? inputs_ + 2 : 1;  // A, B, AB_1 ... AB_d
}

FieldValues UncertaintyDesign::Values(std::size_t sample, std::size_t matrix, std::vector<double>& shown) const
{
    const std::vector<double>& p = points_[sample];
    // Coordinate k of input i: from B in B and in the AB run of input i, else from A.
    const auto u = [&](std::size_t input, std::size_t k) {
        const bool fromB = matrix == 1 || matrix == 2 + input;
        return fromB ? p[dims_ + k] : p[k];
    };
    FieldValues values;
    shown.clear();
    const std::vector<Spread>& spreads = settings_.Spreads;
    for (std::size_t i = 0; i < spreads.size(); ++i) {
        const double at = u(i, i);
        for (int field : spreads[i].Fields) {
            const double value = spreads[i].ValueAt(at, CaseNumber(base_, field));
            values.emplace_back(field, FieldValue::Of(value));
            shown.push_back(value);
        }
    }
    if (settings_.FromFit) {
        // The fitted constants together: estimates + L z, z standard normal from their coordinates.
        const FitDraw& fit = *settings_.FromFit;
        const std::size_t k = fit.Keys.size();
        std::vector<double> z(k);
        for (std::size_t j = 0; j < k; ++j) {
            z[j] = StandardNormalQuantile(u(spreads.size(), spreads.size() + j));
        }
        for (std::size_t j = 0; j < k; ++j) {
            double x = fit.Values[j];
            for (std::size_t m = 0; m <= j; ++m) {
                x += fit.Factor[j][m] * z[m];
            }
            for (int field : fit.Fields[j]) {
                values.emplace_back(field, FieldValue::Of(x));
            }
            shown.push_back(x);
        }
    }
    return values;
}

std::vector<std::size_t> UncertaintyDesign::Chosen() const
{
    std::vector<std::size_t> chosen;
    const std::size_t last =
        settings_.LastSample == 0 ? settings_.Samples : std::min(settings_.LastSample, settings_.Samples);
    for (std::size_t number = std::max<std::size_t>(1, settings_.FirstSample); number <= last; ++number) {
        if (settings_.Share.Holds(number)) {
            chosen.push_back(number - 1);
        }
    }
    return chosen;
}

UncertaintyOutcome RunUncertainty(const TypedCase& base, const UncertaintySettings& settings,
                                  const UncertaintyHooks& hooks)
{
    const UncertaintyDesign design(base, settings);
    const std::size_t perRow = design.PerRow();
    const std::vector<std::size_t> chosen = design.Chosen();

    // Blocks of whole rows, so that a study stopped between blocks leaves complete rows.
    // Blocks of about 32 runs a thread, as a sweep's.
    const auto threads = static_cast<std::size_t>(tbb::task_arena(StudyThreads(settings.Jobs)).max_concurrency());
    const std::size_t block = std::max<std::size_t>(1, 32 * threads / perRow);
    const std::size_t totalRuns = chosen.size() * perRow;
    std::vector<SampleFigures> runs;  // row by row, perRow runs each
    runs.reserve(totalRuns);
    std::vector<std::vector<double>> inputs;
    bool interrupted = false;
    std::mutex told;
    std::size_t done = 0;
    SharedZoneMemory memory;
    for (std::size_t first = 0; first < chosen.size(); first += block) {
        if (hooks.StopRequested && hooks.StopRequested()) {
            interrupted = true;
            break;
        }
        const std::size_t last = std::min(chosen.size(), first + block);
        std::vector<FieldValues> cases;
        std::vector<UncertaintyRun> made;
        for (std::size_t c = first; c < last; ++c) {
            for (std::size_t matrix = 0; matrix < perRow; ++matrix) {
                UncertaintyRun run;
                run.Sample = chosen[c] + 1;
                run.Matrix = matrix;
                cases.push_back(design.Values(chosen[c], matrix, run.Inputs));
                made.push_back(std::move(run));
            }
        }
        RunCasesSharingZones(
            base, cases, settings.Jobs,
            [&](std::size_t index, const RunResult& result, const RowScan* scanned) {
                made[index].Figures = FiguresOf(SummarizeRun(result, scanned));
                const std::lock_guard lock(told);
                ++done;
                if (hooks.Progress) {
                    hooks.Progress(done, totalRuns);
                }
            },
            &memory);
        for (UncertaintyRun& run : made) {
            if (hooks.Run) {
                hooks.Run(run);
            }
            if (run.Matrix == 0) {
                inputs.push_back(std::move(run.Inputs));
            }
            runs.push_back(std::move(run.Figures));
        }
    }
    UncertaintyOutcome outcome = SummarizeUncertainty(settings, runs, chosen.size(), std::move(inputs));
    outcome.Summary.Interrupted = interrupted;
    return outcome;
}

UncertaintyOutcome SummarizeUncertainty(const UncertaintySettings& settings, const std::vector<SampleFigures>& runs,
                                        std::size_t planned, std::vector<std::vector<double>> inputs)
{
    const std::vector<std::string> inputNames = UncertaintyInputNames(settings);
    const std::size_t d = inputNames.size();
    const std::size_t perRow = settings.Sensitivity ? d + 2 : 1;
    UncertaintyOutcome outcome;
    outcome.Inputs = std::move(inputs);
    UncertaintySummary& summary = outcome.Summary;
    for (const Spread& spread : settings.Spreads) {
        summary.Inputs.push_back(spread.Text);
    }
    if (settings.FromFit) {
        summary.Inputs.push_back("from_fit=" + settings.FromFit->Source);
    }
    summary.Seed = settings.Seed;
    summary.Planned = planned;

    const std::size_t rows = runs.size() / perRow;
    for (std::size_t r = 0; r < rows; ++r) {
        outcome.Samples.push_back(runs[r * perRow]);
    }
    summary.Run = rows;
    for (const SampleFigures& sample : outcome.Samples) {
        summary.Refused += sample.Status == SummaryStatus::Refused ? 1 : 0;
        summary.Faulted += sample.Status == SummaryStatus::Fault ? 1 : 0;
    }

    const std::vector<std::string>& names = UncertaintyOutputNames();
    for (std::size_t k = 0; k < names.size(); ++k) {
        std::vector<double> values;
        for (const SampleFigures& sample : outcome.Samples) {
            if (sample.Values[k]) {
                values.push_back(*sample.Values[k]);
            }
        }
        summary.Outputs.push_back(SpreadOf(names[k], std::move(values)));
    }

    const UncertaintyLimits& limits = settings.Limits;
    const struct
    {
        const char* Limit;
        std::size_t Output;
        std::optional<double> Bound;
        bool Upper;
    } judged[] = {
        {"residual", 0, limits.MaxExitWeightRatio, true},
        {"max_web_temperature_c", 1, limits.MaxWebTemperatureC, true},
        {"margin_c", 2, limits.MinBoilingMarginC, false},
        {"bubble_margin_c", 3, limits.MinBubblePointMarginC, false},
        {"max_exhaust_m3_per_min", 4, limits.MaxZoneExhaustM3PerMin, true},
    };
    for (const auto& limit : judged) {
        if (!limit.Bound) {
            continue;
        }
        FailureEstimate failure;
        failure.Limit = limit.Limit;
        failure.Output = names[limit.Output];
        failure.Bound = *limit.Bound;
        failure.Upper = limit.Upper;
        for (const SampleFigures& sample : outcome.Samples) {
            if (Ran(sample)) {
                ++failure.Judged;
                failure.Failed += Fails(sample.Values[limit.Output], *limit.Bound, limit.Upper) ? 1 : 0;
            }
        }
        failure.Probability = FailureShare(failure.Failed, failure.Judged);
        summary.Failures.push_back(failure);
    }

    if (settings.Sensitivity) {
        for (std::size_t k = 0; k < names.size(); ++k) {
            // Only rows whose every run has the figure: Jansen's sums pair the runs of a row.
            std::vector<std::size_t> complete;
            for (std::size_t r = 0; r < rows; ++r) {
                bool all = true;
                for (std::size_t w = 0; w < perRow; ++w) {
                    all = all && runs[r * perRow + w].Values[k].has_value();
                }
                if (all) {
                    complete.push_back(r);
                }
            }
            std::vector<double> fA;
            std::vector<double> fB;
            for (std::size_t r : complete) {
                fA.push_back(*runs[r * perRow].Values[k]);
                fB.push_back(*runs[r * perRow + 1].Values[k]);
            }
            std::vector<std::pair<double, std::string>> order;
            for (std::size_t i = 0; i < d; ++i) {
                std::vector<double> fABi;
                for (std::size_t r : complete) {
                    fABi.push_back(*runs[r * perRow + 2 + i].Values[k]);
                }
                const SobolIndices indices =
                    JansenIndices(fA, fB, fABi, settings.Bootstrap, settings.Seed + 1000003 * (k * d + i + 1));
                summary.Sensitivity.push_back(
                    {names[k], inputNames[i], indices.First, indices.Total, complete.size()});
                order.emplace_back(indices.Total.Value, inputNames[i]);
            }
            std::stable_sort(order.begin(), order.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            // The inputs that, largest total first, reach 80 % of the sum of the totals.
            double sum = 0;
            for (const auto& o : order) {
                sum += std::isfinite(o.first) ? std::max(o.first, 0.0) : 0.0;
            }
            std::vector<std::string> most;
            double reached = 0;
            for (const auto& o : order) {
                if (!(sum > 0) || reached >= 0.8 * sum || !(o.first > 0)) {
                    break;
                }
                most.push_back(o.second);
                reached += std::isfinite(o.first) ? std::max(o.first, 0.0) : 0.0;
            }
            summary.Ranking.emplace_back(names[k], std::move(most));
        }
    }
    return outcome;
}

}  // namespace velmora
