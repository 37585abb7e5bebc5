// velmora uncertainty: the case's inputs drawn from their spreads, a run per sample on all
// cores; the outputs' spread, the chance of failing each limit and which input matters most.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "app/Ranges.h"
#include "app/Uncertainty.h"
#include "cli/ChartRequest.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "cli/ProgramBeside.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "report/Format.h"
#include "report/Numbers.h"
#include "report/OutputFile.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage =
    "Usage: velmora uncertainty [DATAFILE] --spread KEY=DIST ... [--set KEY=VALUE]...\n"
    "                           [--samples N] [--seed S] [--sensitivity] [--jobs N]\n"
    "                           [--residual W] [--margin DEGC] [--bubble-margin DEGC]\n"
    "                           [--max-web-temperature DEGC] [--max-exhaust M3_PER_MIN]\n"
    "                           [--summary FILE.json] [--chart FILE.png|FILE.svg]\n"
    "                           [--decimal-comma]\n"
    "\n"
    "Draws the spread inputs from their distributions, runs every sample and tells, for the\n"
    "exit mean weight ratio, the peak web temperature, both boiling margins, the peak zone\n"
    "exhaust and the heat to the web, the mean, standard deviation and 5th/50th/95th\n"
    "percentiles, and the chance of failing each limit given with its 95 % interval.\n"
    "Refused and faulted samples are counted and told; they have no figures.\n"
    "\n"
    "  --spread KEY=normal:SD                 the case's value plus a normal deviation\n"
    "  --spread KEY=uniform:LOW:HIGH          evenly from LOW to HIGH\n"
    "  --spread KEY=triangular:LOW:MODE:HIGH  from LOW to HIGH, most likely MODE\n"
    "  --spread KEY=lognormal:SD_OF_LOG       the case's value times exp(a normal deviation)\n"
    "                      (a group key, zoneK_gas_temperature, moves both faces alike)\n"
    "  --samples N         samples to draw (default 1000)\n"
    "  --seed S            the scramble of the Sobol' points (default 1); the same seed gives\n"
    "                      the same samples whatever --jobs\n"
    "  --sensitivity       Sobol' indices (first and total, Saltelli's design, Jansen's\n"
    "                      estimators, bootstrap intervals): N (inputs + 2) runs in all\n"
    "  --residual W        the most solvent at the exit (default: the case's target_residual)\n"
    "  --margin DEGC, --bubble-margin DEGC, --max-web-temperature DEGC,\n"
    "  --max-exhaust M3_PER_MIN             the other limits, as max-speed and optimize take them\n"
    "  --summary FILE.json the statistics as JSON\n"
    "  --chart FILE        each output's histogram with the limits marked, and with\n"
    "                      --sensitivity a tornado chart of the indices, as a PNG picture or\n"
    "                      an SVG drawing (drawn by velmora-chart, as velmora chart draws)\n"
    "  --jobs N            run on at most N cores (default: all)\n"
    "\n"
    "Interrupted (Ctrl-C, SIGTERM), it tells the statistics of the samples done, writes the\n"
    "summary to FILE.json.partial and exits with 130 or 143 (no chart is drawn); a second\n"
    "Ctrl-C ends it at once.\n";

std::string Figure(const std::optional<double>& value)
{
    return value ? FormatGeneral(*value, 5, 0) : "-";
}

// An index: "-" for an output that does not vary.
std::string Index(double value)
{
    return std::isnan(value) ? "-" : FormatGeneral(value, 3, 0);
}

std::string RunsDone(std::size_t done, std::size_t total, double seconds)
{
    const double rate = seconds > 0 ? done / seconds : 0;
    const double left = rate > 0 ? (total - done) / rate : 0;
    char line[160];
    std::snprintf(line, sizeof line, "%zu/%zu runs, %.1f runs/s, %.0f s left", done, total, rate, left);
    return line;
}

