// A study as an engineer runs it: a 1,000-case sweep of the default inputs (the line speed
// over 1,000 values), on one core and on every core.

#include <benchmark/benchmark.h>

#include <thread>

#include "app/Studies.h"
#include "input/FieldTable.h"

namespace {

using namespace velmora;

void SweepOfDefaults(benchmark::State& state)
{
    const int jobs = static_cast<int>(state.range(0));
    const MemorySheet base;
    const std::vector<SweepAxis> axes = {{"speed", *FieldByKey("speed"), EvenlySpaced(0.5, 1.5, 1000, '.')}};
    for (auto _ : state) {
        const std::vector<SweepRow> rows = RunSweep(base, '.', axes, {}, jobs);
        if (rows.size() != 1000 || rows.back().Summary.Status != SummaryStatus::Finished) {
            state.SkipWithError("the sweep did not run all its cases");
            break;
        }
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["cases/s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(SweepOfDefaults)
    ->Arg(1)
    ->Arg(static_cast<int>(std::thread::hardware_concurrency()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
