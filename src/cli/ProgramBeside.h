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

// For a program beside velmora that draws with Qt: the offscreen platform unless another one
// is asked for, and a private runtime directory where the session has none (Qt warns on
// every start without XDG_RUNTIME_DIR; the drawing needs nothing that lives there).
void UseOffscreenQt();

}  // namespace velmora::cli
