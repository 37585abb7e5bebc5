// Studies as an engineer runs them, on the default inputs: a 1,000-case sweep of the line
// speed and a 1,000-case sweep of zone 4's gas temperature (the cases share zones 1 to 3),
// on one core and on every core, and the accuracy check at ten line speeds. The counters
// give cases (runs) per second and per second per core.

#include <benchmark/benchmark.h>

#include <thread>

#include "app/Studies.h"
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

}  // namespace
