// velmora run: one case into a result file.

#include <iostream>
#include <optional>
#include <string>

#include "app/RunCommand.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "input/FieldTable.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage = "Usage: velmora run [DATAFILE] [-o RESULT] [--set KEY=VALUE]... [--decimal-comma]\n"
                              "\n"
                              "Simulates the drying of a coating through the zones of an oven and writes the\n"
                              "result file.\n"
                              "\n"
                              "  DATAFILE         a data file of 108 lines, each a label, \"=\" and a value;\n"
                              "                   without it the default inputs run\n"
                              "  -o RESULT        the result file (default: result.txt in the current directory)\n"
                              "  --set KEY=VALUE  change one input after the data file is read; KEY is EditN or\n"
                              "                   a readable key (velmora fields lists them); may be repeated\n"
                              "  --decimal-comma  numbers in the data file and in --set are written with \",\"\n"
                              "\n"
                              "Exit status: 0 finished, 1 input refused, 2 usage error, 3 engine fault or I/O error.\n";

}  // namespace

int RunMain(std::vector<std::string_view> argv)
{
    Arguments args(std::move(argv));
    CaseInputs inputs;
    std::optional<std::string> resultFile;
    try {
        while (!args.Done()) {
            const std::string_view arg = args.Next();
            if (IsHelp(arg)) {
                std::cout << Usage;
                return Finished;
            }
            if (arg == "-o") {
                if (resultFile) {
                    throw BadUsage("-o given twice");
                }
                resultFile = args.Value(arg);
            } else if (!inputs.Take(arg, args)) {
                throw BadUsage("unknown option '" + std::string(arg) + "'");
            }
        }
    } catch (const BadUsage& problem) {
        return ReportBadUsage("run", problem, Usage);
    }

    Session session;
    session.DecimalSeparator = inputs.DecimalSeparator;
    MemorySheet sheet(inputs.DecimalSeparator);
    ConsoleHost host;
    if (const auto failed = inputs.Load(sheet, session, host)) {
        return *failed;
    }
    if (resultFile) {
        sheet.setText(SaveFileNameField, *resultFile);
    }

    // The result file is created anew: over the data file it would destroy the inputs.
    const std::string result = sheet.text(SaveFileNameField);
    if (inputs.DataFile && SameFile(result, *inputs.DataFile)) {
        std::cerr << "velmora run: the result file \"" << result << "\" is the data file \"" << *inputs.DataFile
                  << "\"; writing the results would destroy the inputs. Name another result file with -o.\n";
        return UsageError;
    }

    switch (RunCommand(sheet, session, host).Outcome) {
    case RunOutcome::Finished:
        return Finished;
    case RunOutcome::Refused:
        return Refused;
    case RunOutcome::FileNotOpened:
    case RunOutcome::Faulted:
        return Failed;
    }
    return Failed;
}

}  // namespace velmora::cli
