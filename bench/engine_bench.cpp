// Timings of the drying engine: one zone-1 march with the default inputs, and both
// paths of the linear solver on the temperature and solvent systems the engine builds.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/Host.h"
#include "app/Session.h"
#include "engine/DryingSteps.h"
#include "engine/LinearSolver.h"
#include "engine/ZoneMarch.h"
#include "support/DefaultInputs.h"

namespace {

using namespace velmora;
using testing::DefaultRunParameters;

class QuietHost final : public Host {
public:
    void ShowMessage(const std::string&) override { ++messages; }
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override {}
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }
    int messages = 0;
};

void ZoneOneMarch(benchmark::State& bench)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("velmora-engine-bench-" + std::to_string(::getpid()) + ".txt"))
                                 .string();
    Session session;
    session.RunParameters = DefaultRunParameters();
    session.RunParameters.ResultFileName = path;
    session.Control.CurrentZone = 1;
    QuietHost host;
    for (auto _ : bench) {
        bench.PauseTiming();
        std::FILE* file = std::fopen(path.c_str(), "wb");  // the echo's fresh file
        if (file != nullptr) {
            std::fclose(file);
        }
        session.State->EvaporatedThickness = 0;
        session.State->RunHalted = false;
        bench.ResumeTiming();
        MarchFirstZone(session, host);
        benchmark::DoNotOptimize(session.State->MeanWeightRatio);
    }
    if (session.State->ZoneStartRow != 36 || host.messages != 0) {
        bench.SkipWithError("the default zone 1 did not record rows 0 ... 36");
    }
    std::filesystem::remove(path);
}
BENCHMARK(ZoneOneMarch)->Unit(benchmark::kMicrosecond);

// The two ways to solve a system: the dense elimination, and the one that works only
// inside the band (the engine's way). Both give the same bits.
enum class SolverPath { Dense, Banded };

void Solve(SolverPath path, const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
           int bandWidth)
{
    if (path == SolverPath::Dense) {
        SolveLinearSystem(matrix, solution, rhs, static_cast<std::uint8_t>(n));
    } else {
        SolveBandedSystem(matrix, solution, rhs, static_cast<std::uint8_t>(n), bandWidth, bandWidth);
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
    ->Arg(11)->Arg(21)->Arg(25)->Arg(49)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SolveTemperatureSystem, banded, SolverPath::Banded)
    ->Arg(11)->Arg(21)->Arg(25)->Arg(49)->Unit(benchmark::kNanosecond);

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
    ->Arg(11)->Arg(21)->Arg(25)->Arg(49)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(SolveSolventSystem, banded, SolverPath::Banded)
    ->Arg(11)->Arg(21)->Arg(25)->Arg(49)->Unit(benchmark::kNanosecond);

}  // namespace
