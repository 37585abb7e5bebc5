#include "cli/ProgramBeside.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/Case.h"

namespace velmora::cli {

namespace {

// Replaces this process with `program` beside the running velmora, handing it `first` (when
// not empty) and argv; returns only when it cannot, saying so for `command`.
int ExecBeside(const std::string& program, std::string_view command, std::string_view makeTarget,
               std::string_view first, const std::vector<std::string_view>& argv)
{
    std::error_code ignored;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path chosen = self.parent_path() / program;
    if (self.empty() || !std::filesystem::exists(chosen)) {
        std::cerr << "velmora " << command << ": the " << command << " program " << program
                  << " is not built beside velmora; build it with 'make " << makeTarget
                  << "' (or 'make test', which builds everything)\n";
        return Failed;
    }
    std::vector<std::string> args{chosen.string()};
    if (!first.empty()) {
        args.emplace_back(first);
    }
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

}  // namespace

int RunProgramBeside(std::string_view command, const std::vector<std::string_view>& argv)
{
    return ExecBeside("velmora-" + std::string(command), command, command, {}, argv);
}

int RunStudyBeside(std::string_view command, const std::vector<std::string_view>& argv)
{
    return ExecBeside("velmora-studies", command, "run", command, argv);
}

}  // namespace velmora::cli
