#pragma once

// The run command: a case marched zone by zone into its result file and record, and the
// data-file commands of the window.

#include <optional>
#include <string>
#include <vector>

#include "app/Host.h"
#include "app/Session.h"
#include "datafile/DataFile.h"
#include "engine/RunRecord.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"

namespace velmora {

enum class RunOutcome {
    Finished,       // every filled zone ran, or the run halted for a dry coating; finish dialog shown
    Refused,        // a zone read refused its inputs or reached the increment limit
    FileNotOpened,  // the result file could not be created or opened
    Faulted,        // an engine fault or a failed write ended the command
};

// What a run leaves behind: how it ended, every message it showed (in order) and the
// record of the zones it marched (up to the fault, for a run that faulted).
struct RunResult
{
    RunOutcome Outcome = RunOutcome::Finished;
    std::vector<std::string> Messages;
    MessageDetails Details;  // beneath the message that refused or ended the run; empty otherwise
    RunRecord Record;
};

// The run command: reads, marches and writes zone 1, zone 2 and every further filled
// zone in turn, then shows the finish dialog and refreshes the file list.
RunResult RunCommand(const TypedCase& inputs, Session& session, Host& host);

// The same reads and march with no result file and no user: the record holds the same
// numbers to the bit, and the messages are kept in the result instead of shown.
RunResult RunCase(const TypedCase& inputs, Session& session);

// RunCase in parts: marches zones `from` ... `through` of the case into `result`. For
// from = 1 the session and result start as RunCase's do (a new session, an empty result);
// for a later zone they hold what the run had after zone from - 1: possibly a copy of
// another run's, whose inputs read by zones 1 ... from - 1 are the same as this case's.
// True when the run has ended (result.Outcome says how); false when it stopped after
// zone `through` with zones to go. From 1 through LastZone it is RunCase.
bool RunCaseZones(const TypedCase& inputs, Session& session, RunResult& result, int from, int through);

// Loads the data file at path into the sheet and shows the loader's message, if any.
DataFileLoad LoadDataFileCommand(const std::string& path, InputSheet& sheet, Session& session, Host& host);

// The "Input Data File" command: asks the host for one file (starting in
// initialDirectory) and loads it into the sheet. The loaded file's path when the sheet
// was filled.
std::optional<std::string> InputDataCommand(InputSheet& sheet, Session& session, Host& host,
                                            const std::string& initialDirectory);

// The "Save Data File" command: asks the host where to save (starting at initialPath, a
// directory or a file to suggest) and writes the sheet there as a data file. The saved file's path;
// nothing when the user cancelled or the file was not written (the host has shown why).
std::optional<std::string> SaveDataFileCommand(const InputSheet& sheet, Host& host, const std::string& initialPath);

// Text of the finish dialog and of the command line's closing line.
inline constexpr const char* FinishText = "Calculation is successfully finished !";

}  // namespace velmora
