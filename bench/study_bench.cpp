// Studies as an engineer runs them, on the default inputs: a 1,000-case sweep of the line
// speed and a 1,000-case sweep of zone 4's gas temperature (the cases share zones 1 to 3),
// on one core and on every core, the accuracy check at ten line speeds, and an uncertainty
// study of ten spread inputs on one and two cores. The counters
// give cases (runs) per second and per second per core.

#include <benchmark/benchmark.h>

#include <thread>

#include "app/Studies.h"
#include "app/Uncertainty.h"
#include "input/FieldTable.h"
#include "input/TypedCase.h"

namespace {

using namespace velmora;

constexpr int SweepCases = 1000;

void Sweep(benchmark::State& state, const char* key, double from, double to, const char* zIncrement = nullptr)
{
    const int jobs = static_cast<int>(state.range(0));
    TypedCase base;
    if (zIncrement != nullptr) {
        base.SetText(ZIncrementField, zIncrement);
    }
    const std::vector<SweepAxis> axes = {{key, *FieldByKey(key), EvenlySpaced(from, to, SweepCases)}};
    for (auto _ : state) {
        const std::vector<SweepRow> rows = RunSweep(base, axes, {}, jobs);
        if (rows.size() != SweepCases || rows.back().Summary.Status != SummaryStatus::Finished) {
            state.SkipWithError("the sweep did not run all its cases");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    const double cases = static_cast<double>(SweepCases) * static_cast<double>(state.iterations());
    state.counters["cases/s"] = benchmark::Counter(cases, benchmark::Counter::kIsRate);
    state.counters["cases/s/core"] = benchmark::Counter(cases / jobs, benchmark::Counter::kIsRate);
}

// Every case runs zone 1 on: nothing is shared, so this measures the cost of a case.
void SweepOfDefaults(benchmark::State& state)
{
    Sweep(state, "speed", 0.5, 1.5);
}
BENCHMARK(SweepOfDefaults)
    ->Arg(1)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The "which zone temperature matters" study: the cases differ from zone 4 on.
void SweepOfZone4Temperature(benchmark::State& state)
{
    Sweep(state, "zone4_gas_temperature1", 40, 100);
}
BENCHMARK(SweepOfZone4Temperature)
    ->Arg(1)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two sweeps at an increment of 1 cm (five times the increments of the defaults), the
// figures the README states.
void SweepOfSpeedAtOneCm(benchmark::State& state)
{
    Sweep(state, "speed", 0.5, 1.5, "1");
}
BENCHMARK(SweepOfSpeedAtOneCm)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SweepOfZone4TemperatureAtOneCm(benchmark::State& state)
{
    Sweep(state, "zone4_gas_temperature1", 40, 100, "1");
}
BENCHMARK(SweepOfZone4TemperatureAtOneCm)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// check-accuracy at ten line speeds: three runs each (as given, half the increment of z,
// twice the layers), one after the other on one core.
void CheckAccuracyAtTenSpeeds(benchmark::State& state)
{
    const std::vector<FieldValue> speeds = EvenlySpaced(0.5, 1.4, 10);
    std::size_t runs = 0;
    for (auto _ : state) {
        for (const FieldValue& speed : speeds) {
            TypedCase sheet;
            sheet.Set(&CaseInputs::LineSpeed, *speed.Number);
            const AccuracyCheck check = CheckAccuracy(sheet);
            if (check.Runs.size() != 3) {
                state.SkipWithError("the check did not run all its refinements");
                return;
            }
            runs += check.Runs.size();
            benchmark::DoNotOptimize(check.Verdict.data());
        }
    }
    state.counters["cases/s/core"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(CheckAccuracyAtTenSpeeds)->Unit(benchmark::kMillisecond)->UseRealTime();

// The README's ten-input uncertainty study, 1,000 samples (its run is 10,000): one run a
// sample, and no zone shared (the speed and the coating move zone 1 in every sample).
void UncertaintyOfTenInputs(benchmark::State& state)
{
    UncertaintySettings settings;
    for (const char* spread :
         {"speed=normal:0.03", "zone1_gas_temperature=normal:2", "zone2_gas_temperature=normal:2",
          "zone3_gas_temperature=normal:2", "zone4_gas_temperature=normal:2", "zone2_heat_coeff=lognormal:0.1",
          "zone3_heat_coeff=uniform:30:45", "zone4_heat_coeff=lognormal:0.1", "coating_thickness=normal:0.0005",
          "solvent_weight_ratio=triangular:0.58:0.6:0.62"}) {
        settings.Spreads.push_back(ParseSpread(spread));
    }
    settings.Samples = 1000;
    settings.Jobs = static_cast<int>(state.range(0));
    settings.Limits.MaxExitWeightRatio = 0.02;
    const TypedCase base;
    for (auto _ : state) {
        const UncertaintyOutcome outcome = RunUncertainty(base, settings);
        if (outcome.Summary.Run != settings.Samples) {
            state.SkipWithError("the study did not run all its samples");
            break;
        }
        benchmark::DoNotOptimize(outcome.Summary.Outputs.data());
    }
    const double runs = static_cast<double>(settings.Samples) * static_cast<double>(state.iterations());
    state.counters["cases/s"] = benchmark::Counter(runs, benchmark::Counter::kIsRate);
    state.counters["cases/s/core"] = benchmark::Counter(runs / settings.Jobs, benchmark::Counter::kIsRate);
}
BENCHMARK(UncertaintyOfTenInputs)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
