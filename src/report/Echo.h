#pragma once

// The result file's echo of the inputs, at its head and at each zone.

#include <string>

#include "engine/RunParameters.h"

namespace velmora {

// "℃" in the result file's Shift-JIS text: the two bytes 0x81 0x8E.
inline constexpr const char* DegreeCelsius = "\x81\x8E";

// Creates the result file at path anew and writes the 55 lines of the input echo of
// p, numbers with the given decimal separator. False when the file cannot be created
// (nothing written). Throws ResultWriteError when a write fails after the file was opened.
[[nodiscard]] bool WriteEchoHead(const std::string& path, const TRunParameters& p, char decimalSeparator);

// Appends the 12-line echo block of zone 2 ... 14 (its conditions from p). False when
// the file cannot be opened (nothing written). Throws ResultWriteError like WriteEchoHead.
[[nodiscard]] bool AppendZoneEcho(const std::string& path, const TRunParameters& p, int zone, char decimalSeparator);

}  // namespace velmora
