#pragma once

// The result file's tables of a zone: its section head and its rows.

#include <array>
#include <cstddef>
#include <string>

#include "engine/RunRecord.h"

namespace velmora {

// Appends the four-line head of a zone's results section to the file at path. False
// when the file cannot be opened for appending (nothing written).
// Throws ResultWriteError when a write fails after opening.
[[nodiscard]] bool WriteResultsHead(const std::string& path);

// Appends the row blocks of record rows firstRow ... end, the halt note when the run
// halted, and one empty line, numbers with the given decimal separator. False when the
// file cannot be opened for appending (nothing written).
// Throws ResultWriteError when a write fails after opening.
[[nodiscard]] bool WriteResultRows(const std::string& path, const RunRecord& record, std::size_t firstRow,
                                   char decimalSeparator);

// Nodes shown in columns T1 ... T11 and W1 ... W11 for N layers.
std::array<int, 11> TemperatureColumnNodes(int layerCount);
std::array<int, 11> WeightRatioColumnNodes(int layerCount);

}  // namespace velmora
