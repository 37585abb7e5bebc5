// The optimiser as an engineer runs it: the fastest line on the default inputs with the
// gas temperatures of zones 2 to 4 free in 30 ... 90 degC, at most 2 % solvent left at the
// exit and the wet coating 5 degC below its boiling point; on one core and on every core,
// with the candidates' runs sharing the zones and whole runs they agree on (the second
// argument 1) and with every run marching every zone (0). The counters give the evaluations
// (speed searches), the runs asked for and the speed found, which are the same on any number
// of cores and either way, and the zones the engine marched and took over from other runs.

#include <benchmark/benchmark.h>

#include <thread>

#include "app/Optimizer.h"
#include "input/FieldTable.h"
#include "input/TypedCase.h"

namespace {

using namespace velmora;

void FastestLineOverThreeZones(benchmark::State& state)
{
    const TypedCase base;
    std::vector<OptimizeVariable> variables;
    for (const char* key : {"zone2_gas_temperature", "zone3_gas_temperature", "zone4_gas_temperature"}) {
        variables.push_back({key, FieldsByKey(key), 30, 90});
    }
    OptimizeSettings settings;
    settings.Objective = OptimizeObjective::MaximizeSpeed;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Limits.MinBoilingMarginC = 5;
    settings.Jobs = static_cast<int>(state.range(0));
    settings.ShareRuns = state.range(1) != 0;
    OptimizeResult result;
    for (auto _ : state) {
        result = Optimize(base, variables, settings);
        if (!result.Best) {
            state.SkipWithError("no feasible setting found");
            break;
        }
        benchmark::DoNotOptimize(result.Trace.data());
    }
    if (result.Best) {
        state.counters["evaluations"] = static_cast<double>(result.Trace.size());
        state.counters["runs"] = result.Runs;
        state.counters["speed_m_per_min"] = *result.Trace[*result.Best].Value;
        if (settings.ShareRuns) {
            state.counters["zones_marched"] = static_cast<double>(result.Work.ZonesMarched);
            state.counters["zones_reused"] = static_cast<double>(result.Work.ZonesReused);
            state.counters["runs_recalled"] = static_cast<double>(result.Work.Recalled);
        }
    }
}
BENCHMARK(FastestLineOverThreeZones)
    ->ArgsProduct({{1, static_cast<int>(std::thread::hardware_concurrency())}, {0, 1}})
    ->ArgNames({"jobs", "share"})
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
