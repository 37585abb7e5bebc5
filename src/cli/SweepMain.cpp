// velmora sweep: every combination of some varied inputs, a CSV row a case, on all cores.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/Studies.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "cli/VaryOption.h"
#include "report/OutputFile.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage =
    "Usage: velmora sweep [DATAFILE] --vary KEY=V1,V2,...|KEY=FROM:TO:COUNT ... [--set KEY=VALUE]...\n"
    "                     [-o FILE.csv] [--jobs N] [--shard I/N] [--decimal-comma]\n"
    "\n"
    "Runs every combination of the --vary values (the first --vary changes slowest) and\n"
    "writes one CSV row per case: case, the varied fields, status, message and the\n"
    "summary's figures. No result files are written.\n"
    "\n"
    "  --vary KEY=V1,V2,...      the listed values (with --decimal-comma: V1;V2;...)\n"
    "  --vary KEY=FROM:TO:COUNT  COUNT evenly spaced values, both ends included\n"
    "  --set KEY=VALUE           a fixed change to every case\n"
    "  -o FILE.csv               the table (default: standard output)\n"
    "  --jobs N                  run on at most N cores (default: all)\n"
    "  --shard I/N               run only the cases whose number minus 1 is I-1 modulo N,\n"
    "                            so that N machines share a sweep\n"
    "\n"
    "A sweep runs at most 10000000 cases (in its shard) on at most 1024 threads. The rows are\n"
    "written as the cases finish; -o FILE.csv is replaced only when the sweep is complete.\n"
    "Interrupted (Ctrl-C, SIGTERM), it keeps the finished rows in FILE.csv.partial (or, where\n"
    "that is an input or a directory, the first free FILE.csv.partial.N) and exits with 130 or\n"
    "143; a second Ctrl-C ends it at once, keeping nothing.\n";

// "12/48 cases, 35.2 cases/s, 1 s left"
std::string CasesDone(std::size_t done, std::size_t total, double seconds)
{
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (total - done) / rate : 0;
    char line[160];
    std::snprintf(line, sizeof line, "%zu/%zu cases, %.1f cases/s, %.0f s left", done, total, rate, left);
    return line;
}

}  // namespace

int SweepMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::vector<std::string> varies;
    std::optional<std::string> output;
    std::optional<std::string> jobsText;
    std::optional<std::string> shardText;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--vary") {
            varies.push_back(args.Value(arg));
        } else if (arg == "-o") {
            TakeOnce(output, arg, args);
        } else if (arg == "--jobs") {
            TakeOnce(jobsText, arg, args);
        } else if (arg == "--shard") {
            TakeOnce(shardText, arg, args);
        } else {
            return false;
        }
        return true;
    };
    if (const auto done = ReadArguments("sweep", Usage, std::move(argv), &inputs, take)) {
        return *done;
    }
    std::vector<SweepAxis> axes;
    int jobs = 0;
    Shard shard;
    std::optional<CommandOutputs> outputs;
    try {
        jobs = jobsText ? ParseJobs(*jobsText) : 0;
        shard = shardText ? ParseShard(*shardText) : Shard{};
        if (varies.empty()) {
            throw BadUsage("nothing to vary: give at least one --vary");
        }
        for (const std::string& vary : varies) {
            axes.push_back(ParseVary(vary, inputs.DecimalSeparator));
        }
        CheckSweep(axes, shard);
        outputs.emplace(std::vector<NamedPath>{{"-o file", output.value_or("-")}}, inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("sweep", problem, Usage);
    }

    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }

    // The rows go out as the cases finish, in case order: to standard output, or to a
    // temporary file that takes the place of -o only once the sweep is complete.
    OutputFile* out = outputs->For(output);
    const auto write = [out](const std::string& text) {
        if (out != nullptr) {
            out->Write(text);
        } else {
            std::cout << text;
        }
    };
    ProgressLine progress;
    SweepHooks hooks;
    hooks.Row = [&](const SweepRow& row) { write(SweepCsvRow(row)); };
    hooks.Progress = [&](std::size_t done, std::size_t total) {
        progress.Update([&](double seconds) { return CasesDone(done, total, seconds); }, done == total);
        if (done == total) {
            progress.Finish();
        }
    };
    hooks.StopRequested = [] { return StopOnSignals::Requested(); };
    // From the first line written until the table is in place or kept as partial, a signal
    // asks the sweep to stop rather than ending the process with the rows unsaved.
    const StopOnSignals stopOnSignals;
    write(SweepCsvHeader(axes));
    const SweepOutcome outcome = StreamSweep(loaded.Typed, axes, shard, jobs, hooks);
    std::cout << std::flush;
    if (!outcome.Stopped()) {
        if (out != nullptr) {
            out->Commit();
        }
        return Finished;
    }
    if (progress.Shown()) {
        std::cerr << '\n';  // below the progress line
    }
    std::cerr << "velmora sweep: interrupted after " << outcome.Done << " of " << outcome.Total << " cases";
    if (out == nullptr) {
        std::cerr << ".\n";
        return StopOnSignals::ExitStatus();
    }
    // The rows done are kept beside the table, never over a file the sweep read or writes.
    std::vector<NamedPath> others = inputs.InputFiles();
    others.push_back({"-o file", *output});
    const OutputFile::Kept kept = out->KeepAs(*output + ".partial", others);
    std::cerr << "; their rows are in \"" << kept.Path << "\", and \"" << *output
              << "\" is left as it was (the new table is partial).\n";
    for (const auto& why : {kept.PassedOver, kept.Problem}) {
        if (why) {
            std::cerr << "  " << *why << '\n';
        }
    }
    return StopOnSignals::ExitStatus();
}

}  // namespace velmora::cli
