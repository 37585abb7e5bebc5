#pragma once

#include "app/Session.h"

namespace velmora {

// "℃" in the result file's Shift-JIS text: the two bytes 0x81 0x8E.
inline constexpr const char* DegreeCelsius = "\x81\x8E";

// Creates the result file (session.RunParameters.ResultFileName) anew and writes the
// 55 lines of the input echo. False when the file cannot be created (nothing written).
// Throws ResultWriteError when a write fails after the file was opened.
[[nodiscard]] bool WriteEchoHead(const Session& session);

// Appends the 12-line echo block of zone 2 ... 14. False when the file cannot be
// opened (nothing written). Throws ResultWriteError like WriteEchoHead.
[[nodiscard]] bool AppendZoneEcho(const Session& session, int zone);

}  // namespace velmora
