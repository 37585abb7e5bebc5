// velmora chart: a chart of one case into a PNG or SVG file. The drawing needs Qt, which the
// velmora program does without: the command hands its arguments to the velmora-chart program
// built beside it, on the offscreen platform unless another one is asked for.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cli/ChartRequest.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"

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

    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path chosen = self.parent_path() / "velmora-chart";
    if (self.empty() || !std::filesystem::exists(chosen)) {
        std::cerr << "velmora chart: the chart program velmora-chart is not built beside velmora; build it with "
                     "'make chart' (or 'make test', which builds everything)\n";
        return Failed;
    }

    std::vector<std::string> args{chosen.string()};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> pointers;
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // keeps a platform the user chose
    UsePrivateRuntimeDirectory();
    ::execv(pointers[0], pointers.data());
    std::cerr << "velmora chart: cannot start " << chosen.string() << ": " << std::strerror(errno) << '\n';
    return Failed;
}

}  // namespace velmora::cli
