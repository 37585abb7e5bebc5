#pragma once

// Commands whose work needs libraries the velmora program does without (Qt for charts, a
// least-squares solver for fits) run a program built beside velmora in its place.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::cli {

// Replaces this process with the program velmora-<command> beside the running velmora,
// handing it argv. Returns only when it cannot (not built, not startable): the exit status
// then, with why on stderr and how to build it (`make <command>`).
int RunProgramBeside(std::string_view command, const std::vector<std::string_view>& argv);

// The path of the program velmora-<command> beside the running velmora; none when it is not
// built, said on stderr by the command `who` with how to build it.
std::optional<std::string> ProgramBeside(std::string_view who, std::string_view command);

// Runs the program at path with argv and waits for it, for a command that goes on after it:
// the program's exit status, or Failed with why on stderr (as `who` says it) when it cannot
// be started or ends by a signal.
int RunAndWait(std::string_view who, const std::string& path, const std::vector<std::string>& argv);

// For a program beside velmora that draws with Qt: the offscreen platform unless another one
// is asked for, and a private runtime directory where the session has none (Qt warns on
// every start without XDG_RUNTIME_DIR; the drawing needs nothing that lives there).
void UseOffscreenQt();

// The studies (sweep, max-speed, check-accuracy, optimize, uncertainty) run their cases on
// every core with a thread library that velmora itself does without, so that every other
// command starts with the fewest libraries to load and bind: velmora hands the command and
// its arguments to the velmora-studies program beside it, built with it.
int RunStudyBeside(std::string_view command, const std::vector<std::string_view>& argv);

}  // namespace velmora::cli
