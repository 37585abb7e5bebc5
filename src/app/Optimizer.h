#pragma once

// The best oven settings: the values of a few inputs, each within its range, that make the
// line fastest, leave the least solvent or take the least heat per kg of dry coating while
// the coating neither blisters nor overheats and no zone needs more exhaust than allowed.
// Every candidate is a whole run (or a speed search) in a session of its own, as in a
// sweep; a refused or faulted run is an infeasible candidate, never an error.
//
// The search is NLopt's, not our own: a space-filling start over the box (evaluated on
// every core), then derivative-free local polishes (COBYLA, which takes the constraints
// as they are) from the best distinct starts, side by side. The outputs of a run are
// only piecewise smooth in its inputs (the march steps by whole increments), so nothing
// relies on gradients. The answer depends on the inputs alone, never on the cores used.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/RunStore.h"
#include "app/Studies.h"
#include "app/Summaries.h"
#include "input/TypedCase.h"

namespace velmora {

// One varied input and its range.
struct OptimizeVariable
{
    std::string Name;         // as the user named it: a field key or a group key
    std::vector<int> Fields;  // the fields it sets (both faces of a zone for a group key)
    double Low = 0;
    double High = 0;
};

// What is made best.
enum class OptimizeObjective {
    MaximizeSpeed,     // the fastest line speed (to 0.1 %) that meets the limits: a speed search
    MinimizeResidual,  // the exit mean solvent weight ratio at the case's speed
    MinimizeHeat,      // the oven's convective heat per kg of dry coating at the case's speed
};

// The limits a candidate must keep; absent ones do not apply.
struct OptimizeLimits
{
    std::optional<double> MaxExitWeightRatio;  // -, mean solvent weight ratio at the exit
    std::optional<double> MinBoilingMarginC;   // degC the wet coating stays below the boiling point
    std::optional<double> MaxWebTemperatureC;  // degC no node of the web may exceed
    // m3/min at the zone's gas temperature: the most exhaust air any one zone may need to
    // keep its atmosphere below the allowed share of the solvent's lower flammable limit.
    std::optional<double> MaxZoneExhaustM3PerMin = std::nullopt;
    // degC every wet coating node stays below its bubble point at its own weight ratio
    std::optional<double> MinBubblePointMarginC = std::nullopt;
};

struct OptimizeSettings
{
    OptimizeObjective Objective = OptimizeObjective::MaximizeSpeed;
    OptimizeLimits Limits;
    int MaxEvaluations = 400;  // runs, or speed searches for the speed
    int Jobs = 0;              // cores to use; 0: all
    // The candidates' runs share the zones and whole runs they agree on (see RunStore.h):
    // the same results to the bit, with less marching. Off, every run marches from zone 1.
    bool ShareRuns = true;
};

// The least number of evaluations a search over `variables` inputs needs: its start.
int OptimizeStartSize(std::size_t variables);

// Why the exhaust limit cannot be judged for these inputs: the base's material has no lower
// flammable limit (water, a solvent the library marks as not flammable, or a custom material
// with solvent_lfl empty) and no variable gives it one. A sentence; nothing when the limit is
// not asked for or can be judged. Optimize refuses such settings.
std::optional<std::string> ExhaustLimitUndefined(const TypedCase& base, const std::vector<OptimizeVariable>& variables,
                                                 const OptimizeSettings& settings);

// The oven's convective heat to the web per kg of dry coating, kJ/kg: the summary's
// design_total heat_to_web_kj_per_kg_dry. None when the run has no design figures.
std::optional<double> HeatPerKgDryCoating(const RunSummary& summary);

enum class CandidateStatus {
    Feasible,    // ran and kept every limit
    Infeasible,  // ran, but broke a limit (for the speed: no speed kept them all)
    Refused,     // an input check refused the inputs
    Fault,       // an engine fault ended the run
};

const char* CandidateStatusName(CandidateStatus status);

// One evaluation of the search.
struct OptimizeEvaluation
{
    std::size_t Number = 0;       // from 1, in evaluation order
    std::string Phase;            // "start", "local N" for the N-th polish, or "rounded": the
                                  // answer's values as short decimals, run once more
    std::vector<double> Values;   // the varied inputs, in variable order
    std::optional<double> Value;  // the objective: m/min, the exit mean weight ratio, or kJ/kg
    CandidateStatus Status = CandidateStatus::Refused;
    double Violation = 0;  // 0 when feasible; how far the limits are broken otherwise
    int Runs = 0;          // engine runs it took
    RunSummary Summary;    // the run that decides it (for the speed: the run at the speed found)
};

struct OptimizeResult
{
    std::vector<OptimizeEvaluation> Trace;     // every evaluation, in evaluation order
    std::optional<std::size_t> Best;           // index into Trace of the best feasible candidate
    std::optional<std::size_t> LeastViolated;  // without a feasible one: the nearest miss
    int Feasible = 0;                          // feasible evaluations
    int Runs = 0;                              // runs in all, as asked for by the evaluations
    RunStore::Work Work;                       // what the engine marched for them (with ShareRuns)
    bool Converged = false;                    // the polish converged (else the evaluations ran out)
    bool Interrupted = false;                  // stopped on request before the search was done
    // For each variable, whether the answer lies on an end of its range (within the search's
    // resolution): -1 the low end, +1 the high end, 0 inside. Empty without an answer.
    std::vector<int> AtBound;
};

// Told after each evaluation with the evaluations done, the most allowed and the best
// objective value so far (from any worker thread, never two at once).
using OptimizeProgress = std::function<void(std::size_t done, std::size_t limit, std::optional<double> best)>;

// Asked before each evaluation (from any worker thread): true to stop the search there.
using OptimizeStop = std::function<bool()>;

// Searches the box of the variables over the base case's inputs. Asked to stop, it ends
// at the next evaluation with what it has evaluated so far (Interrupted set): the best of
// those is still the answer it gives.
OptimizeResult Optimize(const TypedCase& base, const std::vector<OptimizeVariable>& variables,
                        const OptimizeSettings& settings, const OptimizeProgress& progress = {},
                        const OptimizeStop& stopRequested = {});

// The values a candidate sets: each variable's value on each of its fields, and for the speed
// objective the speed found. Set on the base case they are the candidate's inputs, and a run
// of them gives the evaluation's summary to the bit.
FieldValues CandidateValues(const std::vector<OptimizeVariable>& variables, const OptimizeEvaluation& evaluation,
                            OptimizeObjective objective);

// The trace as CSV: evaluation, phase, one column per variable, the objective, the limits'
// figures (exit_mean_weight_ratio, boiling_margin_c, peak_web_temperature_c), the dryer's
// (heat_to_web_kj_per_kg_dry, peak_zone_exhaust_m3_per_min), violation, status, runs, message.
std::string OptimizeTraceCsv(const std::vector<OptimizeVariable>& variables, const OptimizeResult& result,
                             OptimizeObjective objective);

}  // namespace velmora
