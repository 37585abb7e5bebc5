#pragma once

// The files a velmora command writes besides the result file, all through one path: checked
// and opened before any work is done, then each written whole (or kept as partial by a
// study that was stopped) through OutputFile, a failure said on stderr in one form.

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Case.h"
#include "report/OutputFile.h"

namespace velmora::cli {

// What "-" names as an output.
enum class Dash {
    StandardOutput,  // the command's output goes to stdout
    File,            // a file of that name (velmora run, whose outputs are always files)
};

// The outputs of a command, checked and opened before any work is done: none may be the
// data file, the solvent library or another output, and each must be writable. Throws
// BadUsage for a conflict, OutputFileError for an output that cannot be written.
// The outputs a command line named, in the order listed: (role, path) for each path given.
std::vector<NamedPath> GivenOutputs(
    std::initializer_list<std::pair<std::string_view, const std::optional<std::string>*>> outputs);

class CommandOutputs
{
public:
    CommandOutputs(const std::vector<NamedPath>& outputs, const Case& inputs, Dash dash = Dash::StandardOutput);

    // The output opened for path, or none for standard output (or no path).
    OutputFile* For(const std::optional<std::string>& path) const;

private:
    std::vector<std::unique_ptr<OutputFile>> opened_;
};

// Writes the whole text to the output and puts it in place, or to standard output when
// there is none. Throws OutputFileError.
void WriteWhole(OutputFile* out, const std::string& text);

// As WriteWhole, but an output that cannot be written is said on stderr ("velmora
// COMMAND: cannot write ...") and false returned, so that the command goes on with the rest.
bool WriteWholeOrSay(std::string_view command, OutputFile* out, const std::string& text);

// The outputs of one search, put in place together: every file is written out and on disk
// first, and only when all of them are complete do they replace what was there, one rename
// after another, so that the files beside each other come from one search (all new, or all
// as they were; only a kill between two renames could part them).
class OutputsTogether
{
public:
    void Add(OutputFile* out, std::string text) { pending_.emplace_back(out, std::move(text)); }

    // False, having said why on stderr as WriteWholeOrSay does, when one could not be
    // written: none was replaced.
    bool Write(std::string_view command);

private:
    std::vector<std::pair<OutputFile*, std::string>> pending_;
};

}  // namespace velmora::cli
