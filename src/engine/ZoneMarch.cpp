#include "engine/ZoneMarch.h"

#include <cmath>
#include <string>

#include "engine/ArithmeticChecks.h"
#include "engine/DryingSteps.h"

namespace velmora {

namespace {

[[noreturn]] void ThrowInitialisationFault(const TRunParameters& params, const TSimulationState& state, int flags)
{
    std::string detail;
    if (!std::isfinite(state.SurfaceVaporPressure)) {
        detail = "the vapour pressure of the solvent at the initial temperature of "
                 + MessageNumber(params.InitialTemperature) + " degC could not be computed";
    } else if (state.SurfaceGasMolarRatio == 1.0) {
        detail = "the molar ratio of solvent in the gas over the initial coating is 1 (the coating enters at the "
                 "boiling point of the solvent), so the initial evaporation flux divides by zero";
    } else {
        detail = "the starting coefficients could not be computed";
    }
    throw EngineFault("Arithmetic fault in the drying calculation (zone 1, run initialisation): " + detail + " ("
                      + DescribeArithmeticFlags(flags)
                      + "). Check the initial temperature, thicknesses and solvent weight ratio.");
}

void CheckLayerCount(const TRunParameters& params)
{
    if (params.LayerCount < 2 || params.LayerCount > MaxLayers || params.NodeCount != 2 * params.LayerCount + 1) {
        throw EngineFault("The drying calculation cannot run with " + std::to_string(params.LayerCount)
                          + " layers: the engine holds 2 to " + std::to_string(MaxLayers)
                          + " layers through each of coating and base film.");
    }
}

// Each zone's march starts at its entry: z counts from 0 in every zone.
void StartZone(TSimulationState& state, int zone, MarchListener& listener)
{
    listener.ZoneStarted(zone);
    state.ZPosition = 0;
}

void MarchUntilZoneEnd(const TRunParameters& params, TSimulationState& state, int zone, MarchListener& listener)
{
    while (MarchIncrement(params, state, zone, listener) == IncrementOutcome::Accepted) {
    }
}

}  // namespace

void MarchFirstZone(const TRunParameters& params, TSimulationState& state, MarchListener& listener)
{
    CheckLayerCount(params);

    state.RunHalted = false;
    state.EvaporatedThickness = 0;
    ClearArithmeticFlags();
    InitialiseProfiles(params, state);
    InitialiseCoefficients(params, state);
    if (const int flags = RaisedArithmeticFlags()) {
        ThrowInitialisationFault(params, state, flags);
    }

    StartZone(state, 1, listener);
    state.StepIndex = 0;
    MarchUntilZoneEnd(params, state, 1, listener);
    state.ZoneStartRow = state.StepIndex;
}

void MarchLaterZone(const TRunParameters& params, TSimulationState& state, int zone, MarchListener& listener)
{
    CheckLayerCount(params);

    StartZone(state, zone, listener);
    MarchUntilZoneEnd(params, state, zone, listener);
    state.ZoneEndRow = state.StepIndex;
}

}  // namespace velmora
