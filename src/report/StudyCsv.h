#pragma once

// The studies' tables as CSV (RFC 4180, "." decimals, shortest round-trip numbers, empty for
// a figure a run has not got): a sweep's cases and an optimisation's evaluations, a line each.
// They take plain figures; the studies hand over what their rows hold.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "report/Summary.h"

namespace velmora {

// The sweep's header line: case, one column per varied field, status, message, and the
// summary's figures. The header line and the cases' lines make up the table.
std::string SweepCsvHeader(std::span<const std::string> axisNames);

// One case's line: its number, the varied fields' texts (in axis order), how its run ended
// and its figures; peakZoneExhaust is the most exhaust air one zone of it needs, m3/min.
std::string SweepCsvRow(std::size_t caseNumber, std::span<const std::string> texts, const RunSummary& summary,
                        std::optional<double> peakZoneExhaust);

// One evaluation of an optimisation, as its trace shows it.
struct TraceCsvRow
{
    std::size_t Evaluation = 0;
    std::string_view Phase;
    std::span<const double> Values;  // the varied inputs, in variable order
    std::optional<double> Value;     // the objective
    const RunSummary& Summary;       // the run that decides it
    std::optional<double> HeatToWebKjPerKgDry;
    std::optional<double> PeakZoneExhaustM3PerMin;
    double Violation = 0;
    std::string_view Status;
    int Runs = 0;
};

// The trace's header line: evaluation, phase, one column per variable, the objective (named
// objectiveColumn), the limits' figures (exit_mean_weight_ratio, boiling_margin_c,
// peak_web_temperature_c), the dryer's (heat_to_web_kj_per_kg_dry,
// peak_zone_exhaust_m3_per_min), violation, status, runs, message.
std::string OptimizeTraceCsvHeader(std::span<const std::string> variableNames, std::string_view objectiveColumn);

// One evaluation's line of the trace.
std::string OptimizeTraceCsvRow(const TraceCsvRow& row);

}  // namespace velmora
