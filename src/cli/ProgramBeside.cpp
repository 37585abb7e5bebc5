#include "cli/ProgramBeside.h"

#include <unistd.h>

#include <cerrno>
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

}  // namespace velmora::cli
