#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace velmora {

inline constexpr int FirstTableZone = 3;
inline constexpr int LastZone = 14;
inline constexpr int ZoneTableRows = LastZone - FirstTableZone + 1;  // zones 3 ... 14
inline constexpr int ZoneTextsPerRow = 6;
inline constexpr std::size_t MaxZoneTextLength = 255;

// Snapshot of the texts of zones 3 ... 14, taken once per run after zone 2.
// Row 0 is zone 3; texts in the order length, outer temperature 1 and 2,
// molar ratio of solvent in gas, heat-transfer coefficient 1 and 2.
struct TZoneTable
{
    std::array<std::array<std::string, ZoneTextsPerRow>, ZoneTableRows> Texts;

    const std::string& Text(int zone, int i) const { return Texts[zone - FirstTableZone][i]; }
};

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
