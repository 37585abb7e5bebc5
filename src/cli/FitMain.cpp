// velmora fit: the constants of a coating estimated from measurements. The fit needs a
// least-squares solver that the velmora program does without (its libraries would cost every
// command's start): the command hands its arguments to the velmora-fit program beside it,
// which draws its --chart with Qt on the offscreen platform, as velmora chart does.

#include "cli/Commands.h"
#include "cli/ProgramBeside.h"

namespace velmora::cli {

int FitMain(std::vector<std::string_view> argv)
{
    UseOffscreenQt();
    return RunProgramBeside("fit", argv);
}

}  // namespace velmora::cli
