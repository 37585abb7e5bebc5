// Timings of the drying engine: one zone-1 march with the default inputs, and both
// paths of the linear solver on the temperature and solvent systems the engine builds.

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

// One hot zone of 200 cm at an increment of 0.5 cm (400 increments) on 10 or 24 layers
// (the argument): the counter is the time per increment of the march, heat step, surface
// iteration and acceptance together.
void MarchPerIncrement(benchmark::State& bench)
{
    TRunParameters params = DefaultRunParameters();
    testing::SetLayers(params, static_cast<int>(bench.range(0)));
    params.ZIncrement = 0.5;
    testing::SetZone(params, 200.0, 60.0, 60.0, 0.0, 40.0, 9.0);
    auto state = std::make_unique<TSimulationState>();
    QuietListener listener;
    double increments = 0;
    for (auto _ : bench) {
        MarchFirstZone(params, *state, listener);
        increments += state->ZoneStartRow;
        benchmark::DoNotOptimize(state->MeanWeightRatio);
    }
    if (state->ZoneStartRow != 400) {
        bench.SkipWithError("the zone did not march its 400 increments");
    }
    bench.counters["per_increment"] =
        benchmark::Counter(increments, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(MarchPerIncrement)->Arg(10)->Arg(24)->Unit(benchmark::kMillisecond);

// The ways to solve a system: the dense elimination, and the one that works only inside
// the band, with its short steps (the engine's way) or with the general steps only. All
// give the same bits.
enum class SolverPath {
    Dense,
    Banded,
    BandedGeneralSteps
};

void Solve(SolverPath path, const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
           int bandWidth)
{
    if (path == SolverPath::Dense) {
        SolveLinearSystem(matrix, solution, rhs, static_cast<std::uint8_t>(n));
    } else {
        SolveBandedSystem(matrix, solution, rhs, static_cast<std::uint8_t>(n), bandWidth, bandWidth, nullptr,
                          path == SolverPath::Banded ? EliminationSteps::Short : EliminationSteps::General);
    }
}

void SolveRepeatedly(benchmark::State& bench, SolverPath path, const TSimulationState& state, int bandWidth)
{
    const auto matrix = std::make_unique<SystemMatrixType>(state.SystemMatrix);
    const NodeVector rhs = state.SystemRhs;
    const int n = state.SystemSize;
    NodeVector solution{};
    for (auto _ : bench) {
        Solve(path, *matrix, solution, rhs, n, bandWidth);
        benchmark::DoNotOptimize(solution.data());
        benchmark::ClobberMemory();
    }
}

// The temperature system of a mid-run increment in a hot zone, 2N + 1 unknowns (the
// argument) for N = 5, 10, 12 and 24 layers.
void SolveTemperatureSystem(benchmark::State& bench, SolverPath path)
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
    SolveRepeatedly(bench, path, *state, 2);
}
BENCHMARK_CAPTURE(SolveTemperatureSystem, dense, SolverPath::Dense)
    ->Arg(11)
    ->Arg(21)
    ->Arg(25)
    ->Arg(49)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SolveTemperatureSystem, banded, SolverPath::Banded)
    ->Arg(11)
    ->Arg(21)
    ->Arg(25)
    ->Arg(49)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SolveTemperatureSystem, banded_general_steps, SolverPath::BandedGeneralSteps)
    ->Arg(21)
    ->Arg(49)
    ->Unit(benchmark::kNanosecond);

// The tridiagonal solvent system of one pass of the surface iteration, N unknowns (the
// argument), in a coating that is drier towards the surface so that the diffusion
// coefficients differ from node to node.
void SolveSolventSystem(benchmark::State& bench, SolverPath path)
{
    const int layers = static_cast<int>(bench.range(0));
    TRunParameters p = DefaultRunParameters();
    p.LayerCount = layers;
    p.NodeCount = 2 * layers + 1;
    auto state = std::make_unique<TSimulationState>();
    InitialiseProfiles(p, *state);
    InitialiseCoefficients(p, *state);
    for (int k = 0; k <= layers; ++k) {
        state->WeightRatioProfile[k] = 0.05 + 0.5 * k / layers;
        state->NewTemperatureProfile[k] = 60.0 - 0.2 * k;
    }
    state->SurfaceWeightRatio = 0.04;
    PrepareSolventIteration(p, *state);
    SolventTransferPass(p, *state);
    SolveRepeatedly(bench, path, *state, 1);
}
BENCHMARK_CAPTURE(SolveSolventSystem, dense, SolverPath::Dense)
    ->Arg(11)
    ->Arg(21)
    ->Arg(25)
    ->Arg(49)
    ->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SolveSolventSystem, banded, SolverPath::Banded)
    ->Arg(11)
    ->Arg(21)
    ->Arg(25)
    ->Arg(49)
    ->Unit(benchmark::kNanosecond);

}  // namespace
