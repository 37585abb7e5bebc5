#pragma once

// The steps of one increment of the march: heat and solvent through the web thickness,
// the surface balance and the history row.

#include "engine/MarchListener.h"
#include "engine/RunParameters.h"
#include "engine/SimulationState.h"

namespace velmora {

// The steps of the drying engine. Each reads the run parameters of the zone being
// marched and reads and writes the engine state; the zone march (ZoneMarch.h) runs
// them in order and turns floating-point faults into EngineFaults.

// Relative agreement of the gas-side flux and the balance flux that ends the
// surface iteration.
inline constexpr double FluxTolerance = 1e-5;
inline constexpr int MinimumPasses = 5;
inline constexpr int MaximumPasses = 1000;
// False-position steps after which an increment gives up with a message.
inline constexpr int SecantStepLimit = 10;

// Run initialisation, once per run before zone 1, InitialiseProfiles first.
// Uniform temperature at the initial temperature, time zero.
void InitialiseProfiles(const TRunParameters& params, TSimulationState& state);
// Grid spacings, diffusivities over speed, Fourier numbers, the uniform solvent
// profile and the surface equilibrium and flux that the first heat step needs.
void InitialiseCoefficients(const TRunParameters& params, TSimulationState& state);

// Advances the temperatures of all 2N + 1 nodes by one increment of z; leaves them
// in SystemSolution[0 ... 2N] and SystemSize = 2N + 1.
// Throws ZeroPivotFault (LinearSolver.h) for a singular system.
void HeatTransferStep(const TRunParameters& params, TSimulationState& state);

// What one increment's heat step applied to a unit area of web, cal/cm2: the heat from the
// gas on both faces, the latent heat of the evaporation flux it held, and what its capacity
// terms stored. HeatIn = Latent + Sensible to rounding.
struct IncrementHeat
{
    double HeatIn = 0;
    double Latent = 0;
    double Sensible = 0;
};

// The heat balance of the heat step just solved (the new temperatures in
// NewTemperatureProfile, the old in TemperatureProfile). Reads the step's own coefficients.
IncrementHeat IncrementHeatBalance(const TRunParameters& params, const TSimulationState& state);

// The same balance into the history row StepIndex; changes nothing the march uses.
void AccountIncrementHeat(const TRunParameters& params, TSimulationState& state);

// One increment of a web whose coating has dried: the heat step with no evaporation flux, its
// balance, and the new temperatures made the current ones. The solvent profile, the coating's
// thickness, z and the history stay as they are. Throws ZeroPivotFault for a singular system.
IncrementHeat HeatOnlyIncrement(const TRunParameters& params, TSimulationState& state);

// Per-increment set-up of the surface iteration: diffusion coefficients of nodes
// 1 ... N from the old ratios and the new temperatures, and the counters reset.
void PrepareSolventIteration(const TRunParameters& params, TSimulationState& state);

// One trial of the surface weight ratio SurfaceWeightRatio: diffusion through the
// coating, the solvent balance, the gas-side flux and their difference FluxResidual.
void SolventTransferPass(const TRunParameters& params, TSimulationState& state);

// How the trial value was chosen after a pass.
enum class TrialUpdate {
    Stepped,        // one sign seen so far: moved by 0.001 (or to 1e-10)
    FalsePosition,  // both signs seen: false position through the bracket points
    Kept,           // the residual was exactly zero: the trial value stands
};

// Records the residual of the pass just made into the bracket fields and stores the
// next trial value in SurfaceWeightRatio (SecantStepCount counts false-position steps).
TrialUpdate RecordTrialAndChooseNext(TSimulationState& state);

// True when the residual of the last pass is within the relative tolerance of the
// flux. A flux of exactly zero counts as met only with a residual of exactly zero.
bool FluxResidualWithinTolerance(double fluxResidual, double evaporationFlux);

// Finds the surface weight ratio at which the gas-side flux matches the solvent lost
// from the coating: at least 5 and at most 1000 passes. On the 11th false-position
// step of an increment it tells the listener once (the run command shows "Non
// convergence, but we will proceed") and ends the increment's iteration. Returns the
// number of passes made.
// Tests the floating-point flags after each pass; throws StepFault on a fault.
int SurfaceEvaporationIteration(const TRunParameters& params, TSimulationState& state, int zone,
                                MarchListener& listener);

// The same iteration with no test of the floating-point flags between passes, for the
// march's usual increment, which tests them once at its end. Before it tells the listener
// anything it tests them: when one is up, or a pass found a zero pivot, or the residual is
// no number, it gives up and returns -1, having told the listener nothing; the march then
// makes the increment again from its start under SurfaceEvaporationIteration's tests, so
// that a fault reads as it always has. Otherwise returns the number of passes made, with
// the flags clear or raised only by what the passes computed.
int SurfaceEvaporationIterationUntested(const TRunParameters& params, TSimulationState& state, int zone,
                                        MarchListener& listener);

// Step records into history row StepIndex (the state the increment started from).
void RecordHeatStep(const TRunParameters& params, TSimulationState& state);
void RecordSolventStep(const TRunParameters& params, TSimulationState& state);

// Makes the increment's results the current state.
void AcceptIncrement(const TRunParameters& params, TSimulationState& state);

enum class IncrementOutcome {
    Accepted,  // the web moved on by one increment inside the zone
    Halted,    // the coating's mean solvent ratio fell below the halt threshold
    ZoneEnd,   // the increment would have left the zone; it was not accepted
};

// One increment of the march through `zone`: heat step, its record, the surface
// iteration, its record, the halt test, and the acceptance or the zone end. Throws
// EngineFault on an arithmetic fault (naming zone, z and node) or when the history is
// full, MarchCancelled when the listener asks to stop.
IncrementOutcome MarchIncrement(const TRunParameters& params, TSimulationState& state, int zone,
                                MarchListener& listener);

}  // namespace velmora
