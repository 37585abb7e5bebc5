#pragma once

// One case as a user gives it to any front end: the defaults or a data file, then fields set
// by key, with the decimal separator its numbers are written in. The velmora command, the
// chart program and the Python module all load a case through this, so that a bad key, an
// unknown solvent or a refused data file reads the same wherever it was given.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Host.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "datafile/DataFile.h"
#include "input/InputSheet.h"
#include "input/MessageDetails.h"
#include "report/OutputFile.h"

namespace velmora {

// The exit statuses of the velmora programs.
enum ExitStatus {
    Finished = 0,
    Refused = 1,     // an input or a data file refused by a check
    UsageError = 2,  // a command line that cannot be carried out as given
    Failed = 3       // an engine fault, a file that could not be read or written
};

int ExitStatusOf(RunOutcome outcome);
int ExitStatusOf(DataFileLoad load);

// An input of a case that cannot be taken as given; what() says which and why, in the same
// words for every front end.
class CaseError : public std::invalid_argument
{
public:
    enum class Kind {
        UnknownField,     // no field has this key
        Malformed,        // not KEY=VALUE
        UnknownMaterial,  // the solvent named is not in the library
        SecondDataFile,   // a case has one data file
    };

    CaseError(Kind kind, const std::string& what)
        : std::invalid_argument(what),
          kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// The fields a key sets: "EditN", a readable key, or a group key for both faces of a zone
// (zone3_gas_temperature). Throws CaseError for a key no field has, suggesting the nearest.
std::vector<int> FieldsNamed(std::string_view key);

// Throws CaseError when the field is the solvent and the text names no material there is.
void CheckMaterial(int field, std::string_view text);

// One field (or both faces of a zone) set to a text.
struct FieldOverride
{
    std::vector<int> Fields;
    std::string Value;
    std::string Given;  // as the user gave it, for the messages ("--set speed=0,8")
};

// KEY=VALUE: the fields the key names and the value, as the user wrote it after prefix (the
// option that gave it, "--set "). Throws CaseError for a text without "=" or an unknown key.
FieldOverride ParseOverride(std::string_view keyValue, std::string_view prefix);

class Case
{
public:
    std::optional<std::string> DataFile;
    std::vector<FieldOverride> Overrides;
    char DecimalSeparator = '.';

    // Throws CaseError when the case has its data file already.
    void SetDataFile(std::string path);

    // Sets the fields key names to value after the data file is read; given is how the
    // user wrote it, for the messages. Throws CaseError for an unknown key or material.
    void Set(std::string_view key, std::string value, std::string given);

    // KEY=VALUE as ParseOverride reads it. Throws CaseError.
    void Set(std::string_view keyValue, std::string_view prefix);

    // Fills the sheet as the window's "Input Data File" command would, then applies the
    // overrides; the session takes the case's decimal separator. The data file's result
    // (its message and details when it was refused or could not be read).
    DataFileResult Load(InputSheet& sheet, Session& session) const;

    // As above, showing a refusal on the host (with its details); the exit status then.
    std::optional<int> Load(InputSheet& sheet, Session& session, Host& host) const;

    // The files loading the case reads, which no output may replace: the data file, and the
    // solvent library that the solvent keys and the run read.
    std::vector<NamedPath> InputFiles() const;

    // The lines beneath a message about this case: the field, where its text came from (the
    // override that set it, the data file's line, or the default), what the details say, and
    // separatorHint for a number written with the other separator.
    std::vector<std::string> DetailLines(const MessageDetails& details, const std::string& separatorHint) const;

private:
    void ApplyOverrides(InputSheet& sheet) const;
};

}  // namespace velmora
