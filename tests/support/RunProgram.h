#pragma once

// A program of ours run as a user runs it from a shell: in a directory of the test's, in a
// locale, standard input empty; what it answered.

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmora::testing {

struct Outcome
{
    int status;  // the exit status, -1 when it ended by a signal
    std::string out;
    std::string err;
};

// s in single quotes for the shell.
inline std::string ShellQuote(const std::string& s)
{
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

inline Outcome RunProgram(const std::string& program, const TempDir& dir, const std::vector<std::string>& args,
                          const std::string& locale = "C")
{
    std::string command =
        "cd " + ShellQuote(dir.path().string()) + " && LC_ALL=" + ShellQuote(locale) + " " + ShellQuote(program);
    for (const std::string& a : args) {
        command.append(" ").append(ShellQuote(a));
    }
    command.append(" >").append(ShellQuote(dir.file(".out"))).append(" 2>").append(ShellQuote(dir.file(".err")));
    command += " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(dir.file(".out")), ReadBytes(dir.file(".err"))};
}

#ifdef VELMORA_CLI
// velmora itself, as the test's target names it (VELMORA_CLI), run as RunProgram runs it.
inline Outcome Velmora(const TempDir& dir, const std::vector<std::string>& args, const std::string& locale = "C")
{
    return RunProgram(VELMORA_CLI, dir, args, locale);
}
#endif

}  // namespace velmora::testing
