#pragma once

// The case of a command line, loaded the one way every command loads it: the defaults or the
// data file, then the --set overrides, numbers read with the separator --decimal-comma
// chose, in a session of its own, with the console as the host that shows what refused it.

#include <optional>

#include "app/Case.h"
#include "app/Session.h"
#include "cli/CommandLine.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"

namespace velmora::cli {

class CommandCase
{
public:
    explicit CommandCase(const Case& inputs);
    CommandCase(const CommandCase&) = delete;
    CommandCase& operator=(const CommandCase&) = delete;

    // Fills the sheet and converts it into Typed. Nothing when the case loaded; otherwise the exit status, the refusal
    // (or the data file that could not be read) shown on stderr with its detail lines.
    std::optional<int> Load();

    // The separator the case's numbers are read and written with.
    char Separator() const { return Inputs.DecimalSeparator; }

    const Case& Inputs;
    MemorySheet Sheet;  // the texts, as a data file holds them
    TypedCase Typed;    // the inputs the commands run
    Session State;
    ConsoleHost Console;
};

}  // namespace velmora::cli
