// velmora inputs: the inputs of one case written as a data file.

#include <iostream>
#include <optional>
#include <string>

#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "datafile/DataFile.h"
#include "report/OutputFile.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage = "Usage: velmora inputs [DATAFILE] [--set KEY=VALUE]... [--decimal-comma] -o FILE\n"
                              "\n"
                              "Writes the inputs of a case as a data file: the defaults, or the inputs of\n"
                              "DATAFILE, with the --set changes. `velmora run FILE` runs them.\n"
                              "\n"
                              "  DATAFILE         a data file to start from; without it the defaults\n"
                              "  -o FILE          the data file to write (replaced if it exists; never DATAFILE)\n"
                              "  --set KEY=VALUE  change one input; KEY is EditN or a readable key\n"
                              "                   (velmora fields lists them); may be repeated\n"
                              "  --decimal-comma  numbers are read and written with \",\"\n"
                              "\n"
                              "Exit status: 0 written, 1 a data file or value refused, 2 usage error,\n"
                              "3 the file could not be written.\n";

}  // namespace

int InputsMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::optional<std::string> output;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "-o") {
            TakeOnce(output, arg, args);
            return true;
        }
        return false;
    };
    const auto check = [&] {
        if (!output) {
            throw BadUsage("missing -o FILE, the data file to write");
        }
    };
    if (const auto done = ReadArguments("inputs", Usage, std::move(argv), &inputs, take, check)) {
        return *done;
    }

    // The data file is read before the new one is written, but writing over it would still
    // leave the user without the inputs they started from when a value is refused; over
    // the solvent library it would take the solvents from every later run.
    if (const auto conflict = OutputConflict({{"-o file", *output}}, inputs.InputFiles())) {
        std::cerr << "velmora inputs: " << *conflict << '\n';
        return UsageError;
    }

    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }

    const DataFileSaveResult saved = SaveDataFile(*output, loaded.Sheet);
    if (saved.Status != DataFileSave::Saved) {
        loaded.Console.ShowMessage(saved.Message);
        return saved.Status == DataFileSave::Refused ? Refused : Failed;
    }
    return Finished;
}

}  // namespace velmora::cli
