#include "app/Optimizer.h"
#include "app/Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/Csv.h"
#include "report/Numbers.h"
#include "report/Summary.h"

namespace velmora {
namespace {

OptimizeVariable Variable(const char* key, double low, double high)
{
    return {key, FieldsByKey(key), low, high};
}

// The defaults with coarse steps along the line: a run of a few milliseconds, so that a
// test can afford a brute-force grid.
TypedCase CheapCase()
{
    TypedCase inputs;
    inputs.Set(&CaseInputs::ZIncrement, 10);
    return inputs;
}

// With the speed itself as the only variable every candidate's search finds the one
// fastest speed: the answer is the speed search's, to its 0.1 %.
TEST(Optimize, SpeedAloneIsTheMaxSpeedSearch)
{
    const TypedCase base = CheapCase();
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MaximizeSpeed;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MinBoilingMarginC = 5;
    settings.MaxEvaluations = 12;
    const OptimizeResult result = Optimize(base, {Variable("speed", 0.3, 1.5)}, settings);
    ASSERT_TRUE(result.Best);
    const SpeedSearch search = FindMaxSpeed(base, {0.02, 5.0, std::nullopt});
    ASSERT_EQ(search.Outcome, SpeedSearch::Verdict::Found);
    EXPECT_NEAR(*result.Trace[*result.Best].Value, search.Speed, 0.001 * search.Speed);
    EXPECT_LE(result.Trace.size(), 12u);
}

// The fastest line over three zones' gas temperatures under a residual and a margin to the
// boiling point: the feasible settings lie along a narrow ridge (zones 3 and 4 just below the
// boiling point less the margin, zone 2 hotter), where a grid of 7 x 7 x 7 at 10 degC steps
// finds at best 2.04 m/min and the point (85, 74.589, 74.589) gives 2.585. The search finds
// the ridge's top in under 1,500 runs, and answers in short decimals that rerun to its figures.
TEST(Optimize, FindsTheFastestLineOnANarrowRidge)
{
    const TypedCase base;
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MaximizeSpeed;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MinBoilingMarginC = 5;
    const std::vector<OptimizeVariable> variables = {Variable("zone2_gas_temperature", 30, 90),
                                                     Variable("zone3_gas_temperature", 30, 90),
                                                     Variable("zone4_gas_temperature", 30, 90)};
    const OptimizeResult result = Optimize(base, variables, settings);
    ASSERT_TRUE(result.Best);
    const OptimizeEvaluation& best = result.Trace[*result.Best];
    EXPECT_GE(*best.Value, 2.572);
    EXPECT_LE(result.Runs, 1500);
    EXPECT_LE(ShortestNumber(*best.Value).size(), 6u);
    for (const double v : best.Values) {
        EXPECT_LE(ShortestNumber(v).size(), 8u) << v;
    }
    EXPECT_EQ(result.AtBound, std::vector<int>(3, 0));
    const RunSummary rerun = SummarizeRun(RunCaseWith(base, CandidateValues(variables, best, settings.Objective)));
    EXPECT_EQ(rerun.Exit->MeanWeightRatio, best.Summary.Exit->MeanWeightRatio);
    EXPECT_EQ(*rerun.BoilingMarginC, *best.Summary.BoilingMarginC);
}

// The candidates' runs go on from the zones other runs of the search marched (their speed
// searches start from the same speed, and zone 1 reads the speed alone of the varied inputs)
// or are answered from a whole run kept: every evaluation's figures are still those of runs
// that march every zone themselves, to the bit, on one core and on two; only the engine
// marches fewer zones.
TEST(Optimize, SharedZonesAndRunsChangeNoFigure)
{
    const TypedCase base = CheapCase();
    const std::vector<OptimizeVariable> variables = {Variable("zone2_gas_temperature", 30, 90),
                                                     Variable("zone4_gas_temperature", 30, 90)};
    for (const OptimizeObjective objective : {OptimizeObjective::MaximizeSpeed, OptimizeObjective::MinimizeResidual}) {
        SCOPED_TRACE(static_cast<int>(objective));
        OptimizeSettings settings;
        settings.Objective = objective;
        settings.Limits.MaxExitWeightRatio = 0.02;
        settings.Limits.MinBoilingMarginC = objective == OptimizeObjective::MaximizeSpeed ? 5 : 0;
        settings.MaxEvaluations = 40;
        settings.Jobs = 1;
        settings.ShareRuns = false;
        const OptimizeResult alone = Optimize(base, variables, settings);
        const std::string trace = OptimizeTraceCsv(variables, alone, objective);
        settings.ShareRuns = true;
        for (const int jobs : {1, 2}) {
            settings.Jobs = jobs;
            const OptimizeResult shared = Optimize(base, variables, settings);
            EXPECT_EQ(OptimizeTraceCsv(variables, shared, objective), trace);
            ASSERT_EQ(shared.Trace.size(), alone.Trace.size());
            for (std::size_t i = 0; i < alone.Trace.size(); ++i) {
                EXPECT_EQ(SummaryJson(shared.Trace[i].Summary), SummaryJson(alone.Trace[i].Summary)) << i;
            }
            EXPECT_EQ(shared.Runs, alone.Runs);
            EXPECT_EQ(shared.Work.Asked, static_cast<std::size_t>(shared.Runs));
            EXPECT_GT(shared.Work.ZonesReused, 0u);
        }
    }
}

// Minimum residual solvent without blisters over two zone temperatures: the optimiser
// lands where a fine grid of every combination says the optimum is, with fewer runs,
// and the same answer on one core as on two.
TEST(Optimize, TwoZonesMatchABruteForceGrid)
{
    const TypedCase base = CheapCase();
    const std::vector<OptimizeVariable> variables = {Variable("zone3_gas_temperature", 40, 100),
                                                     Variable("zone4_gas_temperature", 40, 100)};
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MinimizeResidual;
    settings.Limits.MinBoilingMarginC = 0;
    settings.Jobs = 1;
    const OptimizeResult result = Optimize(base, variables, settings);
    ASSERT_TRUE(result.Best);
    const OptimizeEvaluation& best = result.Trace[*result.Best];

    constexpr int Steps = 24;  // 2.5 degC
    const std::vector<FieldValue> temperatures = EvenlySpaced(40, 100, Steps + 1);
    std::vector<SweepAxis> axes;
    for (const OptimizeVariable& v : variables) {
        axes.push_back({v.Name, v.Fields[0], temperatures, {v.Fields[1]}});
    }
    double gridBest = 1;
    std::vector<std::string> gridAt;
    for (const SweepRow& row : RunSweep(base, axes, {}, 0)) {
        const RunSummary& s = row.Summary;
        if (s.Exit && s.BoilingMarginC && *s.BoilingMarginC >= 0 && s.Exit->MeanWeightRatio < gridBest) {
            gridBest = s.Exit->MeanWeightRatio;
            gridAt = row.Texts;
        }
    }
    ASSERT_FALSE(gridAt.empty());
    EXPECT_LE(*best.Value, gridBest) << "grid best at " << gridAt[0] << ", " << gridAt[1];
    EXPECT_GE(*best.Summary.BoilingMarginC, 0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(best.Values[i], std::stod(gridAt[i]), 2 * 2.5) << variables[i].Name;
    }
    EXPECT_LT(result.Runs, (Steps + 1) * (Steps + 1) / 2);

    settings.Jobs = 2;
    const OptimizeResult twoCores = Optimize(base, variables, settings);
    EXPECT_EQ(OptimizeTraceCsv(variables, twoCores, settings.Objective),
              OptimizeTraceCsv(variables, result, settings.Objective));
}

// The least heat per kg of dry coating that still dries the coating to the residual without
// blistering: the optimiser finds at least as little as a fine grid of every combination, near
// the grid's best point. (The least heat lies on the residual limit: colder zones take less
// heat but leave more solvent.)
TEST(Optimize, LeastHeatMatchesABruteForceGrid)
{
    const TypedCase base = CheapCase();
    const std::vector<OptimizeVariable> variables = {Variable("zone3_gas_temperature", 40, 100),
                                                     Variable("zone4_gas_temperature", 40, 100)};
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MinimizeHeat;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MinBoilingMarginC = 0;
    const OptimizeResult result = Optimize(base, variables, settings);
    ASSERT_TRUE(result.Best);
    const OptimizeEvaluation& best = result.Trace[*result.Best];
    EXPECT_EQ(best.Value, HeatPerKgDryCoating(best.Summary));
    EXPECT_LE(best.Summary.Exit->MeanWeightRatio, 0.02);
    EXPECT_GE(*best.Summary.BoilingMarginC, 0);

    constexpr int Steps = 24;  // 2.5 degC
    const std::vector<FieldValue> temperatures = EvenlySpaced(40, 100, Steps + 1);
    std::vector<SweepAxis> axes;
    for (const OptimizeVariable& v : variables) {
        axes.push_back({v.Name, v.Fields[0], temperatures, {v.Fields[1]}});
    }
    std::optional<double> gridBest;
    std::vector<std::string> gridAt;
    for (const SweepRow& row : RunSweep(base, axes, {}, 0)) {
        const RunSummary& s = row.Summary;
        const std::optional<double> heat = HeatPerKgDryCoating(s);
        if (heat && s.Exit->MeanWeightRatio <= 0.02 && (!s.BoilingMarginC || *s.BoilingMarginC >= 0)
            && (!gridBest || *heat < *gridBest)) {
            gridBest = heat;
            gridAt = row.Texts;
        }
    }
    ASSERT_TRUE(gridBest);
    EXPECT_LE(*best.Value, *gridBest) << "grid best at " << gridAt[0] << ", " << gridAt[1];
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(best.Values[i], std::stod(gridAt[i]), 2 * 2.5) << variables[i].Name;
    }
    EXPECT_LT(result.Runs, (Steps + 1) * (Steps + 1) / 4);
}

// A limit on the exhaust air one zone needs binds: with zone 1 (where most of the solvent
// flashes off) free to run hot, the best setting without the limit needs more exhaust than
// allowed; with it, every feasible candidate keeps the limit, the best sits on it and the
// objective pays for it. In the speed search (each candidate's fastest speed) and as a
// constraint of the polish.
TEST(Optimize, ExhaustLimitBinds)
{
    const TypedCase base = CheapCase();
    const std::vector<OptimizeVariable> variables = {Variable("zone1_gas_temperature", 20, 80),
                                                     Variable("zone2_gas_temperature", 40, 100)};
    struct Case
    {
        OptimizeObjective objective;
        double limit;  // m3/min
    };
    for (const Case c : {Case{OptimizeObjective::MaximizeSpeed, 5.0}, Case{OptimizeObjective::MinimizeResidual, 6.0}}) {
        const bool speed = c.objective == OptimizeObjective::MaximizeSpeed;
        SCOPED_TRACE(speed ? "speed" : "residual");
        OptimizeSettings settings;
        settings.Objective = c.objective;
        settings.Limits.MaxExitWeightRatio = speed ? std::optional(0.02) : std::nullopt;
        settings.Limits.MinBoilingMarginC = 0;
        settings.MaxEvaluations = 60;
        const OptimizeResult free = Optimize(base, variables, settings);
        ASSERT_TRUE(free.Best);
        const OptimizeEvaluation& unlimited = free.Trace[*free.Best];
        EXPECT_GT(*PeakZoneExhaust(unlimited.Summary), c.limit);

        settings.Limits.MaxZoneExhaustM3PerMin = c.limit;
        const OptimizeResult limited = Optimize(base, variables, settings);
        ASSERT_TRUE(limited.Best);
        for (const OptimizeEvaluation& e : limited.Trace) {
            if (e.Status == CandidateStatus::Feasible) {
                EXPECT_LE(*PeakZoneExhaust(e.Summary), c.limit) << "evaluation " << e.Number;
            }
        }
        const OptimizeEvaluation& best = limited.Trace[*limited.Best];
        EXPECT_GT(*PeakZoneExhaust(best.Summary), 0.99 * c.limit);
        if (speed) {
            EXPECT_LT(*best.Value, *unlimited.Value);
        } else {
            EXPECT_GT(*best.Value, *unlimited.Value);
        }
    }

    // The speed search alone: the speed found keeps the limit, 0.1 % faster does not.
    SpeedTarget target{0.02, std::nullopt};
    target.MaxZoneExhaustM3PerMin = 3.9;
    const SpeedSearch search = FindMaxSpeed(base, target);
    ASSERT_EQ(search.Outcome, SpeedSearch::Verdict::Found);
    EXPECT_LE(*PeakZoneExhaust(search.AtSpeed), 3.9);
    const RunSummary faster = SummarizeRun(RunCaseWith(base, {{SpeedField, FieldValue::Of(search.FailingSpeed)}}));
    EXPECT_GT(*PeakZoneExhaust(faster), 3.9);
    EXPECT_LE(faster.Exit->MeanWeightRatio, 0.02);  // the exhaust, not the residual, stops it
}

// A solvent that does not burn needs no exhaust for flammable-limit safety: a limit on it
// cannot be judged and is refused before any run, unless the limit itself is varied.
TEST(Optimize, ExhaustLimitNeedsAFlammableLimit)
{
    TypedCase water = CheapCase();
    SetCaseField(water, SolventField, "water", InstalledLibrary());
    ASSERT_EQ(water.Text(SolventLflField), "");
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MinimizeHeat;
    const std::vector<OptimizeVariable> zone = {Variable("zone3_gas_temperature", 40, 90)};
    EXPECT_FALSE(ExhaustLimitUndefined(water, zone, settings));

    settings.Limits.MaxZoneExhaustM3PerMin = 10;
    const std::optional<std::string> why = ExhaustLimitUndefined(water, zone, settings);
    ASSERT_TRUE(why);
    EXPECT_EQ(why->rfind("Water has no lower flammable limit (solvent_lfl is empty)", 0), 0u) << *why;
    EXPECT_THROW(Optimize(water, zone, settings), std::invalid_argument);
    EXPECT_FALSE(ExhaustLimitUndefined(water, {Variable("solvent_lfl", 1, 5)}, settings));
    EXPECT_FALSE(ExhaustLimitUndefined(CheapCase(), zone, settings));
}

// The trace holds every evaluation once, numbered in order, with its runs; the best
// candidate's texts on the base sheet rerun to its summary to the bit.
TEST(Optimize, TraceHoldsEveryEvaluationAndTheBestReruns)
{
    const TypedCase base = CheapCase();
    const std::vector<OptimizeVariable> variables = {Variable("zone2_heat_coeff", 20, 60),
                                                     Variable("zone4_gas_temperature", 50, 90)};
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MaximizeSpeed;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MaxWebTemperatureC = 70;
    settings.MaxEvaluations = 20;
    const OptimizeResult result = Optimize(base, variables, settings);
    ASSERT_TRUE(result.Best);
    ASSERT_LE(result.Trace.size(), 20u);
    ASSERT_GE(result.Trace.size(), static_cast<std::size_t>(OptimizeStartSize(2)));
    int runs = 0;
    int feasible = 0;
    for (std::size_t i = 0; i < result.Trace.size(); ++i) {
        const OptimizeEvaluation& e = result.Trace[i];
        EXPECT_EQ(e.Number, i + 1);
        if (i < 12) {
            EXPECT_EQ(e.Phase, "start");
        } else if (e.Phase != "rounded") {  // the polishes' evaluations, one polish after the other
            EXPECT_EQ(e.Phase, i == 12 ? std::string("local 1") : std::max(e.Phase, result.Trace[i - 1].Phase));
            EXPECT_TRUE(e.Phase == "local 1" || e.Phase == "local 2") << e.Phase;
        } else {  // the answer's values as short decimals, after the polishes
            EXPECT_TRUE(i + 1 == result.Trace.size() || result.Trace[i + 1].Phase == "rounded");
        }
        runs += e.Runs;
        feasible += e.Status == CandidateStatus::Feasible ? 1 : 0;
        if (e.Status == CandidateStatus::Feasible) {
            EXPECT_LE(e.Summary.Peak->WebTemperatureC, 70);
            EXPECT_GE(*result.Trace[*result.Best].Value, *e.Value);
        }
    }
    EXPECT_EQ(runs, result.Runs);
    EXPECT_EQ(feasible, result.Feasible);
    const std::string csv = OptimizeTraceCsv(variables, result, settings.Objective);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), static_cast<long>(result.Trace.size() + 1));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "evaluation,phase,zone2_heat_coeff,zone4_gas_temperature,speed_m_per_min,exit_mean_weight_ratio,"
              "boiling_margin_c,peak_web_temperature_c,heat_to_web_kj_per_kg_dry,peak_zone_exhaust_m3_per_min,"
              "violation,status,runs,message");

    const OptimizeEvaluation& best = result.Trace[*result.Best];
    const FieldValues values = CandidateValues(variables, best, settings.Objective);
    ASSERT_EQ(values.size(), 5u);  // both faces of zone 2's coefficient and zone 4's temperature, the speed
    RunSummary rerun = SummarizeRun(RunCaseWith(base, values));
    rerun.MaxSpeedMPerMin = best.Value;
    EXPECT_EQ(SummaryJson(rerun), SummaryJson(best.Summary));
    // The best setting's data file, its numbers written as texts, runs the same to the bit.
    Session session;
    RunSummary fromTexts = SummarizeRun(RunCase(ConvertSheet(SheetOf(CaseWith(base, values))), session));
    fromTexts.MaxSpeedMPerMin = best.Value;
    EXPECT_EQ(SummaryJson(fromTexts), SummaryJson(best.Summary));
}

