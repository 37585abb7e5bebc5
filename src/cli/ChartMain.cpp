// velmora chart: a chart of one case into a PNG or SVG file. The drawing needs Qt, which the
// velmora program does without: the command hands its arguments to the velmora-chart program
// built beside it, on the offscreen platform unless another one is asked for.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/ChartRequest.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ProgramBeside.h"

namespace velmora::cli {
namespace {

// Qt warns on every start without XDG_RUNTIME_DIR (a shell without a login session, a
// container). The chart program needs none of what lives there; a directory of this
// user's own, mode 0700 as Qt requires, stands in for it and keeps the notice away.
void UsePrivateRuntimeDirectory()
{
    if (std::getenv("XDG_RUNTIME_DIR") != nullptr) {
        return;
    }
    const std::string dir = "/tmp/velmora-runtime-" + std::to_string(::getuid());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return;
    }
    struct stat info
    {};
    // Only a real directory that is ours and private: never one another user planted.
    if (::lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 0777) == 0700) {
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
}

}  // namespace

int ChartMain(std::vector<std::string_view> argv)
{
    // A command line the chart program would refuse is refused here, with the same words,
    // before anything is started.
    ChartRequest request;
    if (const auto done = ReadChartRequest(argv, request)) {
        return *done;
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // keeps a platform the user chose
    UsePrivateRuntimeDirectory();
    return RunProgramBeside("chart", argv);
}

}  // namespace velmora::cli
