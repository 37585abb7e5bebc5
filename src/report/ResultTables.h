#pragma once

#include <array>
#include <cstdint>

#include "app/Host.h"
#include "app/Session.h"

namespace velmora {

// Appends the four-line head of a zone's results section, then sets ZPosition to 0.
// When the file cannot be opened: "File can not open!", nothing written, ZPosition
// left as it was, and the march goes on.
void WriteResultsHead(Session& session, Host& host);

// Appends the row blocks of history rows firstRow ... lastRow, the halt note when
// RunHalted is set, and one empty line. When the file cannot be opened: "Can not
// write result to file", nothing written, and the run goes on.
// Throws ResultWriteError when a write fails after opening.
void WriteResultRows(const Session& session, std::int32_t firstRow, std::int32_t lastRow, Host& host);

// Nodes shown in columns T1 ... T11 and W1 ... W11 for N layers.
std::array<int, 11> TemperatureColumnNodes(int layerCount);
std::array<int, 11> WeightRatioColumnNodes(int layerCount);

}  // namespace velmora