// Limits nothing in the box can keep: no answer, the nearest miss, and every candidate
// in the trace as infeasible; inputs the checks refuse are refused candidates.
TEST(Optimize, SaysWhenNoSettingIsFeasible)
{
    const TypedCase base = CheapCase();
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MinimizeResidual;
    settings.Limits.MinBoilingMarginC = 100;  // below -20 degC while wet
    settings.MaxEvaluations = 10;
    const OptimizeResult none = Optimize(base, {Variable("zone3_gas_temperature", 30, 90)}, settings);
    EXPECT_FALSE(none.Best);
    ASSERT_TRUE(none.LeastViolated);
    EXPECT_EQ(none.Feasible, 0);
    for (const OptimizeEvaluation& e : none.Trace) {
        EXPECT_EQ(e.Status, CandidateStatus::Infeasible);
        EXPECT_GE(e.Violation, none.Trace[*none.LeastViolated].Violation);
    }
    // The coolest zone tried keeps the coating furthest below its boiling point.
    for (const OptimizeEvaluation& e : none.Trace) {
        EXPECT_GE(e.Values[0], none.Trace[*none.LeastViolated].Values[0]);
    }

    settings.Limits = {};
    const OptimizeResult refused = Optimize(base, {Variable("coating_thickness", -1, 0)}, settings);
    EXPECT_FALSE(refused.Best);
    EXPECT_FALSE(refused.LeastViolated);
    EXPECT_EQ(refused.Trace.front().Status, CandidateStatus::Refused);
    EXPECT_EQ(refused.Trace.front().Summary.Message, "Value of Coating Thickness is not correct");
}

}  // namespace
}  // namespace velmora
