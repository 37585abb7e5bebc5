#pragma once

#include <cmath>
#include <memory>

#include "engine/DryingSteps.h"
#include "engine/RunParameters.h"
#include "support/DefaultInputs.h"

namespace velmora::testing {

// A freshly initialised engine state for the given parameters, as zone 1 starts it.
inline std::unique_ptr<TSimulationState> InitialisedState(const TRunParameters& p)
{
    auto state = std::make_unique<TSimulationState>();
    state->EvaporatedThickness = 0;
    InitialiseProfiles(p, *state);
    InitialiseCoefficients(p, *state);
    return state;
}

inline double RelativeDifference(double a, double b)
{
    return std::fabs(a - b) / std::fmax(std::fabs(a), std::fabs(b));
}

}  // namespace velmora::testing
