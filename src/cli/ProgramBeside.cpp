#include "cli/ProgramBeside.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/Case.h"

namespace velmora::cli {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& args)
{
    std::vector<char*> pointers;
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// The path of `program` beside the running velmora; none when it is not built, said on stderr
// by the command `who` with the make target that builds it.
std::optional<std::string> FindBeside(const std::string& program, std::string_view who, std::string_view command,
                                      std::string_view makeTarget)
{
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path chosen = self.parent_path() / program;
    if (self.empty() || !std::filesystem::exists(chosen)) {
        std::cerr << "velmora " << who << ": the " << command << " program " << program
                  << " is not built beside velmora; build it with 'make " << makeTarget
                  << "' (or 'make test', which builds everything)\n";
        return std::nullopt;
    }
    return chosen.string();
}

// Replaces this process with `program` beside the running velmora, handing it `first` (when
// not empty) and argv; returns only when it cannot, saying so for `command`.
int ExecBeside(const std::string& program, std::string_view command, std::string_view makeTarget,
               std::string_view first, const std::vector<std::string_view>& argv)
{
    const std::optional<std::string> chosen = FindBeside(program, command, command, makeTarget);
    if (!chosen) {
        return Failed;
    }
    std::vector<std::string> args{*chosen};
    if (!first.empty()) {
        args.emplace_back(first);
    }
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> pointers = Pointers(args);
    ::execv(pointers[0], pointers.data());
    std::cerr << "velmora " << command << ": cannot start " << *chosen << ": " << std::strerror(errno) << '\n';
    return Failed;
}

}  // namespace

std::optional<std::string> ProgramBeside(std::string_view who, std::string_view command)
{
    return FindBeside("velmora-" + std::string(command), who, command, command);
}

int RunProgramBeside(std::string_view command, const std::vector<std::string_view>& argv)
{
    return ExecBeside("velmora-" + std::string(command), command, command, {}, argv);
}

int RunStudyBeside(std::string_view command, const std::vector<std::string_view>& argv)
{
    return ExecBeside("velmora-studies", command, "run", command, argv);
}

int RunAndWait(std::string_view who, const std::string& path, const std::vector<std::string>& argv)
{
    std::vector<std::string> args{path};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> pointers = Pointers(args);
    std::cout << std::flush;
    std::cerr << std::flush;
    const pid_t child = ::fork();
    if (child < 0) {
        std::cerr << "velmora " << who << ": cannot start " << path << ": " << std::strerror(errno) << '\n';
        return Failed;
    }
    if (child == 0) {
        ::execv(pointers[0], pointers.data());
        std::cerr << "velmora " << who << ": cannot start " << path << ": " << std::strerror(errno) << '\n';
        ::_exit(Failed);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::cerr << "velmora " << who << ": lost " << path << ": " << std::strerror(errno) << '\n';
            return Failed;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    std::cerr << "velmora " << who << ": " << path << " ended by signal " << WTERMSIG(status) << '\n';
    return Failed;
}

// Qt warns on every start without XDG_RUNTIME_DIR (a shell without a login session, a
// container). The chart program needs none of what lives there; a directory of this
// user's own, mode 0700 as Qt requires, stands in for it and keeps the notice away.
void UseOffscreenQt()
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // keeps a platform the user chose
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

}  // namespace velmora::cli
