#pragma once

// The state a host keeps between commands: what the last run read and marched.

#include <memory>

#include "engine/RunParameters.h"
#include "engine/SimulationState.h"
#include "input/ZoneTable.h"

namespace velmora {

// The state one host process keeps between commands: the run parameters, the
// run-control fields and the engine state. Each run overwrites what it uses.
struct Session
{
    TRunParameters RunParameters;
    TRunControl Control;
    std::unique_ptr<TSimulationState> State = std::make_unique<TSimulationState>();
    // Decimal separator of the user's locale, used to read and to write numbers.
    char DecimalSeparator = '.';
};

}  // namespace velmora
