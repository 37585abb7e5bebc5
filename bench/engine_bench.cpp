// Timings of the drying engine: one zone-1 march with the default inputs, and the
// linear solver on the temperature systems the engine builds (2N + 1 unknowns).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "engine/DryingSteps.h"
#include "engine/LinearSolver.h"
#include "engine/ZoneMarch.h"
#include "support/DefaultInputs.h"

namespace {

using namespace velmora;
using testing::DefaultRunParameters;

class QuietListener final : public MarchListener
{
public:
    void ZoneStarted(int) override {}
    void NonConvergence(int, double) override { ++notices; }
    bool RowRecorded(int, int, double) override { return true; }
    int notices = 0;
};

void ZoneOneMarch(benchmark::State& bench)
{
    const TRunParameters params = DefaultRunParameters();
    auto state = std::make_unique<TSimulationState>();
    QuietListener listener;
    for (auto _ : bench) {
        MarchFirstZone(params, *state, listener);
        benchmark::DoNotOptimize(state->MeanWeightRatio);
    }
    if (state->ZoneStartRow != 36 || listener.notices != 0) {
        bench.SkipWithError("the default zone 1 did not record rows 0 ... 36");
    }
}
BENCHMARK(ZoneOneMarch)->Unit(benchmark::kMicrosecond);

// The temperature system of a mid-run increment in a hot zone, 2N + 1 unknowns.
void SolveTemperatureSystem(benchmark::State& bench)
{
    const int unknowns = static_cast<int>(bench.range(0));
    TRunParameters p = DefaultRunParameters();
    p.LayerCount = (unknowns - 1) / 2;
    p.NodeCount = unknowns;
    p.OuterTemperature1 = 90.0;
    p.OuterTemperature2 = 70.0;
    auto state = std::make_unique<TSimulationState>();
    InitialiseProfiles(p, *state);
    InitialiseCoefficients(p, *state);
    for (int i = 0; i < p.NodeCount; ++i) {
        state->TemperatureProfile[i] = 20.0 + 0.7 * i;
    }
    HeatTransferStep(p, *state);
    const auto matrix = std::make_unique<SystemMatrixType>(state->SystemMatrix);
    const NodeVector rhs = state->SystemRhs;
    NodeVector solution{};
    for (auto _ : bench) {
        SolveLinearSystem(*matrix, solution, rhs, static_cast<std::uint8_t>(unknowns));
        benchmark::DoNotOptimize(solution.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SolveTemperatureSystem)->Arg(21)->Arg(49)->Unit(benchmark::kNanosecond);

// The solvent system of one pass of the surface iteration, N unknowns.
void SolveSolventSystem(benchmark::State& bench)
{
    TRunParameters p = DefaultRunParameters();
    auto state = std::make_unique<TSimulationState>();
    InitialiseProfiles(p, *state);
    InitialiseCoefficients(p, *state);
    state->NewTemperatureProfile = state->TemperatureProfile;
    PrepareSolventIteration(p, *state);
    SolventTransferPass(p, *state);
    const auto matrix = std::make_unique<SystemMatrixType>(state->SystemMatrix);
    const NodeVector rhs = state->SystemRhs;
    NodeVector solution{};
    for (auto _ : bench) {
        SolveLinearSystem(*matrix, solution, rhs, static_cast<std::uint8_t>(p.LayerCount));
        benchmark::DoNotOptimize(solution.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SolveSolventSystem)->Unit(benchmark::kNanosecond);

}  // namespace
