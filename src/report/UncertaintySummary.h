#pragma once

// What an uncertainty study found, as plain figures: per output its spread over the samples,
// the chance of failing each limit given, and with --sensitivity the Sobol' indices of each
// spread input. UncertaintyJson writes it as the study's summary document.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// An estimate with its 95 % interval.
struct IntervalEstimate
{
    double Value = 0;
    double Low = 0;
    double High = 0;
};

// How an output's values fall: bins of equal width from the least value to the greatest,
// each holding the values from its lower edge up to (the last: up to and with) its upper.
struct Histogram
{
    std::vector<double> Edges;        // bins + 1 of them; none without values
    std::vector<std::size_t> Counts;  // per bin
};

// One output over the samples that have it.
struct OutputSpread
{
    std::string Name;       // the summary's name, "exit_mean_weight_ratio"
    std::size_t Count = 0;  // samples with the figure; the rest had none (refused, faulted, not applicable)
    std::optional<double> Mean;
    std::optional<double> Sd;  // sample standard deviation (n - 1)
    std::optional<double> P5;
    std::optional<double> P50;
    std::optional<double> P95;
    Histogram Bins;
};

// The chance that a sample fails one limit.
struct FailureEstimate
{
    std::string Limit;   // "residual", "margin", ...
    std::string Output;  // the output the limit is on
    double Bound = 0;    // the limit's value
    bool Upper = true;   // fails above the bound (a most), or below it (a least)
    std::size_t Failed = 0;
    std::size_t Judged = 0;  // samples that ran; refused and faulted ones are counted apart
    IntervalEstimate Probability;
};

// How much of an output's variance one input explains: alone (first) and with everything it
// acts together with (total).
struct SensitivityIndex
{
    std::string Output;
    std::string Input;
    IntervalEstimate First;
    IntervalEstimate Total;
    std::size_t Rows = 0;  // Saltelli rows used: those where every run of the row has the figure
};

struct UncertaintySummary
{
    std::vector<std::string> Inputs;  // the spread inputs as given, "speed=normal:0.05"
    unsigned long long Seed = 0;
    std::size_t Planned = 0;  // samples asked for
    std::size_t Run = 0;      // samples whose run was made (any outcome)
    std::size_t Refused = 0;
    std::size_t Faulted = 0;
    bool Interrupted = false;
    std::vector<OutputSpread> Outputs;
    std::vector<FailureEstimate> Failures;
    std::vector<SensitivityIndex> Sensitivity;  // empty without --sensitivity
    // Per output, the inputs in order of total index, largest first, the ones that together
    // explain most of its variance.
    std::vector<std::pair<std::string, std::vector<std::string>>> Ranking;
};

// The study's summary document: inputs, counts, outputs keyed by name (mean, sd, p5, p50,
// p95, count, histogram {edges, counts}), failure_probability keyed by limit, sensitivity[output][input] = {first,
// total} with their intervals, and the ranking.
std::string UncertaintyJson(const UncertaintySummary& summary);

}  // namespace velmora
