// velmora sweep, max-speed and check-accuracy: the questions an engineer runs a dryer model for.

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/Studies.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Signals.h"
#include "cli/VaryOption.h"
#include "engine/SimulationState.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/Format.h"
#include "report/Json.h"
#include "report/Numbers.h"
#include "report/OutputFile.h"

namespace velmora::cli {
namespace {

constexpr const char* SweepUsage =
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

constexpr const char* MaxSpeedUsage =
    "Usage: velmora max-speed [DATAFILE] --residual W [--margin DEGC] [--bubble-margin DEGC]\n"
    "                         [--summary FILE] [--set KEY=VALUE]... [--decimal-comma]\n"
    "\n"
    "Finds the largest line speed (to 0.1 %) at which the run finishes without a fault and\n"
    "leaves a mean solvent weight ratio of at most W at the exit, and, with --margin, keeps\n"
    "the wet coating at least DEGC below the boiling point of the pure solvent; with\n"
    "--bubble-margin, keeps every wet coating node at least DEGC below its bubble point at\n"
    "its own solvent ratio (where it would boil and blister).\n"
    "\n"
    "Without --residual, W is the inputs' target_residual when they give one.\n"
    "\n"
    "  --summary FILE   the summary of the run at that speed, as JSON\n";

constexpr const char* CheckAccuracyUsage =
    "Usage: velmora check-accuracy [DATAFILE] [--summary FILE] [--set KEY=VALUE]... [--decimal-comma]\n"
    "\n"
    "Runs the inputs as given, with half the increment of z and with twice the layers (at\n"
    "most 24), and tells whether the results depend on the discretisation.\n"
    "\n"
    "  --summary FILE   the three runs' figures and the verdict, as JSON\n";

Shard ParseShard(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        throw BadUsage("--shard " + std::string(text) + ": expected I/N");
    }
    Shard shard{ParseCount(text.substr(0, slash), "--shard"), ParseCount(text.substr(slash + 1), "--shard")};
    if (shard.Index > shard.Count) {
        throw BadUsage("--shard " + std::string(text) + ": I must be 1 ... N");
    }
    return shard;
}

// "12/48 cases, 35.2 cases/s, 1 s left" on one line of a terminal, rewritten in place.
class ProgressLine
{
public:
    explicit ProgressLine(bool shown)
        : shown_(shown)
    {
    }

    void operator()(std::size_t done, std::size_t total)
    {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (done < total && now - last_ < std::chrono::milliseconds(200)) {
            return;
        }
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = seconds > 0 ? done / seconds : 0;
        const double left = rate > 0 ? (total - done) / rate : 0;
        std::fprintf(stderr, "\r%zu/%zu cases, %.1f cases/s, %.0f s left   ", done, total, rate, left);
        if (done == total) {
            std::fputc('\n', stderr);
        }
    }

private:
    bool shown_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
};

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
    if (const auto done = ReadArguments("sweep", SweepUsage, std::move(argv), &inputs, take)) {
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
        return ReportBadUsage("sweep", problem, SweepUsage);
    }

