#include "engine/ZoneMarch.h"

#include <algorithm>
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
    // The increments take the flags as clear (MarchIncrement); what came before the zone may
    // have left one up.
    ClearRaisedArithmeticFlags();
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

AfterHaltZone MarchZoneHeatOnly(const TRunParameters& params, TSimulationState& state, int zone, double fromZ)
{
    AfterHaltZone stretch;
    stretch.Conditions = ConditionsOf(params, zone);
    stretch.FromZCm = fromZ;
    const auto hottest = [&] {
        for (int i = 0; i < params.NodeCount; ++i) {
            stretch.PeakWebTemperatureC = std::max(stretch.PeakWebTemperatureC, state.TemperatureProfile[i]);
        }
    };
    stretch.PeakWebTemperatureC = state.TemperatureProfile[0];
    hottest();
    // z and the time advance as the march advances them, so the stretch ends where a march
    // of the zone would.
    double z = fromZ;
    double time = 0.0;
    while (z + params.ZIncrement <= params.ZoneEnd) {
        const IncrementHeat heat = HeatOnlyIncrement(params, state);
        stretch.HeatInCal = stretch.HeatInCal + heat.HeatIn;
        stretch.LatentHeatCal = stretch.LatentHeatCal + heat.Latent;
        stretch.SensibleHeatCal = stretch.SensibleHeatCal + heat.Sensible;
        time = time + params.ZIncrement / state.LineSpeedCmPerSec;
        z = z + params.ZIncrement;
        hottest();
    }
    stretch.LengthCm = z - fromZ;
    stretch.TimeS = time;
    return stretch;
}

}  // namespace velmora
