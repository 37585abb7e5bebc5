// velmora max-speed: the largest line speed that leaves at most a given solvent at the exit.

#include <iostream>
#include <optional>
#include <string>

#include "app/Studies.h"
#include "cli/CommandCase.h"
#include "cli/CommandLine.h"
#include "cli/CommandOutputs.h"
#include "cli/Commands.h"
#include "engine/SimulationState.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "report/Format.h"
#include "report/Numbers.h"
#include "report/Summary.h"

namespace velmora::cli {
namespace {

constexpr const char* Usage =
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

}  // namespace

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
    if (const auto done = ReadArguments("max-speed", Usage, std::move(argv), &inputs, take)) {
        return *done;
    }
    std::optional<CommandOutputs> outputs;
    try {
        outputs.emplace(GivenOutputs({{"--summary file", &summaryFile}}), inputs);
    } catch (const BadUsage& problem) {
        return ReportBadUsage("max-speed", problem, Usage);
    }

    CommandCase loaded(inputs);
    if (const auto failed = loaded.Load()) {
        return *failed;
    }
    const TypedCase& base = loaded.Typed;
    // Without --residual, the product's target of the inputs, when they give one.
    if (!residual) {
        residual = base.NumberOf(&CaseInputs::TargetResidual);
    }
    if (!residual) {
        return ReportBadUsage("max-speed", BadUsage("--residual W is needed (or the inputs' target_residual)"), Usage);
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
        const auto initial = base.NumberOf(&CaseInputs::SolventWeightRatio);
        if (initial && !(*residual < *initial)) {
            throw BadUsage("--residual " + ShortestNumber(*residual)
                           + " is not below the initial weight ratio of solvent " + ShortestNumber(*initial)
                           + ": it must lie from " + ShortestNumber(HaltWeightRatio) + " up to, but not including, "
                           + ShortestNumber(*initial));
        }
        if (target.MinBoilingMarginC && !(*target.MinBoilingMarginC >= 0)) {
            throw BadUsage("--margin " + ShortestNumber(*target.MinBoilingMarginC)
                           + " is below 0: it must be 0 degC or more");
        }
        if (target.MinBubblePointMarginC && !(*target.MinBubblePointMarginC >= 0)) {
            throw BadUsage("--bubble-margin " + ShortestNumber(*target.MinBubblePointMarginC)
                           + " is below 0: it must be 0 degC or more");
        }
    } catch (const BadUsage& problem) {
        return ReportBadUsage("max-speed", problem, Usage);
    }
    const SpeedSearch search = FindMaxSpeed(base, target, SpeedScan::MapWindows);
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

}  // namespace velmora::cli
