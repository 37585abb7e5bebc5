#pragma once

// The zones of the oven and the counters the zone reads leave for the run command.

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

inline constexpr int FirstTableZone = 3;
inline constexpr int LastZone = 14;
inline constexpr int ZoneTableRows = LastZone - FirstTableZone + 1;  // zones 3 ... 14
inline constexpr int ZoneTextsPerRow = 6;                            // the fields of one zone
inline constexpr std::size_t MaxZoneTextLength = 255;

// The verdicts and counters that the zone reads leave for the run command.
struct TRunControl
{
    bool InputsValid = false;          // false when the last zone read failed
    bool StepLimitExceeded = false;    // the increments of the zones read so far reached the limit
    std::int32_t TotalIncrements = 0;  // increments of z summed over the zones read so far
    std::int32_t CurrentZone = 0;      // zone being read and run, 1 ... 14
    std::int32_t ZoneCount = 0;        // 2 + filled zones from zone 3 on
};

// The total number of increments over a run must stay below this.
inline constexpr std::int32_t IncrementLimit = 4003;

}  // namespace velmora
