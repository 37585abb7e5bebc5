#include "cli/ProgramBeside.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/Case.h"

namespace velmora::cli {

int RunProgramBeside(std::string_view command, const std::vector<std::string_view>& argv)
{
    const std::string name = "velmora-" + std::string(command);
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path chosen = self.parent_path() / name;
    if (self.empty() || !std::filesystem::exists(chosen)) {
        std::cerr << "velmora " << command << ": the " << command << " program " << name
                  << " is not built beside velmora; build it with 'make " << command
                  << "' (or 'make test', which builds everything)\n";
        return Failed;
    }
    std::vector<std::string> args{chosen.string()};
    args.insert(args.end(), argv.begin(), argv.end());
    std::vector<char*> pointers;
    for (std::string& a : args) {
        pointers.push_back(a.data());
    }
    pointers.push_back(nullptr);
    ::execv(pointers[0], pointers.data());
    std::cerr << "velmora " << command << ": cannot start " << chosen.string() << ": " << std::strerror(errno) << '\n';
    return Failed;
}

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
