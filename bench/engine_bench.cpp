// Timings of the drying engine: one zone-1 march with the default inputs, and the
// linear solver on the temperature systems the engine builds (2N + 1 unknowns).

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
