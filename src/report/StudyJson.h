#pragma once

// The studies' JSON documents, written with JsonWriter: the accuracy check's three runs and
// verdict, and the summary of an optimisation's best run with the search's figures under
// "optimize". They take plain figures; the studies hand over what they found.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "report/Summary.h"

namespace velmora {

// One run of an accuracy check: its name ("as given", ...), what it changed and its summary.
struct AccuracyCheckRun
{
    std::string_view Name;
    std::string_view Change;
    const RunSummary& Summary;
};

// {"runs": [each run's status, message and figures], "verdict": ...}
std::string AccuracyCheckJson(std::span<const AccuracyCheckRun> runs, std::string_view verdict);

// What an optimisation found, as its summary tells it.
struct SearchFigures
{
    std::string_view Objective;      // "maximize speed", "minimize residual", "minimize heat"
    std::optional<double> Value;     // the objective at the best setting
    std::vector<std::string> Names;  // the varied inputs, in variable order
    std::span<const double> Values;  // their values at the best setting
    std::size_t Evaluation = 0;      // the best setting's evaluation
    std::size_t Evaluations = 0;     // evaluations in all
    int Feasible = 0;
    int Runs = 0;
    bool Converged = false;
    bool Interrupted = false;
    std::span<const int> AtBound;  // per variable: -1 on the low end of its range, +1 the high, 0 inside
    double TimeS = 0;              // the search's wall time
};

// The best run's summary (SummaryJson's members, in its order) with the search's figures
// as its last member, "optimize".
std::string SummaryWithSearchJson(const RunSummary& best, const SearchFigures& search);

}  // namespace velmora
