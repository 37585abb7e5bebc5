#pragma once

// Marching one zone of the oven, increment by increment, from the state the last zone left.

#include "engine/MarchListener.h"
#include "engine/RunParameters.h"
#include "engine/RunRecord.h"
#include "engine/SimulationState.h"

namespace velmora {

// Marches zone 1 from a fresh state: run initialisation, the listener's zone start,
// then increments until the zone end or a halt. Leaves the zone's last history row in
// ZoneStartRow. Throws EngineFault on an arithmetic fault.
void MarchFirstZone(const TRunParameters& params, TSimulationState& state, MarchListener& listener);

// Marches `zone` (2 ... 14) with the parameters read last, continuing the state and the
// row numbering of the zone before. Leaves its last history row in ZoneEndRow. Throws
// EngineFault.
void MarchLaterZone(const TRunParameters& params, TSimulationState& state, int zone, MarchListener& listener);

// Marches a web whose coating has dried through `zone` from z = fromZ (cm) to the zone's end
// for heat alone (HeatOnlyIncrement), taking an increment wherever the march would. Sums what
// the increments applied; changes only the state's temperatures and step storage. Throws
// ZeroPivotFault for a singular system.
AfterHaltZone MarchZoneHeatOnly(const TRunParameters& params, TSimulationState& state, int zone, double fromZ);

}  // namespace velmora
