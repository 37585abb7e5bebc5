#pragma once

#include "app/Host.h"
#include "app/Session.h"
#include "input/InputSheet.h"

namespace velmora {

// Each zone read converts its texts, computes the derived values, checks them in a
// fixed order, adds the zone's increments to the run total and, when all passes,
// writes the zone's echo. The verdict is left in session.Control (InputsValid,
// StepLimitExceeded); every path that fails shows exactly one message through the
// host and sets the cursor back to normal.

// The same verdict, as one value (the command line's exit status tells them apart).
enum class ReadVerdict {
    Passed,
    Refused,        // a text did not convert or a check refused a value
    StepLimit,      // the increments over the zones read so far reached the limit
    FileNotOpened,  // the result file could not be created or opened
};

// Zone 1 and the general conditions; creates the result file with the echo head.
ReadVerdict ReadZone1Inputs(const InputSheet& sheet, Session& session, Host& host);

// Zone 2 from Edit10 ... Edit13, Edit29, Edit30; appends its echo block.
ReadVerdict ReadZone2Inputs(const InputSheet& sheet, Session& session, Host& host);

// Snapshot of the texts of zones 3 ... 14 into session.ZoneTable, and ZoneCount:
// 2 plus the zones from 3 on whose length text converts to a non-zero value, up to
// the first that does not.
void CopyZoneTable(const InputSheet& sheet, Session& session);

// Zone k (3 ... ZoneCount) from the snapshot; appends its echo block.
ReadVerdict ReadTableZoneInputs(int zone, Session& session, Host& host);

}  // namespace velmora
