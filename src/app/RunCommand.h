#pragma once

#include <string>

#include "app/Host.h"
#include "app/Session.h"
#include "input/InputSheet.h"

namespace velmora {

enum class RunOutcome {
    Finished,  // every filled zone ran, or the run halted for a dry coating; finish dialog shown
    Refused,         // a zone read refused its inputs or reached the increment limit
    FileNotOpened,   // a zone read could not create or open the result file
    Faulted,         // an engine fault or a failed write ended the command
};

// The run command: reads, marches and writes zone 1, zone 2 and every further filled
// zone in turn, then shows the finish dialog and refreshes the file list.
RunOutcome RunCommand(const InputSheet& sheet, Session& session, Host& host);

// The "Input Data File" command: asks the host for one file (starting in
// initialDirectory) and loads it into the sheet. True when the sheet was filled.
bool InputDataCommand(InputSheet& sheet, Session& session, Host& host,
                      const std::string& initialDirectory);

// Text of the finish dialog and of the command line's closing line.
inline constexpr const char* FinishText = "Calculation is successfully finished !";

}  // namespace velmora
