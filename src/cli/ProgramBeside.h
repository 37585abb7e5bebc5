#pragma once

// Commands whose work needs libraries the velmora program does without (Qt for charts, a
// least-squares solver for fits) run a program built beside velmora in its place.

#include <string_view>
#include <vector>

namespace velmora::cli {

// Replaces this process with the program velmora-<command> beside the running velmora,
// handing it argv. Returns only when it cannot (not built, not startable): the exit status
// then, with why on stderr and how to build it (`make <command>`).
int RunProgramBeside(std::string_view command, const std::vector<std::string_view>& argv);

// The studies (sweep, max-speed, check-accuracy, optimize, uncertainty) run their cases on
// every core with a thread library that velmora itself does without, so that every other
// command starts with the fewest libraries to load and bind: velmora hands the command and
// its arguments to the velmora-studies program beside it, built with it.
int RunStudyBeside(std::string_view command, const std::vector<std::string_view>& argv);

}  // namespace velmora::cli
