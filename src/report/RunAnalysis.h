#pragma once

// What the charts and the summary read from a run's record beyond its rows: where each zone
// starts and ends along the oven, how far the run reached, and where a still-wet coating first
// reaches the solvent's boiling point.

#include <optional>
#include <vector>

#include "engine/RunRecord.h"

namespace velmora {

// Each zone marched with where it starts and ends, cm from the oven entry; the zone a fault
// stopped ends where its march stood, past its last recorded row.
struct ZoneSpan
{
    ZoneConditions Conditions;
    double EntryCm = 0;
    double ExitCm = 0;
};
std::vector<ZoneSpan> ZoneSpans(const RunRecord& record);

// The last distance the run reached: its last row's, or the fault's beyond it.
double ReachedCm(const RunRecord& record);

// Where a coating that is still wet (mean above WetWeightRatio) first has a node at or above
// the solvent's boiling point, cm from the oven entry; absent when it never does.
std::optional<double> WetBoilingCrossingCm(const RunRecord& record);

}  // namespace velmora
