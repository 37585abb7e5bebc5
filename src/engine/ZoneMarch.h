#pragma once

#include "app/Host.h"
#include "app/Session.h"

namespace velmora {

// Marches zone 1 from a freshly initialised state: run initialisation, the section
// head, then increments until the zone end or a halt. Leaves the zone's last history
// row in ZoneStartRow. Throws EngineFault on an arithmetic fault.
void MarchFirstZone(Session& session, Host& host);

// Marches the zone read last (2 ... 14), continuing the state and the row numbering
// of the zone before. Leaves its last history row in ZoneEndRow. Throws EngineFault.
void MarchLaterZone(Session& session, Host& host);

}  // namespace velmora
