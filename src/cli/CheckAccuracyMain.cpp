// velmora check-accuracy: whether the results depend on the increment of z and the layers.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/Studies.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "report/Numbers.h"
#include "report/StudyJson.h"
#include "report/Summary.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage =
    "Usage: velmora check-accuracy [DATAFILE] [--summary FILE] [--set KEY=VALUE]... [--decimal-comma]\n"
    "\n"
    "Runs the inputs as given, with half the increment of z and with twice the layers (at\n"
    "most 24), and tells whether the results depend on the discretisation.\n"
    "\n"
    "  --summary FILE   the three runs' figures and the verdict, as JSON\n";

}  // namespace

int CheckAccuracyMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::optional<std::string> summaryFile;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--summary") {
            TakeOnce(summaryFile, arg, args);
            return true;
        }
        return false;
    };
    if (const auto done = ReadArguments("check-accuracy", Usage, std::move(argv), &inputs, take)) {
        return *done;
    }
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(GivenOutputs({{"--summary file", &summaryFile}}), inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("check-accuracy", problem, Usage);
    }
    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }
    const AccuracyCheck check = CheckAccuracy(loaded.Typed);
    const auto figure = [](const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string("-"); };
    std::printf("%-26s %-8s %-24s %-22s %-14s\n", "run", "status", "exit mean weight ratio", "peak web temp (degC)",
                "dry point (cm)");
    std::vector<AccuracyCheckRun> runs;
    for (const AccuracyRun& run : check.Runs) {
        const RunSummary& s = run.Summary;
        const std::optional<double> exit = s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt;
        const std::optional<double> peak = s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt;
        std::printf("%-26s %-8s %-24s %-22s %-14s\n", run.Name.c_str(), StatusName(s.Status), figure(exit).c_str(),
                    figure(peak).c_str(), figure(s.DryPointCm).c_str());
        runs.push_back({run.Name, run.Change, s});
    }
    std::printf("%s\n", check.Verdict.c_str());
    if (summaryFile) {
        WriteWhole(outputs->For(summaryFile), AccuracyCheckJson(runs, check.Verdict));
    }
    switch (check.Runs[0].Summary.Status) {
    case SummaryStatus::Refused:
        return Refused;
    case SummaryStatus::Fault:
        return Failed;  // the inputs as given do not run: there is nothing to judge
    default:
        return Finished;
    }
}

}  // namespace velmora::cli