void PrintTable(const UncertaintySummary& summary)
{
    std::printf("%-30s %6s %12s %12s %12s %12s %12s\n", "output", "count", "mean", "sd", "p5", "p50", "p95");
    for (const OutputSpread& output : summary.Outputs) {
        std::printf("%-30s %6zu %12s %12s %12s %12s %12s\n", output.Name.c_str(), output.Count,
                    Figure(output.Mean).c_str(), Figure(output.Sd).c_str(), Figure(output.P5).c_str(),
                    Figure(output.P50).c_str(), Figure(output.P95).c_str());
    }
    for (const FailureEstimate& failure : summary.Failures) {
        std::printf("P(%s %s %s) = %s  [%s, %s]  (%zu of %zu)\n", failure.Output.c_str(), failure.Upper ? ">" : "<",
                    ShortestNumber(failure.Bound).c_str(), FormatGeneral(failure.Probability.Value, 4, 0).c_str(),
                    FormatGeneral(failure.Probability.Low, 4, 0).c_str(),
                    FormatGeneral(failure.Probability.High, 4, 0).c_str(), failure.Failed, failure.Judged);
    }
    std::string shown;
    for (const SensitivityIndex& index : summary.Sensitivity) {
        if (index.Output != shown) {
            shown = index.Output;
            std::printf("sensitivity of %s (first, total):\n", shown.c_str());
        }
        std::printf("  %-28s %8s [%s, %s]  %8s [%s, %s]\n", index.Input.c_str(), Index(index.First.Value).c_str(),
                    Index(index.First.Low).c_str(), Index(index.First.High).c_str(), Index(index.Total.Value).c_str(),
                    Index(index.Total.Low).c_str(), Index(index.Total.High).c_str());
    }
    for (const auto& [output, inputs] : summary.Ranking) {
        std::string names;
        for (const std::string& input : inputs) {
            names += (names.empty() ? "" : ", ") + input;
        }
        std::printf("most of the variance of %s: %s\n", output.c_str(),
                    names.empty() ? "(it does not vary)" : names.c_str());
    }
    std::printf("samples: %zu of %zu run, %zu refused, %zu faulted\n", summary.Run, summary.Planned, summary.Refused,
                summary.Faulted);
}

// A directory of this command's own for a file the chart program reads, gone with it.
class ScratchDirectory
{
public:
    ScratchDirectory() = default;
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory()
    {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    // False, with why, when none can be made.
    bool Make(std::string& why)
    {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "velmora-uncertainty-XXXXXX").string();
        if (error || ::mkdtemp(pattern.data()) == nullptr) {
            why = error ? error.message() : std::string(std::strerror(errno));
            return false;
        }
        path_ = pattern;
        return true;
    }
    std::filesystem::path Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The chart program beside velmora draws the summary: the file --summary wrote, or one in a
// scratch directory. Its exit status, a failure said by it (or here, when it cannot start).
int DrawChart(const std::string& program, const UncertaintySummary& summary, const std::optional<std::string>& written,
              const std::string& chart)
{
    std::string source;
    ScratchDirectory scratch;
    if (written && *written != "-") {
        source = *written;
    } else {
        std::string why;
        if (!scratch.Make(why)) {
            std::cerr << "velmora uncertainty: cannot make a directory for the chart's summary: " << why << '\n';
            return Failed;
        }
        source = (scratch.Path() / "summary.json").string();
        WriteOutputFile(source, UncertaintyJson(summary));
    }
    UseOffscreenQt();
    return RunAndWait("uncertainty", program, {"--uncertainty", source, "-o", chart});
}

}  // namespace

int UncertaintyMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::vector<std::string> spreadTexts;
    std::optional<std::string> summaryFile, chartFile, jobsText, samplesText, seedText, residualText, marginText,
        bubbleText, webText, exhaustText;
    bool sensitivity = false;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--spread") {
            spreadTexts.push_back(args.Value(arg));
        } else if (arg == "--sensitivity") {
            sensitivity = true;
        } else if (arg == "--summary") {
            TakeOnce(summaryFile, arg, args);
        } else if (arg == "--chart") {
            TakeOnce(chartFile, arg, args);
        } else if (arg == "--jobs") {
            TakeOnce(jobsText, arg, args);
        } else if (arg == "--samples") {
            TakeOnce(samplesText, arg, args);
        } else if (arg == "--seed") {
            TakeOnce(seedText, arg, args);
        } else if (arg == "--residual") {
            TakeOnce(residualText, arg, args);
        } else if (arg == "--margin") {
            TakeOnce(marginText, arg, args);
        } else if (arg == "--bubble-margin") {
            TakeOnce(bubbleText, arg, args);
        } else if (arg == "--max-web-temperature") {
            TakeOnce(webText, arg, args);
        } else if (arg == "--max-exhaust") {
            TakeOnce(exhaustText, arg, args);
        } else {
            return false;
        }
        return true;
    };
    if (const auto done = ReadArguments("uncertainty", Usage, std::move(argv), &inputs, take)) {
        return *done;
    }
    UncertaintySettings settings;
    settings.Sensitivity = sensitivity;
    std::optional<CommandOutputs> outputs;
    try {
        if (spreadTexts.empty()) {
            throw BadUsage("nothing to spread: give at least one --spread");
        }
        for (const std::string& text : spreadTexts) {
            try {
                settings.Spreads.push_back(ParseSpread(text));
            } catch (const RangeError& problem) {
                throw BadUsage(problem.From("--spread"));
            }
        }
        settings.Jobs = jobsText ? ParseJobs(*jobsText) : 0;
        settings.Samples = samplesText ? static_cast<std::size_t>(ParseCount(*samplesText, "--samples")) : 1000;
        settings.Seed = seedText ? static_cast<std::uint64_t>(ParseCount(*seedText, "--seed")) : 1;
        const auto number = [](const std::optional<std::string>& text, const char* option) {
            return text ? std::optional(ParseNumber(*text, option)) : std::nullopt;
        };
        settings.Limits.MaxExitWeightRatio = number(residualText, "--residual");
        settings.Limits.MinBoilingMarginC = number(marginText, "--margin");
        settings.Limits.MinBubblePointMarginC = number(bubbleText, "--bubble-margin");
        settings.Limits.MaxWebTemperatureC = number(webText, "--max-web-temperature");
        settings.Limits.MaxZoneExhaustM3PerMin = number(exhaustText, "--max-exhaust");
        if (chartFile && !ChartFileNamed(*chartFile)) {
            throw BadUsage("the chart file must end in .png or .svg: " + *chartFile);
        }
        outputs.emplace(GivenOutputs({{"--summary file", &summaryFile}, {"--chart file", &chartFile}}), inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("uncertainty", problem, Usage);
    }

    // A chart that could not be drawn is found before the study runs.
    std::optional<std::string> chartProgram;
    if (chartFile) {
        chartProgram = ProgramBeside("uncertainty", "chart");
        if (!chartProgram) {
            return Failed;
        }
    }

    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }
    if (!settings.Limits.MaxExitWeightRatio) {
        settings.Limits.MaxExitWeightRatio = loaded.Typed.NumberOf(&CaseInputs::TargetResidual);
    }

    ProgressLine progress;
    UncertaintyHooks hooks;
    hooks.Progress = [&](std::size_t done, std::size_t total) {
        progress.Update([&](double seconds) { return RunsDone(done, total, seconds); }, done == total);
        if (done == total) {
            progress.Finish();
        }
    };
    hooks.StopRequested = [] { return StopOnSignals::Requested(); };
    const StopOnSignals stopOnSignals;
    const UncertaintyOutcome outcome = RunUncertainty(loaded.Typed, settings, hooks);
    const UncertaintySummary& summary = outcome.Summary;
    if (summary.Interrupted && progress.Shown()) {
        std::cerr << '\n';
    }
    PrintTable(summary);
    std::cout << std::flush;
    OutputFile* out = outputs->For(summaryFile);
    if (!summary.Interrupted) {
        if (out != nullptr) {
            WriteWhole(out, UncertaintyJson(summary));
        }
        return chartFile ? DrawChart(*chartProgram, summary, summaryFile, *chartFile) : Finished;
    }
    std::cerr << "velmora uncertainty: interrupted after " << summary.Run << " of " << summary.Planned << " samples";
    if (out == nullptr) {
        std::cerr << ".\n";
        return StopOnSignals::ExitStatus();
    }
    out->Write(UncertaintyJson(summary));
    std::vector<NamedPath> others = inputs.InputFiles();
    others.push_back({"--summary file", *summaryFile});
    const OutputFile::Kept kept = out->KeepAs(*summaryFile + ".partial", others);
    std::cerr << "; their statistics are in \"" << kept.Path << "\", and \"" << *summaryFile
              << "\" is left as it was.\n";
    for (const auto& why : {kept.PassedOver, kept.Problem}) {
        if (why) {
            std::cerr << "  " << *why << '\n';
        }
    }
    return StopOnSignals::ExitStatus();
}

}  // namespace velmora::cli
