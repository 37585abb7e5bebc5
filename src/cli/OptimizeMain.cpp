// velmora optimize: the oven settings, within given ranges, that make the line fastest, leave
// the least solvent or take the least heat, without blistering or overheating the web.

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "app/Optimizer.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "cli/ProgressLine.h"
#include "cli/Signals.h"
#include "cli/VaryOption.h"
#include "datafile/DataFile.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "report/Numbers.h"
#include "report/StudyJson.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage =
    "Usage: velmora optimize [DATAFILE] --vary KEY=LOW:HIGH ... (--maximize speed | --minimize residual|heat)\n"
    "                        [--residual W] [--margin DEGC] [--bubble-margin DEGC]\n"
    "                        [--max-web-temperature DEGC] [--max-exhaust M3_PER_MIN]\n"
    "                        [--evaluations N] [--jobs N] [-o BEST.dat] [--summary FILE.json]\n"
    "                        [--trace FILE.csv] [--set KEY=VALUE]... [--decimal-comma]\n"
    "\n"
    "Searches the box of 1 to 8 varied inputs for the best setting that keeps the limits: a\n"
    "space-filling start over the box on every core, then derivative-free local polishes\n"
    "(COBYLA) from the best distinct starts. Prints the best value, the varied inputs and the\n"
    "limits' figures there. A run that is refused or fails is an infeasible candidate.\n"
    "\n"
    "  --vary KEY=LOW:HIGH        an input and its range; zoneK_gas_temperature and\n"
    "                             zoneK_heat_coeff set both faces of zone K\n"
    "  --maximize speed           the fastest line speed (to 0.1 %) that keeps the limits;\n"
    "                             needs --residual\n"
    "  --minimize residual        the exit mean solvent weight ratio at the given speed\n"
    "  --minimize heat            the oven's convective heat to the web per kg of dry\n"
    "                             coating (kJ/kg) at the given speed\n"
    "  --residual W               exit mean solvent weight ratio at most W; without it, the\n"
    "                             inputs' target_residual when they give one\n"
    "  --margin DEGC              the wet coating stays DEGC below the pure solvent's boiling\n"
    "                             point\n"
    "  --bubble-margin DEGC       every wet coating node stays DEGC below its bubble point at\n"
    "                             its own solvent ratio (where it would boil and blister)\n"
    "  --max-web-temperature DEGC no node of the web hotter than DEGC\n"
    "  --max-exhaust M3_PER_MIN   no zone needs more exhaust air (m3/min at its gas\n"
    "                             temperature) for flammable-limit safety\n"
    "  --evaluations N            at most N runs (speed searches for the speed); default 400\n"
    "  --jobs N                   run on at most N cores (default: all); the answer is the same\n"
    "  -o BEST.dat                the inputs of the best setting as a data file\n"
    "  --summary FILE.json        its summary and the search's figures\n"
    "  --trace FILE.csv           one row per evaluation, in evaluation order\n"
    "\n"
    "The files are written together when the search ends. Interrupted (Ctrl-C, SIGTERM), it\n"
    "stops at its next evaluation, writes them for the best setting found so far (the summary\n"
    "says \"interrupted\": true) and exits with 130 or 143.\n";

// "37/400 evaluations, best 1.234, 12 s"
std::string EvaluationsDone(std::size_t done, std::size_t limit, std::optional<double> best, double seconds)
{
    char line[160];
    std::snprintf(line, sizeof line, "%zu/%zu evaluations, best %s, %.0f s", done, limit,
                  best ? ShortestNumber(*best).c_str() : "none yet", seconds);
    return line;
}

// "exit mean weight ratio 0.0199, boiling margin 5.2 degC, peak web temperature 71.3 degC",
// and the most exhaust a zone needs when that is limited.
std::string Figures(const RunSummary& s, const OptimizeLimits& limits)
{
    std::ostringstream out;
    const auto figure = [](const std::optional<double>& v) { return v ? ShortestNumber(*v) : std::string("-"); };
    out << "exit mean weight ratio " << figure(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt)
        << ", boiling margin " << figure(s.BoilingMarginC) << " degC, bubble point margin "
        << figure(s.BubblePointMarginC) << " degC, peak web temperature "
        << figure(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt) << " degC";
    if (limits.MaxZoneExhaustM3PerMin) {
        out << ", peak zone exhaust " << figure(PeakZoneExhaust(s)) << " m3/min";
    }
    return out.str();
}

}  // namespace

