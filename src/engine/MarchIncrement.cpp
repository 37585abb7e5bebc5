#include <algorithm>
#include <cmath>
#include <string>

#include "engine/ArithmeticChecks.h"
#include "engine/DoublePair.h"
#include "engine/DryingSteps.h"
#include "engine/LinearSolver.h"
#include "engine/PhysicalBounds.h"

namespace velmora {

namespace {

// Turns a fault found inside a step into the message the engineer sees: where in
// the oven (zone, z), where in the web (node), what happened and what to try.
[[noreturn]] void ThrowInZone(const TSimulationState& state, int zone, const StepFault& fault)
{
    std::string where =
        "zone " + std::to_string(zone) + ", in the increment from z = " + MessageFixed(state.ZPosition, 2) + " cm";
    if (fault.Node() >= 0) {
        where += ", at node " + std::to_string(fault.Node()) + " (node 0 is the coating surface)";
    }
    throw EngineFault("Arithmetic fault in the drying calculation in " + where + ": " + fault.Detail() + " "
                      + fault.Advice());
}

// What the heat step and the surface iteration read and then overwrite: the flux and the
// surface ratio they start from, and the bracket points the iteration carries from one
// increment to the next. Everything else they read stays as it is until the increment is
// accepted.
struct IncrementStart
{
    double EvaporationFlux;
    double SurfaceWeightRatio;
    double PositiveBracketResidual;
    double NegativeBracketResidual;
    double PositiveBracketWeightRatio;
    double NegativeBracketWeightRatio;
};

IncrementStart SavedStart(const TSimulationState& state)
{
    return {state.EvaporationFlux,         state.SurfaceWeightRatio,         state.PositiveBracketResidual,
            state.NegativeBracketResidual, state.PositiveBracketWeightRatio, state.NegativeBracketWeightRatio};
}

// The heat step, its record and the surface iteration with one test of the flags at the
// end. Keeps the state's start in `start` first; returns false, having told the listener
// nothing, when the increment must be made again from there under the tests of each step.
bool UntestedHeatAndSolventSteps(const TRunParameters& params, TSimulationState& state, int zone,
                                 MarchListener& listener, IncrementStart& start)
{
    start = SavedStart(state);
    try {
        HeatTransferStep(params, state);
    } catch (const ZeroPivotFault&) {
        return false;
    }
    RecordHeatStep(params, state);
    AccountIncrementHeat(params, state);
    return SurfaceEvaporationIterationUntested(params, state, zone, listener) >= 0 && RaisedArithmeticFlags() == 0;
}

void RestoreStart(TSimulationState& state, const IncrementStart& start)
{
    state.EvaporationFlux = start.EvaporationFlux;
    state.SurfaceWeightRatio = start.SurfaceWeightRatio;
    state.PositiveBracketResidual = start.PositiveBracketResidual;
    state.NegativeBracketResidual = start.NegativeBracketResidual;
    state.PositiveBracketWeightRatio = start.PositiveBracketWeightRatio;
    state.NegativeBracketWeightRatio = start.NegativeBracketWeightRatio;
}

// The same steps with the flags tested after each: the first fault is thrown as a
// StepFault that names it.
void TestedHeatAndSolventSteps(const TRunParameters& params, TSimulationState& state, int zone, MarchListener& listener)
{
    try {
        HeatTransferStep(params, state);
    } catch (const ZeroPivotFault& fault) {
        throw StepFault("the temperature system across coating and base film is singular (zero pivot there).",
                        "Check the conductivities, thicknesses and heat-transfer coefficients.", fault.Column());
    }
    if (const int flags = RaisedArithmeticFlags()) {
        int node = -1;
        for (int i = 0; i < params.NodeCount && node < 0; ++i) {
            if (!std::isfinite(state.SystemSolution[i])) {
                node = i;
            }
        }
        throw StepFault("the heat transfer step failed (" + DescribeArithmeticFlags(flags) + ")"
                            + (node >= 0 ? " and gave no finite temperature there." : "."),
                        "Check the gas temperatures and heat-transfer coefficients of this zone, and try a "
                        "smaller increment of z.",
                        node);
    }
    RecordHeatStep(params, state);
    AccountIncrementHeat(params, state);
    SurfaceEvaporationIteration(params, state, zone, listener);
}

}  // namespace

// A history row holds the state an increment started from.
void RecordHeatStep(const TRunParameters& params, TSimulationState& state)
{
    const int r = state.StepIndex;
    state.TimeHistory[r] = state.ElapsedTime;
    state.ZHistory[r] = state.ZPosition;
    // The new temperatures leave the shared solution vector now, before the solvent
    // iteration reuses it.
    std::copy_n(state.SystemSolution.begin(), params.NodeCount, state.NewTemperatureProfile.begin());
    std::copy_n(state.TemperatureProfile.begin(), params.NodeCount, state.TemperatureHistory[r]);
    state.MeanTemperatureHistory[r] = state.MeanTemperature;
}

void RecordSolventStep(const TRunParameters& params, TSimulationState& state)
{
    const int r = state.StepIndex;
    state.NewWeightRatioProfile[0] = state.SurfaceWeightRatio;
    state.ThicknessHistory[r] = state.CurrentCoatingThickness;
    std::copy_n(state.WeightRatioProfile.begin(), params.LayerCount + 1, state.WeightRatioHistory[r]);
    state.MeanWeightRatioHistory[r] = state.MeanWeightRatio;
}

void AcceptIncrement(const TRunParameters& params, TSimulationState& state)
{
    const int n = params.LayerCount;
    auto& t = state.TemperatureProfile;
    const auto& wNew = state.NewWeightRatioProfile;

    for (int i = 0; i < params.NodeCount; ++i) {
        t[i] = state.NewTemperatureProfile[i];
    }
    state.ElapsedTime = state.ElapsedTime + params.ZIncrement / state.LineSpeedCmPerSec;
    state.CurrentCoatingThickness = state.NewCoatingThickness;

    // Trapezoid means over equally spaced nodes, weighted by the heat capacity per
    // unit area of each layer: the coating's in the first lane, the film's in the second.
    DoublePair sums = {0.0, 0.0};
    DoublePair left = {t[0], t[n]};
    for (int i = 1; i <= n; ++i) {
        const DoublePair right = {t[i], t[n + i]};
        sums = sums + (left + right) / 2;
        left = right;
    }
    state.CoatingMeanTemperature = sums[0] / n;
    state.FilmMeanTemperature = sums[1] / n;
    const double coatingCapacity = params.CoatingDensity * params.CoatingSpecificHeat * state.CurrentCoatingThickness;
    const double filmCapacity = params.FilmDensity * params.FilmSpecificHeat * params.BaseFilmThickness;
    state.MeanTemperature = (coatingCapacity * state.CoatingMeanTemperature + filmCapacity * state.FilmMeanTemperature)
                            / (coatingCapacity + filmCapacity);

    for (int i = 0; i <= n; ++i) {
        state.WeightRatioProfile[i] = wNew[i];
    }
    state.SurfaceWeightRatio = wNew[0];
    // The mean weight ratio's terms two intervals at a time, added in their order.
    const double perLayer = 1.0 / n;
    double ratioSum = 0.0;
    int i = 1;
    for (; i + 1 <= n; i += 2) {
        const DoublePair terms = perLayer * (LoadPair(&wNew[i - 1]) + LoadPair(&wNew[i])) / 2;
        ratioSum = ratioSum + terms[0];
        ratioSum = ratioSum + terms[1];
    }
    if (i == n) {
        ratioSum = ratioSum + perLayer * (wNew[n - 1] + wNew[n]) / 2;
    }
    state.MeanWeightRatio = ratioSum;

    // The thickness is the coating as applied less all the solvent evaporated so
    // far; it replaces the solid-balance value, which agrees up to rounding.
    state.EvaporatedThickness = state.EvaporatedThickness + state.StepEvaporatedThickness;
    state.CurrentCoatingThickness =
        (params.InitialSolventThickness - state.EvaporatedThickness) + params.SolidThickness;
    state.CoatingLayerThickness = state.CurrentCoatingThickness / n;
    state.CoatingFourierNumber = state.CoatingDiffusivityOverSpeed * params.ZIncrement
                                 / (state.CoatingLayerThickness * state.CoatingLayerThickness);
}

IncrementOutcome MarchIncrement(const TRunParameters& params, TSimulationState& state, int zone,
                                MarchListener& listener)
{

    if (state.StepIndex < 0 || state.StepIndex >= HistoryRows) {
        throw EngineFault("The drying calculation needs more than " + std::to_string(HistoryRows)
                          + " result rows (zone " + std::to_string(zone) + ", z = " + MessageFixed(state.ZPosition, 2)
                          + " cm): the whole run holds rows 0 to " + std::to_string(HistoryRows - 1)
                          + ". Use a larger increment of z or shorter zones.");
    }

    try {
        // The flags are clear here in a march: a zone's march clears them when it starts, and
        // an accepted increment leaves them clear (its acceptance is tested, and its bounds
        // test raises a flag only for a value that ends the run). A flag left up by a caller
        // only sends the increment through the tested steps, which clear them first and give
        // the same bits.
        IncrementStart start;
        if (!UntestedHeatAndSolventSteps(params, state, zone, listener, start)) {
            // Something raised a flag (or found a zero pivot): the increment is made
            // again from its start with a test after each step and pass, which finds the
            // first fault and names it.
            RestoreStart(state, start);
            ClearArithmeticFlags();
            TestedHeatAndSolventSteps(params, state, zone, listener);
        }
        RecordSolventStep(params, state);
        // Whatever the listener does to the floating-point flags is cleared before the
        // accept step's test, so they need no keeping across the call.
        if (!listener.RowRecorded(zone, state.StepIndex, state.ZPosition)) {
            throw MarchCancelled();
        }

        if (state.MeanWeightRatioHistory[state.StepIndex] < HaltWeightRatio) {
            state.RunHalted = true;
            return IncrementOutcome::Halted;
        }

        ClearRaisedArithmeticFlags();
        state.StepIndex = state.StepIndex + 1;
        state.ZPosition = state.ZPosition + params.ZIncrement;
        if (state.ZPosition <= params.ZoneEnd) {
            AcceptIncrement(params, state);
            if (const int flags = RaisedArithmeticFlags()) {
                state.StepIndex = state.StepIndex - 1;
                state.ZPosition = state.ZPosition - params.ZIncrement;
                throw StepFault("accepting the increment failed (" + DescribeArithmeticFlags(flags)
                                    + "); the coating thickness is now " + MessageNumber(state.CurrentCoatingThickness)
                                    + " cm.",
                                SmallerIncrementAdvice(params.ZIncrement));
            }
            if (const auto violation = FindBoundViolation(params, state)) {
                throw EngineFault(
                    DescribeBoundViolation(*violation, params, zone, state.ZPosition - params.ZIncrement));
            }
            return IncrementOutcome::Accepted;
        }
        state.StepIndex = state.StepIndex - 1;
        state.ZPosition = state.ZPosition - params.ZIncrement;
        return IncrementOutcome::ZoneEnd;
    } catch (const StepFault& fault) {
        ThrowInZone(state, zone, fault);
    }
}

}  // namespace velmora