    Session session;
    MemorySheet sheet(inputs.DecimalSeparator);
    ConsoleHost host(&inputs);
    if (const auto failed = inputs.Load(sheet, session, host)) {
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
    ProgressLine progress(::isatty(STDERR_FILENO) != 0);
    SweepHooks hooks;
    hooks.Row = [&](const SweepRow& row) { write(SweepCsvRow(row)); };
    hooks.Progress = [&](std::size_t done, std::size_t total) { progress(done, total); };
    hooks.StopRequested = [] { return StopOnSignals::Signal() != 0; };
    // From the first line written until the table is in place or kept as partial, a signal
    // asks the sweep to stop rather than ending the process with the rows unsaved.
    const StopOnSignals stopOnSignals;
    write(SweepCsvHeader(axes));
    const SweepOutcome outcome = StreamSweep(ConvertSheet(sheet), axes, shard, jobs, hooks);
    std::cout << std::flush;
    if (!outcome.Stopped()) {
        if (out != nullptr) {
            out->Commit();
        }
        return Finished;
    }
    const int signal = StopOnSignals::Signal() != 0 ? StopOnSignals::Signal() : SIGINT;
    if (::isatty(STDERR_FILENO) != 0) {
        std::cerr << '\n';  // below the progress line
    }
    std::cerr << "velmora sweep: interrupted after " << outcome.Done << " of " << outcome.Total << " cases";
    if (out == nullptr) {
        std::cerr << ".\n";
        return 128 + signal;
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
    return 128 + signal;
}

int MaxSpeedMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::optional<double> residual;
    SpeedTarget target;
    std::optional<std::string> summaryFile;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--residual") {
            if (residual) {
                throw BadUsage("--residual given twice");
            }
            residual = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--margin") {
            if (target.MinBoilingMarginC) {
                throw BadUsage("--margin given twice");
            }
            target.MinBoilingMarginC = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--bubble-margin") {
            if (target.MinBubblePointMarginC) {
                throw BadUsage("--bubble-margin given twice");
            }
            target.MinBubblePointMarginC = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--summary") {
            TakeOnce(summaryFile, arg, args);
        } else {
            return false;
        }
        return true;
    };
    if (const auto done = ReadArguments("max-speed", MaxSpeedUsage, std::move(argv), &inputs, take)) {
        return *done;
    }
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(
            summaryFile ? std::vector<NamedPath>{{"--summary file", *summaryFile}} : std::vector<NamedPath>{}, inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("max-speed", problem, MaxSpeedUsage);
    }

    Session session;
    MemorySheet sheet(inputs.DecimalSeparator);
    ConsoleHost host(&inputs);
    if (const auto failed = inputs.Load(sheet, session, host)) {
        return *failed;
    }
    // Without --residual, the product's target of the inputs, when they give one.
    if (!residual) {
        residual = TextToFloat(sheet.text(TargetResidualField), inputs.DecimalSeparator);
    }
    if (!residual) {
        return ReportBadUsage("max-speed", BadUsage("--residual W is needed (or the inputs' target_residual)"),
                              MaxSpeedUsage);
    }
    target.MaxExitWeightRatio = *residual;
    // A run halts as dry below the dry threshold, so no exit ratio lies under it; and the
    // coating never holds more than it was applied with, so a target at or above that
    // ratio does not limit the speed. Both are mistakes of the target, said before any run.
    try {
        if (!(*residual >= HaltWeightRatio)) {
            throw BadUsage("--residual " + ShortestNumber(*residual) + " is below " + ShortestNumber(HaltWeightRatio)
                           + ", where a run halts as dry: it must lie from " + ShortestNumber(HaltWeightRatio)
                           + " up to the initial weight ratio of solvent");
        }
        const auto initial = TextToFloat(sheet.text(3), inputs.DecimalSeparator);
        if (initial && !(*residual < *initial)) {
            throw BadUsage("--residual " + ShortestNumber(*residual) + " is not below the initial weight ratio of solvent "
                           + ShortestNumber(*initial) + ": it must lie from " + ShortestNumber(HaltWeightRatio)
                           + " up to, but not including, " + ShortestNumber(*initial));
        }
        if (target.MinBoilingMarginC && !(*target.MinBoilingMarginC >= 0)) {
            throw BadUsage("--margin " + ShortestNumber(*target.MinBoilingMarginC) + " is below 0: it must be 0 degC or more");
        }
        if (target.MinBubblePointMarginC && !(*target.MinBubblePointMarginC >= 0)) {
            throw BadUsage("--bubble-margin " + ShortestNumber(*target.MinBubblePointMarginC)
                           + " is below 0: it must be 0 degC or more");
        }
    } catch (const BadUsage& problem) {
        return ReportBadUsage("max-speed", problem, MaxSpeedUsage);
    }
    const SpeedSearch search = FindMaxSpeed(ConvertSheet(sheet), target, SpeedScan::MapWindows);
    const std::string goal =
        "a mean solvent weight ratio of at most " + ShortestNumber(*residual) + " at the exit"
        + (target.MinBoilingMarginC
               ? " and a boiling margin of at least " + ShortestNumber(*target.MinBoilingMarginC) + " degC"
               : "")
        + (target.MinBubblePointMarginC
               ? " and a bubble point margin of at least " + ShortestNumber(*target.MinBubblePointMarginC) + " degC"
               : "");
    switch (search.Outcome) {
    case SpeedSearch::Verdict::Refused:
        std::cerr << search.Message << '\n';
        return Refused;
    case SpeedSearch::Verdict::NoSpeedMeets:
        std::cerr << "No line speed meets " << goal << ": even at " << ShortestNumber(search.FailingSpeed)
                  << " m/min it is not met.\n";
        return Failed;
    case SpeedSearch::Verdict::NoUpperBracket:
        std::cerr << "Every speed tried meets " << goal << ", up to " << ShortestNumber(search.Speed)
                  << " m/min: the target does not limit the speed.\n";
        return Failed;
    case SpeedSearch::Verdict::Found:
        break;
    }
    // The speed found is a short decimal (four significant digits, the search's resolution of
    // 0.1 %, more only for a narrower window): the speed the reported run ran at.
    std::cout << ShortestNumber(search.Speed) << '\n';
    // The failing speed with as many digits as tell it from the answer.
    std::string failing;
    for (int digits = 4; digits <= 17 && (failing.empty() || failing == ShortestNumber(search.Speed)); ++digits) {
        failing = FormatGeneral(search.FailingSpeed, digits, 0);
    }
    std::cerr << "Largest line speed for " << goal << ": " << ShortestNumber(search.Speed) << " m/min (exit ratio "
              << ShortestNumber(search.AtSpeed.Exit->MeanWeightRatio) << "); at " << failing << " m/min it is not met. "
              << search.Runs << " runs.\n";
    // Where slower lines meet the target too, apart from the fastest window: the windows.
    if (search.Windows.size() > 1 || (search.Windows.size() == 1 && search.Windows[0].first > 0)) {
        std::cerr << "Speeds that meet it (scanned down to " << FormatGeneral(search.Speed / 1000, 4, 0) << " m/min):";
        for (std::size_t w = 0; w < search.Windows.size(); ++w) {
            const auto& [low, high] = search.Windows[w];
            if (low > 0) {
                std::cerr << ' ' << FormatGeneral(low, 4, 0) << " to";
            } else {
                std::cerr << " up to";
            }
            std::cerr << ' ' << FormatGeneral(high, 4, 0) << " m/min" << (w + 1 == search.Windows.size() ? ".\n" : ";");
        }
    }
    if (summaryFile) {
        RunSummary atSpeed = search.AtSpeed;
        atSpeed.MaxSpeedMPerMin = search.Speed;
        WriteWhole(outputs->For(summaryFile), SummaryJson(atSpeed));
    }
    return Finished;
}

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
    if (const auto done = ReadArguments("check-accuracy", CheckAccuracyUsage, std::move(argv), &inputs, take)) {
        return *done;
    }
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(
            summaryFile ? std::vector<NamedPath>{{"--summary file", *summaryFile}} : std::vector<NamedPath>{}, inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("check-accuracy", problem, CheckAccuracyUsage);
    }
    Session session;
    MemorySheet sheet(inputs.DecimalSeparator);
    ConsoleHost host(&inputs);
    if (const auto failed = inputs.Load(sheet, session, host)) {
        return *failed;
    }
    const AccuracyCheck check = CheckAccuracy(ConvertSheet(sheet));
    const auto figure = [](const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string("-"); };
    std::printf("%-26s %-8s %-24s %-22s %-14s\n", "run", "status", "exit mean weight ratio", "peak web temp (degC)",
                "dry point (cm)");
    JsonWriter json;
    json.BeginObject();
    json.Key("runs");
    json.BeginArray();
    for (const AccuracyRun& run : check.Runs) {
        const RunSummary& s = run.Summary;
        const std::optional<double> exit = s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt;
        const std::optional<double> peak = s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt;
        std::printf("%-26s %-8s %-24s %-22s %-14s\n", run.Name.c_str(), StatusName(s.Status), figure(exit).c_str(),
                    figure(peak).c_str(), figure(s.DryPointCm).c_str());
        json.BeginObject();
        json.Key("run");
        json.String(run.Name);
        json.Key("change");
        json.String(run.Change);
        json.Key("status");
        json.String(StatusName(s.Status));
        json.Key("message");
        json.String(s.Message);
        json.Key("exit_mean_weight_ratio");
        json.Number(exit);
        json.Key("peak_web_temperature_c");
        json.Number(peak);
        json.Key("dry_point_cm");
        json.Number(s.DryPointCm);
        json.EndObject();
    }
    json.EndArray();
    json.Key("verdict");
    json.String(check.Verdict);
    json.EndObject();
    std::printf("%s\n", check.Verdict.c_str());
    if (summaryFile) {
        WriteWhole(outputs->For(summaryFile), json.Text());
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
