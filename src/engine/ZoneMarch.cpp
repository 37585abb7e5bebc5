#include "engine/ZoneMarch.h"

#include <cmath>
#include <string>

#include "engine/ArithmeticChecks.h"
#include "engine/DryingSteps.h"
#include "report/ResultTables.h"

namespace velmora {

namespace {

[[noreturn]] void ThrowInitialisationFault(const Session& session, int flags)
{
    const TRunParameters& params = session.RunParameters;
    const TSimulationState& state = *session.State;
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
    throw EngineFault("Arithmetic fault in the drying calculation (zone " + std::to_string(session.Control.CurrentZone)
                      + ", run initialisation): " + detail + " (" + DescribeArithmeticFlags(flags)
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

}  // namespace

void MarchFirstZone(Session& session, Host& host)
{
    const TRunParameters& params = session.RunParameters;
    TSimulationState& state = *session.State;
    CheckLayerCount(params);

    ClearArithmeticFlags();
    InitialiseProfiles(params, state);
    InitialiseCoefficients(params, state);
    if (const int flags = RaisedArithmeticFlags()) {
        ThrowInitialisationFault(session, flags);
    }

    WriteResultsHead(session, host);
    state.StepIndex = 0;
    for (;;) {
        if (MarchIncrement(session, host) != IncrementOutcome::Accepted) {
            state.ZoneStartRow = state.StepIndex;
            return;
        }
    }
}

void MarchLaterZone(Session& session, Host& host)
{
    TSimulationState& state = *session.State;
    CheckLayerCount(session.RunParameters);

    WriteResultsHead(session, host);
    for (;;) {
        if (MarchIncrement(session, host) != IncrementOutcome::Accepted) {
            state.ZoneEndRow = state.StepIndex;
            return;
        }
    }
}

}  // namespace velmora
