#pragma once

// The march's state: the nodes of the web, the history rows and the sizes they are held in.

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora {

inline constexpr int MaxNodes = 51;       // entries of every per-node array
inline constexpr int MaxLayers = 24;      // 2N + 1 nodes plus the solver's right-hand-side column fit in 51
inline constexpr int HistoryRows = 4006;  // recorded march steps over a whole run
// The run halts once the mean solvent weight ratio of the coating is below this.
inline constexpr double HaltWeightRatio = 0.001;

using NodeVector = std::array<double, MaxNodes>;
using SystemMatrixType = std::array<NodeVector, MaxNodes>;  // [row][column]

// Largest system the solver takes: the right-hand side rides in column n of the
// 51-column working rows.
inline constexpr int MaxUnknowns = MaxNodes - 1;

// Every system the engine builds lies within this many diagonals of the main one.
inline constexpr int SystemBandWidth = 2;

// What the elimination of a banded system (SolveBandedSystem) did that depends on its
// matrix alone, step by step, so that another right-hand side of the same matrix can
// take just its own operations (SolveRecordedSystem). Size is 0 while nothing is
// recorded.
struct RecordedElimination
{
    struct Step
    {
        int Exchange;                                   // window row that became the pivot row (0: none)
        double Pivot;                                   // the pivot
        std::array<double, SystemBandWidth + 1> Below;  // [q]: multiplier of the row q positions below
    };
    int Size = 0;
    int Lower = 0;
    bool AboveHasZero = false;  // some Above[k][i] with i < k is zero
    // One diagonal below (Lower 1): no step exchanged rows, and every step but the last has a
    // non-zero multiplier for the row below, so a replay needs neither test.
    bool Plain = false;
    std::array<Step, MaxUnknowns> Steps{};
    std::array<NodeVector, MaxUnknowns> Above{};  // [k][i]: multiplier of position i < k at step k (zeros too)
};

// What the march carries from one increment to the next: grid, coefficients, profiles,
// means, counters and the linear system's working storage (about 45 kB). A copy taken at a
// zone boundary lets another run go on from there (the history rows the later zones write
// are never read before they are written).
struct TMarchState
{
    // Grid and step coefficients.
    double CurrentCoatingThickness = 0;      // cm, shrinks as solvent evaporates
    double EvaporatedThickness = 0;          // cm, solvent lost since the run start (equivalent thickness)
    double LineSpeedCmPerSec = 0;            // cm/s
    double CoatingLayerThickness = 0;        // cm, CurrentCoatingThickness / N
    double FilmLayerThickness = 0;           // cm, BaseFilmThickness / N
    double CoatingDiffusivityOverSpeed = 0;  // cm, thermal diffusivity / line speed
    double FilmDiffusivityOverSpeed = 0;     // cm
    double CoatingFourierNumber = 0;         // -, per increment of z
    double FilmFourierNumber = 0;            // -

    // Surface and evaporation.
    double SurfaceWeightRatio = 0;       // -, the unknown of the evaporation iteration
    double SurfaceVaporPressure = 0;     // atm
    double SurfaceGasMolarRatio = 0;     // -, gas in equilibrium with the surface
    double EvaporationFlux = 0;          // mol/(cm2.s), gas-side estimate
    double NewCoatingThickness = 0;      // cm, from the balance of the solid
    double NewSolventThickness = 0;      // cm, solvent in the new profile
    double StepEvaporatedThickness = 0;  // cm, solvent lost during the increment
    double BalanceFlux = 0;              // mol/(cm2.s), flux implied by StepEvaporatedThickness
    double SurfaceExponent = 0;          // -, 1 - w of the last surface ratio computed ...
    double SurfaceExponential = 1;       // -, ... and exp of it

    // Means (columns TAV and WAV of the result tables).
    double CoatingMeanTemperature = 0;  // degC
    double FilmMeanTemperature = 0;     // degC
    double MeanTemperature = 0;         // degC, heat-capacity weighted
    double MeanWeightRatio = 0;         // -, mean solvent ratio of the coating; the halt test
    double ElapsedTime = 0;             // s
    double ZPosition = 0;               // cm, distance travelled in the current zone

    // March counters.
    std::int32_t StepIndex = 0;     // history row of the current increment
    std::int32_t ZoneStartRow = 0;  // first row of the current zone's table
    std::int32_t ZoneEndRow = 0;    // last row of the later zone just marched
    bool RunHalted = false;         // the coating became dry enough to stop
    std::int32_t SystemSize = 0;    // unknowns of the last linear system

    // Evaporation iteration. The four bracket fields are never reset.
    double FluxResidual = 0;           // mol/(cm2.s), EvaporationFlux - BalanceFlux
    double LastPositiveResidual = 0;   // -1.0 while no positive residual seen in this increment
    double LastNegativeResidual = 0;   // +1.0 while no residual <= 0 seen in this increment
    std::int32_t SecantStepCount = 0;  // false-position steps in this increment
    double PositiveBracketResidual = 0;
    double NegativeBracketResidual = 0;
    double PositiveBracketWeightRatio = 0;
    double NegativeBracketWeightRatio = 0;

    // Profiles (index = node).
    NodeVector TemperatureProfile{};     // degC, start of the increment, nodes 0 ... 2N
    NodeVector NewTemperatureProfile{};  // degC, after the heat step
    NodeVector WeightRatioProfile{};     // -, start of the increment, nodes 0 ... N
    NodeVector NewWeightRatioProfile{};  // -, after the increment; entry 0 is the surface
    NodeVector DiffusionCoefficients{};  // cm2/s, nodes 1 ... N

    // The linear system shared by the heat and the solvent steps.
    SystemMatrixType SystemMatrix{};
    NodeVector SystemRhs{};
    NodeVector SystemSolution{};
    // What every pass of an increment's surface iteration computes alike, kept by its first
    // pass (SolventTransferPass) from the old profile, the diffusion coefficients and the
    // run's constants, which the passes leave as they are.
    double SurfaceRowHalfFourier = 0;   // -, q1 / 2 of the surface row (node 1)
    double SurfaceRowOldTerms = 0;      // -, the surface row's right-hand side but for q1/2 ws
    double SolidAsApplied = 0;          // cm, (1 - SolventWeightRatio) * InitialCoatingThickness
    double SolventHeldBefore = 0;       // cm, InitialSolventThickness - EvaporatedThickness
    double BalanceFluxDenominator = 0;  // cm.g/mol, dz * SolventMolarWeight

    // The solvent system's elimination, kept through the passes of an increment (Size 0
    // until its first pass has built and solved the system).
    RecordedElimination SolventElimination{};
};

// One node profile per history row, the rows `Width()` entries apart. A run sets the width to
// the nodes it has (2N + 1 temperatures, N + 1 weight ratios): its rows then lie close
// together, and a long run touches a third of the pages that rows of MaxNodes entries would
// (each page a run touches first costs a page fault). Until set, rows are MaxNodes wide.
class ProfileHistory
{
public:
    double* operator[](int row) noexcept { return values_.data() + static_cast<std::size_t>(row) * width_; }
    const double* operator[](int row) const noexcept
    {
        return values_.data() + static_cast<std::size_t>(row) * width_;
    }
    // 1 ... MaxNodes entries a row; rows written before are not kept.
    void SetWidth(int width) noexcept { width_ = static_cast<std::size_t>(width); }
    int Width() const noexcept { return static_cast<int>(width_); }

private:
    std::size_t width_ = MaxNodes;
    std::array<double, static_cast<std::size_t>(HistoryRows) * MaxNodes> values_;
};

// Everything the engine computes. Nodes 0 ... 2N run through the web: node 0 is the
// coating's free surface, node N the coating/film interface, node 2N the film's back
// face; solvent lives on nodes 0 ... N only. About 3.3 MB: allocate once, on the heap.
struct TSimulationState : TMarchState
{
    // The march state starts at its defaults; the history is left as the allocator gives
    // it: an increment writes its row before anything reads it, so clearing 3.3 MB (and
    // touching every page of it) on each new state would be wasted work.
    TSimulationState() {}

    // History, one row per recorded march step (index = StepIndex).
    std::array<double, HistoryRows> TimeHistory;
    std::array<double, HistoryRows> ZHistory;
    std::array<double, HistoryRows> ThicknessHistory;
    std::array<double, HistoryRows> MeanTemperatureHistory;
    std::array<double, HistoryRows> MeanWeightRatioHistory;
    ProfileHistory TemperatureHistory;  // nodes 0 ... 2N
    ProfileHistory WeightRatioHistory;  // nodes 0 ... N
    // What the increment starting at the row applied to the web, per unit area (cal/cm2), in
    // the terms of its own heat step (AccountIncrementHeat): the heat from the gas on both
    // faces, the latent heat it took off the surface, and what its capacity terms stored.
    std::array<double, HistoryRows> HeatInHistory;
    std::array<double, HistoryRows> LatentHeatHistory;
    std::array<double, HistoryRows> SensibleHeatHistory;
};

// Puts the march state back to that of a new TSimulationState, so that one state's
// storage serves run after run with the same results as a fresh one.
inline void ResetMarchState(TSimulationState& state)
{
    static_cast<TMarchState&>(state) = TMarchState{};
}

// Fits the history's rows to a run of N layers. A run going on from another's zone boundary
// has the same layers; the rows it reads are all its own.
inline void FitHistoryRows(TSimulationState& state, int layerCount)
{
    if (layerCount < 0 || 2 * layerCount + 1 > MaxNodes) {
        return;  // no run marches such a web: its zone 1 read refuses it
    }
    state.TemperatureHistory.SetWidth(2 * layerCount + 1);
    state.WeightRatioHistory.SetWidth(layerCount + 1);
}

}  // namespace velmora
