// velmora chart: a chart of one case into a PNG or SVG file. The drawing needs Qt, which the
// velmora program does without: the command hands its arguments to the velmora-chart program
// built beside it, on the offscreen platform unless another one is asked for.

#include <string_view>
#include <vector>

#include "cli/ChartRequest.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramBeside.h"

namespace velmora::cli {

int ChartMain(std::vector<std::string_view> argv)
{
    // A command line the chart program would refuse is refused here, with the same words,
    // before anything is started.
    ChartRequest request;
    if (const auto done = ReadChartRequest(argv, request)) {
        return *done;
    }

    UseOffscreenQt();
    return RunProgramBeside("chart", argv);
}

}  // namespace velmora::cli
