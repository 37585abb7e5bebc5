// velmora run: one case into a result file.

#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "app/RunCommand.h"
#include "app/Summaries.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "input/FieldTable.h"
#include "report/Design.h"
#include "report/OutputFile.h"
#include "report/RecordCsv.h"
#include "report/Summary.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage = "Usage: velmora run [DATAFILE] [-o RESULT] [--set KEY=VALUE]... [--decimal-comma]\n"
                              "                   [--csv FILE] [--summary FILE] [--zones FILE] [--quiet]\n"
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
                              "  --csv FILE       the run record as CSV: one line per printed row block, every\n"
                              "                   node (T0 = coating surface ... T2N = film back, W0 ... WN)\n"
                              "  --summary FILE   the run's summary as JSON (also for a refused or failed run)\n"
                              "  --zones FILE     the dryer design figures as CSV, one row per zone and a total:\n"
                              "                   solvent evaporated, vapour, minimum exhaust, heat to the web\n"
                              "  --quiet          no verdict line and no warnings of the summary after the run\n"
                              "\n"
                              "A finished run prints, after its finish line, one verdict line (dry or wet at the\n"
                              "exit, where it dried, the hottest web against the boiling point) and each warning\n"
                              "of its summary on stderr as \"Warning: ...\".\n"
                              "\n"
                              "Exit status: 0 finished, 1 input refused, 2 usage error, 3 engine fault or I/O error.\n";

}  // namespace

int RunMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::optional<std::string> resultFile;
    std::optional<std::string> csvFile;
    std::optional<std::string> summaryFile;
    std::optional<std::string> zonesFile;
    bool quiet = false;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--quiet") {
            if (quiet) {
                throw BadUsage("--quiet given twice");
            }
            quiet = true;
        } else if (arg == "-o") {
            TakeOnce(resultFile, arg, args);
        } else if (arg == "--csv") {
            TakeOnce(csvFile, arg, args);
        } else if (arg == "--summary") {
            TakeOnce(summaryFile, arg, args);
        } else if (arg == "--zones") {
            TakeOnce(zonesFile, arg, args);
        } else {
            return false;
        }
        return true;
    };
    if (const auto done = ReadArguments("run", Usage, std::move(argv), &inputs, take)) {
        return *done;
    }

    // No output may be the data file or another output, checked before the data file is
    // read: a summary written for a data file that does not load must not replace it. Opened
    // before the run, so that an output that cannot be written is known at once.
    const std::vector<NamedPath> exports =
        GivenOutputs({{"--csv file", &csvFile}, {"--summary file", &summaryFile}, {"--zones file", &zonesFile}});
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(exports, inputs, Dash::File);
    } catch (const BadUsage& conflict) {
        std::cerr << "velmora run: " << conflict.what() << '\n';
        return UsageError;
    }

    CommandCase loaded(inputs);
    TypedCase& typed = loaded.Typed;
    ConsoleHost& host = loaded.Console;
    if (const auto failed = loaded.Load()) {
        if (summaryFile) {
            const SummaryStatus status = *failed == Refused ? SummaryStatus::Refused : SummaryStatus::Fault;
            WriteWholeOrSay("run", outputs->For(summaryFile),
                            SummaryJson(Summarize(RunRecord{}, status, host.LastMessage())));
        }
        return *failed;
    }
    if (resultFile) {
        typed.SetText(SaveFileNameField, *resultFile);
    }

    // The result file is created anew: over the data file it would destroy the inputs.
    const std::string result = typed.Inputs().ResultFile;
    if (inputs.DataFile && SameTarget(result, *inputs.DataFile)) {
        std::cerr << "velmora run: the result file \"" << result << "\" is the data file \"" << *inputs.DataFile
                  << "\"; writing the results would destroy the inputs. Name another result file with -o.\n";
        return UsageError;
    }
    std::vector<NamedPath> files = {{"result file", result}};
    files.insert(files.end(), exports.begin(), exports.end());
    if (const auto conflict = OutputConflict(files, inputs.InputFiles())) {
        std::cerr << "velmora run: " << *conflict << '\n';
        return UsageError;
    }

    const RunResult run = RunCommand(typed, loaded.State, host);
    int status = ExitStatusOf(run.Outcome);
    // The summary is worked out once, for whichever of its uses the run has.
    std::optional<RunSummary> summarized;
    const auto summary = [&]() -> const RunSummary& {
        if (!summarized) {
            summarized = SummarizeRun(run);
        }
        return *summarized;
    };
    // The CSV holds the rows recorded up to the end, whatever ended the run.
    const bool csvWritten = !csvFile || WriteWholeOrSay("run", outputs->For(csvFile), RecordCsv(run.Record));
    const bool summaryWritten =
        !summaryFile || WriteWholeOrSay("run", outputs->For(summaryFile), SummaryJson(summary()));
    const bool zonesWritten = !zonesFile || WriteWholeOrSay("run", outputs->For(zonesFile), ZoneDesignCsv(run.Record));
    if (run.Outcome == RunOutcome::Faulted && !quiet) {
        // What the run reached before the fault may explain it (a supersaturated gas).
        for (const std::string& warning : summary().Warnings) {
            host.ShowWarning(warning);
        }
    }
    if (run.Outcome == RunOutcome::Finished) {
        if (quiet) {
            // An empty exhaust column is never silent.
            if (const auto missing = MissingExhaustWarning(run.Record)) {
                host.ShowWarning(*missing);
            }
        } else {
            // What became of the web, after the finish line; what the summary warns of, on stderr.
            if (const std::string verdict = VerdictLine(summary()); !verdict.empty()) {
                std::cout << verdict << '\n' << std::flush;
            }
            for (const std::string& warning : summary().Warnings) {
                host.ShowWarning(warning);
            }
        }
    }
    if (status == Finished && !(csvWritten && summaryWritten && zonesWritten)) {
        status = Failed;
    }
    return status;
}

}  // namespace velmora::cli
