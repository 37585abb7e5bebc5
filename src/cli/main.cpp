// velmora: the drying simulation from the command line.
//
//   velmora run [DATAFILE] [-o RESULT]
//   velmora --help | --version
//
// Messages that the window would show in a message box go to stderr, one a line; a
// completed run prints the finish text to stdout. Exit status: 0 finished, 1 refused by
// an input or data-file check, 2 usage error, 3 engine fault or I/O error.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Host.h"
#include "app/RunCommand.h"
#include "app/Session.h"
#include "datafile/DataFile.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"

namespace {

using namespace velmora;

enum ExitStatus { Finished = 0, Refused = 1, UsageError = 2, Failed = 3 };

constexpr const char* Usage =
    "Usage: velmora run [DATAFILE] [-o RESULT]\n"
    "       velmora --help | --version\n"
    "\n"
    "Simulates the drying of a coating through the zones of an oven and writes the\n"
    "result file.\n"
    "\n"
    "  run          run the default inputs, or the inputs of DATAFILE (a data file\n"
    "               of 108 lines, each a label, \"=\" and a value)\n"
    "  -o RESULT    name of the result file (default: result.txt in the current\n"
    "               directory)\n"
    "  --help       show this help\n"
    "  --version    show the program's version\n"
    "\n"
    "Exit status: 0 finished, 1 input refused, 2 usage error, 3 engine fault or I/O error.\n";

class ConsoleHost final : public Host {
public:
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n' << std::flush; }
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override { std::cout << FinishText << '\n' << std::flush; }
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }
};

struct RunArguments {
    std::optional<std::string> dataFile;
    std::optional<std::string> resultFile;
};

int UsageFailure(const std::string& problem) {
    std::cerr << "velmora: " << problem << "\n\n" << Usage;
    return UsageError;
}

int Run(const RunArguments& arguments) {
    Session session;
    MemorySheet sheet;
    ConsoleHost host;

    if (arguments.dataFile) {
        // Loaded exactly as the window's "Input Data File" command loads it.
        switch (LoadDataFileCommand(*arguments.dataFile, sheet, session, host)) {
            case DataFileLoad::Loaded: break;
            case DataFileLoad::Refused: return Refused;
            case DataFileLoad::NotOpened: return Failed;
        }
    }
    if (arguments.resultFile) sheet.setText(SaveFileNameField, *arguments.resultFile);

    switch (RunCommand(sheet, session, host).Outcome) {
        case RunOutcome::Finished: return Finished;
        case RunOutcome::Refused: return Refused;
        case RunOutcome::FileNotOpened:
        case RunOutcome::Faulted: return Failed;
    }
    return Failed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return UsageFailure("missing command");

    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << Usage;
        return Finished;
    }
    if (args[0] == "--version") {
        std::cout << "velmora " << VELMORA_VERSION << '\n';
        return Finished;
    }
    if (args[0] != "run") return UsageFailure("unknown command '" + std::string(args[0]) + "'");

    RunArguments arguments;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o") {
            if (i + 1 >= args.size()) return UsageFailure("-o needs the name of the result file");
            if (arguments.resultFile) return UsageFailure("-o given twice");
            arguments.resultFile = std::string(args[++i]);
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return UsageFailure("unknown option '" + std::string(args[i]) + "'");
        } else if (!arguments.dataFile) {
            arguments.dataFile = std::string(args[i]);
        } else {
            return UsageFailure("more than one data file given");
        }
    }
    return Run(arguments);
}
