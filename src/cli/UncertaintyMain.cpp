// velmora uncertainty: the case's inputs drawn from their spreads, a run per sample on all
// cores; the outputs' spread, the chance of failing each limit and which input matters most.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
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
    "                           [--from-fit FIT.json] [--summary FILE.json]\n"
    "                           [--samples-csv FILE.csv] [--shard I/N]\n"
    "                           [--chart FILE.png|FILE.svg] [--decimal-comma]\n"
    "       velmora uncertainty [DATAFILE] --spread ... --merge SHARD.csv... [--summary FILE.json]\n"
    "                           [--chart FILE.png|FILE.svg]\n"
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
    "  --from-fit FIT.json the constants of a velmora fit --report drawn together from the\n"
    "                      fit's estimates, standard errors and correlation (one input,\n"
    "                      from_fit, to the sensitivity); a constant the fit could not\n"
    "                      identify is refused\n"
    "  --summary FILE.json the statistics as JSON\n"
    "  --chart FILE        each output's histogram with the limits marked, and with\n"
    "                      --sensitivity a tornado chart of the indices, as a PNG picture or\n"
    "                      an SVG drawing (drawn by velmora-chart, as velmora chart draws)\n"
    "  --samples-csv FILE.csv  every run a line, written as the samples finish: sample,\n"
    "                      (with --sensitivity) matrix A, B or ABk, the inputs drawn, status,\n"
    "                      message and the figures\n"
    "  --shard I/N         run only the samples whose number minus 1 is I-1 modulo N (each\n"
    "                      sample with all its runs), so that N machines share a study\n"
    "  --merge SHARD.csv...  run nothing: the statistics of the shards' --samples-csv tables,\n"
    "                      the same to the bit as one machine's, given the study's own\n"
    "                      DATAFILE, --set, --spread, --from-fit, --samples, --seed and\n"
    "                      --sensitivity (the limits may differ); a table of another study, a\n"
    "                      sample missing or given twice is refused with its file and line\n"
    "  --jobs N            run on at most N cores (default: all)\n"
    "\n"
    "Interrupted (Ctrl-C, SIGTERM), it tells the statistics of the samples done, writes the\n"
    "summary to FILE.json.partial and the runs done to FILE.csv.partial and exits with 130 or\n"
    "143 (no chart is drawn); a second Ctrl-C ends it at once.\n";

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

// The whole text of a file the study reads. Throws runtime_error naming the file.
std::string FileText(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        throw std::runtime_error("cannot read \"" + path + "\": it is a directory");
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) {
        text << in.rdbuf();
    }
    if (!in || in.bad()) {
        throw std::runtime_error("cannot read \"" + path + "\": " + (errno != 0 ? std::strerror(errno) : "read error"));
    }
    return text.str();
}

}  // namespace

int UncertaintyMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::vector<std::string> spreadTexts;
    std::optional<std::string> summaryFile, chartFile, jobsText, samplesText, seedText, residualText, marginText, bubbleText,
        webText, exhaustText, samplesCsv, shardText, fitFile;
    std::vector<std::string> mergeTables;
    bool merging = false;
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
        } else if (arg == "--samples-csv") {
            TakeOnce(samplesCsv, arg, args);
        } else if (arg == "--shard") {
            TakeOnce(shardText, arg, args);
        } else if (arg == "--from-fit") {
            TakeOnce(fitFile, arg, args);
        } else if (arg == "--merge") {
            // The tables up to the next option.
            merging = true;
            while (args.Peek() && !args.Peek()->starts_with("-")) {
                mergeTables.emplace_back(args.Next());
            }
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
        if (spreadTexts.empty() && !fitFile) {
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
        settings.Share = shardText ? ParseShard(*shardText) : Shard{};
        if (merging && mergeTables.empty()) {
            throw BadUsage("--merge: give the shards' --samples-csv tables");
        }
        if (merging && (shardText || samplesCsv)) {
            throw BadUsage("--merge runs nothing: it takes no --shard or --samples-csv");
        }
        if (samplesCsv == "-") {
            throw BadUsage("--samples-csv: give a file (standard output has the table)");
        }
        const std::vector<NamedPath> given =
            GivenOutputs(
            {{"--summary file", &summaryFile}, {"--samples-csv file", &samplesCsv}, {"--chart file", &chartFile}});
        std::vector<NamedPath> read;
        for (const std::string& table : mergeTables) {
            read.push_back({"--merge table", table});
        }
        if (fitFile) {
            read.push_back({"--from-fit report", *fitFile});
        }
        if (const auto conflict = OutputConflict(given, read)) {
            throw BadUsage(*conflict);
        }
        outputs.emplace(given, inputs);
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
    std::vector<std::pair<std::string, std::string>> tables;
    try {
        if (fitFile) {
            settings.FromFit = ReadFitDraw(FileText(*fitFile), *fitFile);
            if (const auto both = SpreadAndFitted(settings)) {
                return ReportBadUsage("uncertainty",
                                      BadUsage("--spread " + both->first + ": " + both->second
                                               + " is drawn from --from-fit " + *fitFile + " already"),
                                      Usage);
            }
        }
        for (const std::string& table : mergeTables) {
            tables.emplace_back(table, FileText(table));
        }
    } catch (const UncertaintyFileError& problem) {
        std::cerr << "velmora uncertainty: " << problem.what() << '\n';
        return Refused;
    } catch (const std::runtime_error& problem) {
        std::cerr << "velmora uncertainty: " << problem.what() << '\n';
        return Failed;
    }
    OutputFile* out = outputs->For(summaryFile);
    if (merging) {
        UncertaintyOutcome merged;
        try {
            merged = MergeUncertainty(loaded.Typed, settings, tables);
        } catch (const UncertaintyFileError& problem) {
            std::cerr << "velmora uncertainty: " << problem.what() << '\n';
            return Refused;
        }
        PrintTable(merged.Summary);
        std::cout << std::flush;
        if (out != nullptr && !WriteWholeOrSay("uncertainty", out, UncertaintyJson(merged.Summary))) {
            return Failed;
        }
        return chartFile ? DrawChart(*chartProgram, merged.Summary, summaryFile, *chartFile) : Finished;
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
    // The runs go out as their blocks finish, in sample order, to a temporary file that takes
    // the place of --samples-csv only once the study is complete.
    OutputFile* runsOut = outputs->For(samplesCsv);
    if (runsOut != nullptr) {
        runsOut->Write(UncertaintyCsvHeader(settings));
        hooks.Run = [&](const UncertaintyRun& run) { runsOut->Write(UncertaintyCsvRow(settings, run)); };
    }
    const StopOnSignals stopOnSignals;
    const UncertaintyOutcome outcome = RunUncertainty(loaded.Typed, settings, hooks);
    const UncertaintySummary& summary = outcome.Summary;
    if (summary.Interrupted && progress.Shown()) {
        std::cerr << '\n';
    }
    PrintTable(summary);
    std::cout << std::flush;
    if (!summary.Interrupted) {
        if (runsOut != nullptr) {
            runsOut->Commit();
        }
        if (out != nullptr) {
            WriteWhole(out, UncertaintyJson(summary));
        }
        return chartFile ? DrawChart(*chartProgram, summary, summaryFile, *chartFile) : Finished;
    }
    std::cerr << "velmora uncertainty: interrupted after " << summary.Run << " of " << summary.Planned << " samples";
    // What was done is kept beside each output, never over a file the study read or writes.
    std::vector<NamedPath> others = inputs.InputFiles();
    for (const NamedPath& file : GivenOutputs({{"--summary file", &summaryFile},
                                               {"--samples-csv file", &samplesCsv},
                                               {"--from-fit report", &fitFile}})) {
        others.push_back(file);
    }
    std::vector<std::optional<std::string>> why;
    if (out != nullptr) {
        out->Write(UncertaintyJson(summary));
        const OutputFile::Kept kept = out->KeepAs(*summaryFile + ".partial", others);
        std::cerr << "; their statistics are in \"" << kept.Path << "\", and \"" << *summaryFile
                  << "\" is left as it was";
        why.insert(why.end(), {kept.PassedOver, kept.Problem});
    }
    if (runsOut != nullptr) {
        const OutputFile::Kept kept = runsOut->KeepAs(*samplesCsv + ".partial", others);
        std::cerr << "; their runs are in \"" << kept.Path << "\", and \"" << *samplesCsv
                  << "\" is left as it was (the new table is partial)";
        why.insert(why.end(), {kept.PassedOver, kept.Problem});
    }
    std::cerr << ".\n";
    for (const auto& reason : why) {
        if (reason) {
            std::cerr << "  " << *reason << '\n';
        }
    }
    return StopOnSignals::ExitStatus();
}

}  // namespace velmora::cli