int OptimizeMain(std::vector<std::string_view> argv)
{
    Case inputs;
    std::vector<std::string> varies;
    std::optional<std::string> maximize;
    std::optional<std::string> minimize;
    OptimizeSettings settings;
    std::optional<std::string> bestFile;
    std::optional<std::string> summaryFile;
    std::optional<std::string> traceFile;
    const auto take = [&](std::string_view arg, Arguments& args) {
        if (arg == "--vary") {
            varies.push_back(args.Value(arg));
        } else if (arg == "--maximize") {
            TakeOnce(maximize, arg, args);
        } else if (arg == "--minimize") {
            TakeOnce(minimize, arg, args);
        } else if (arg == "--residual") {
            settings.Limits.MaxExitWeightRatio = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--margin") {
            settings.Limits.MinBoilingMarginC = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--bubble-margin") {
            settings.Limits.MinBubblePointMarginC = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--max-web-temperature") {
            settings.Limits.MaxWebTemperatureC = ParseNumber(args.Value(arg), arg);
        } else if (arg == "--max-exhaust") {
            const std::string text = args.Value(arg);
            const double limit = ParseNumber(text, arg);
            if (!(limit > 0)) {
                throw BadUsage("--max-exhaust: '" + std::string(text) + "' is not a flow above 0 m3/min");
            }
            settings.Limits.MaxZoneExhaustM3PerMin = limit;
        } else if (arg == "--evaluations") {
            settings.MaxEvaluations = ParseCount(args.Value(arg), arg);
        } else if (arg == "--jobs") {
            settings.Jobs = ParseJobs(args.Value(arg));
        } else if (arg == "-o") {
            TakeOnce(bestFile, arg, args);
        } else if (arg == "--summary") {
            TakeOnce(summaryFile, arg, args);
        } else if (arg == "--trace") {
            TakeOnce(traceFile, arg, args);
        } else {
            return false;
        }
        return true;
    };
    std::vector<OptimizeVariable> variables;
    const auto check = [&] {
        if (maximize.has_value() == minimize.has_value()) {
            throw BadUsage("give one objective: --maximize speed, --minimize residual or --minimize heat");
        }
        if (maximize && *maximize != "speed") {
            throw BadUsage("--maximize " + *maximize + ": only speed can be maximized");
        }
        if (minimize && *minimize != "residual" && *minimize != "heat") {
            throw BadUsage("--minimize " + *minimize + ": only residual or heat can be minimized");
        }
        settings.Objective = maximize                  ? OptimizeObjective::MaximizeSpeed
                             : *minimize == "residual" ? OptimizeObjective::MinimizeResidual
                                                       : OptimizeObjective::MinimizeHeat;
        if (varies.empty() || varies.size() > 8) {
            throw BadUsage("give 1 to 8 --vary KEY=LOW:HIGH");
        }
        for (const std::string& vary : varies) {
            variables.push_back(ParseBounds(vary));
        }
        const int start = OptimizeStartSize(variables.size());
        if (settings.MaxEvaluations < start) {
            throw BadUsage("--evaluations: " + std::to_string(variables.size()) + " varied inputs need at least "
                           + std::to_string(start) + " (the start alone)");
        }
    };
    if (const auto done = ReadArguments("optimize", Usage, std::move(argv), &inputs, take, check)) {
        return *done;
    }
    // Checked and opened before the search: none may be the data file or another output.
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(
            GivenOutputs({{"-o file", &bestFile}, {"--summary file", &summaryFile}, {"--trace file", &traceFile}}),
            inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("optimize", problem, Usage);
    }

    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }
    const TypedCase& base = loaded.Typed;
    // Without --residual, the product's target of the inputs, when they give one.
    if (!settings.Limits.MaxExitWeightRatio) {
        settings.Limits.MaxExitWeightRatio = base.NumberOf(&CaseInputs::TargetResidual);
    }
    if (settings.Objective == OptimizeObjective::MaximizeSpeed && !settings.Limits.MaxExitWeightRatio) {
        return ReportBadUsage("optimize",
                              BadUsage("--maximize speed needs --residual W (or the inputs' target_residual), the "
                                       "solvent allowed at the exit"),
                              Usage);
    }
    if (const auto undefined = ExhaustLimitUndefined(base, variables, settings)) {
        return ReportBadUsage("optimize", BadUsage("--max-exhaust: " + *undefined), Usage);
    }
    ProgressLine progress;
    const auto started = std::chrono::steady_clock::now();
    // A signal asks the search to stop at its next evaluation and keep what it found.
    const StopOnSignals stopOnSignals;
    const OptimizeResult result = Optimize(
        base, variables, settings,
        [&](std::size_t done, std::size_t limit, std::optional<double> best) {
            progress.Update([&](double seconds) { return EvaluationsDone(done, limit, best, seconds); });
        },
        [] { return StopOnSignals::Requested(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    progress.Finish();
    const int exitOnSignal = result.Interrupted ? StopOnSignals::ExitStatus() : 0;
    if (result.Interrupted) {
        std::cerr << "velmora optimize: interrupted after " << result.Trace.size() << " evaluations"
                  << (result.Trace.empty() ? "; nothing was evaluated, and no file is written.\n"
                                           : "; what follows is the best of those, not the search's answer.\n");
        if (result.Trace.empty()) {
            return exitOnSignal;
        }
    }

    // The trace is the record of the whole search, with or without an answer.
    OutputsTogether files;
    if (traceFile) {
        files.Add(outputs->For(traceFile), OptimizeTraceCsv(variables, result, settings.Objective));
    }
    const bool speed = settings.Objective == OptimizeObjective::MaximizeSpeed;
    if (!result.Best) {
        std::cerr << "No feasible setting found in " << result.Trace.size() << " evaluations.\n";
        if (result.LeastViolated) {
            const OptimizeEvaluation& e = result.Trace[*result.LeastViolated];
            std::cerr << "  least violated: evaluation " << e.Number;
            for (std::size_t i = 0; i < variables.size(); ++i) {
                std::cerr << ", " << variables[i].Name << " = " << ShortestNumber(e.Values[i]);
            }
            std::cerr << '\n' << "  " << (speed ? "at the data file's speed: " : "") << Figures(e.Summary, settings.Limits) << '\n';
        } else {
            std::cerr << "  every candidate was refused or failed";
            const std::string& message = result.Trace.front().Summary.Message;
            std::cerr << (message.empty() ? std::string() : ": " + message) << '\n';
        }
        const bool traced = files.Write("optimize");
        return exitOnSignal != 0 ? exitOnSignal : traced ? Refused : Failed;
    }

    const OptimizeEvaluation& best = result.Trace[*result.Best];
    const RunSummary& s = best.Summary;
    const bool residual = settings.Objective == OptimizeObjective::MinimizeResidual;
    std::cout << (speed ? "speed_m_per_min " : residual ? "exit_mean_weight_ratio " : "heat_to_web_kj_per_kg_dry ")
              << ShortestNumber(*best.Value) << '\n';
    for (std::size_t i = 0; i < variables.size(); ++i) {
        std::cout << variables[i].Name << ' ' << ShortestNumber(best.Values[i]) << '\n';
    }
    if (!residual) {
        std::cout << "exit_mean_weight_ratio " << ShortestNumber(s.Exit->MeanWeightRatio) << '\n';
    }
    if (s.BoilingMarginC) {
        std::cout << "boiling_margin_c " << ShortestNumber(*s.BoilingMarginC) << '\n';
    }
    if (s.BubblePointMarginC) {
        std::cout << "bubble_point_margin_c " << ShortestNumber(*s.BubblePointMarginC) << '\n';
    }
    std::cout << "peak_web_temperature_c " << ShortestNumber(s.Peak->WebTemperatureC) << '\n';
    if (settings.Limits.MaxZoneExhaustM3PerMin) {
        std::cout << "peak_zone_exhaust_m3_per_min " << ShortestNumber(*PeakZoneExhaust(s)) << '\n';
    }
    std::cout << std::flush;
    std::cerr << "Best of " << result.Trace.size() << " evaluations (" << result.Feasible << " feasible, "
              << result.Runs << " runs) at evaluation " << best.Number << "; "
              << (result.Interrupted ? "the search was interrupted."
                  : result.Converged ? "the local search converged."
                                     : "the evaluations ran out before it converged.")
              << '\n';

    for (std::size_t i = 0; i < variables.size() && i < result.AtBound.size(); ++i) {
        if (result.AtBound[i] != 0) {
            const OptimizeVariable& v = variables[i];
            std::cerr << "Warning: " << v.Name << " is at the " << (result.AtBound[i] < 0 ? "low" : "high")
                      << " end of its range (" << ShortestNumber(result.AtBound[i] < 0 ? v.Low : v.High)
                      << "): the range, not the drying, decides it; widen it to see whether a better setting lies"
                         " beyond, or accept it.\n";
        }
    }

    bool written = true;
    if (bestFile) {
        const MemorySheet bestSheet = SheetOf(CaseWith(base, CandidateValues(variables, best, settings.Objective)));
        if (const auto unwritable = UnwritableValue(bestSheet)) {
            loaded.Console.ShowMessage(*unwritable);
            written = false;
        } else {
            files.Add(outputs->For(bestFile), DataFileText(bestSheet));
        }
    }
    if (summaryFile) {
        const char* objective = speed ? "maximize speed" : residual ? "minimize residual" : "minimize heat";
        std::vector<std::string> names;
        for (const OptimizeVariable& v : variables) {
            names.push_back(v.Name);
        }
        const SearchFigures search{.Objective = objective,
                                   .Value = best.Value,
                                   .Names = std::move(names),
                                   .Values = best.Values,
                                   .Evaluation = best.Number,
                                   .Evaluations = result.Trace.size(),
                                   .Feasible = result.Feasible,
                                   .Runs = result.Runs,
                                   .Converged = result.Converged,
                                   .Interrupted = result.Interrupted,
                                   .AtBound = result.AtBound,
                                   .TimeS = seconds};
        files.Add(outputs->For(summaryFile), SummaryWithSearchJson(s, search));
    }
    written = files.Write("optimize") && written;
    if (exitOnSignal != 0) {
        return exitOnSignal;
    }
    return written ? Finished : Failed;
}

}  // namespace velmora::cli
