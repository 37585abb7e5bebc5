#include "cli/CommandLine.h"

#include <algorithm>
#include <iostream>

#include "app/MessageLines.h"
#include "app/Studies.h"
#include "input/Conversion.h"

namespace velmora::cli {

void ConsoleHost::ShowMessage(const std::string& text)
{
    last_ = text;
    std::cerr << text << '\n' << std::flush;
}

void ConsoleHost::ShowDetailedMessage(const std::string& text, const MessageDetails& details)
{
    last_ = text;
    const bool comma = inputs_ != nullptr && inputs_->DecimalSeparator == ',';
    const std::string hint = comma
                                 ? "numbers are read with \",\" (--decimal-comma); without it they are read with \".\""
                                 : "numbers are read with \".\"; give --decimal-comma for numbers written with \",\"";
    std::cerr << text << '\n';
    for (const std::string& line :
         inputs_ != nullptr ? inputs_->DetailLines(details, hint) : DetailLines(details, {}, hint)) {
        std::cerr << "  " << line << '\n';
    }
    std::cerr << std::flush;
}

void ConsoleHost::ShowWarning(const std::string& text)
{
    std::cerr << "Warning: " << text << '\n' << std::flush;
}

void ConsoleHost::ShowFinishDialog()
{
    std::cout << FinishText << '\n' << std::flush;
}

std::string Arguments::Value(std::string_view option)
{
    if (Done()) {
        throw BadUsage(std::string(option) + " needs a value");
    }
    return std::string(Next());
}

FieldOverride ParseOverride(std::string_view text, std::string_view option)
{
    try {
        return velmora::ParseOverride(text, std::string(option) + " ");
    } catch (const CaseError& error) {
        throw BadUsage(std::string(option) + ": " + error.what());
    }
}

double ParseNumber(std::string_view text, std::string_view what)
{
    const std::optional<double> value = TextToFloat(text, '.');
    if (!value) {
        throw BadUsage(std::string(what) + ": '" + std::string(text) + "' is not a number");
    }
    return *value;
}

int ParseCount(std::string_view text, std::string_view what)
{
    const std::optional<std::int32_t> value = TextToInt(text);
    if (!value || *value < 1) {
        throw BadUsage(std::string(what) + ": '" + std::string(text) + "' is not a whole number of 1 or more");
    }
    return *value;
}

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

int ParseJobs(std::string_view text)
{
    const int jobs = ParseCount(text, "--jobs");
    if (jobs > MaxJobs) {
        throw BadUsage("--jobs " + std::string(text) + ": at most " + std::to_string(MaxJobs)
                       + " (more threads than cores only slow a study down)");
    }
    return jobs;
}

bool TakeCaseArgument(Case& inputs, std::string_view arg, Arguments& args)
{
    try {
        if (arg == "--set") {
            inputs.Set(args.Value(arg), "--set ");
        } else if (arg == "--decimal-comma") {
            inputs.DecimalSeparator = ',';
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            inputs.SetDataFile(std::string(arg));
        }
    } catch (const CaseError& error) {
        throw BadUsage(error.kind() == CaseError::Kind::SecondDataFile ? std::string(error.what())
                                                                       : "--set: " + std::string(error.what()));
    }
    return true;
}

bool IsHelp(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}

std::optional<int> ReadArguments(std::string_view command, std::string_view usage, std::vector<std::string_view> argv,
                                 Case* inputs, const OptionTaker& take, const std::function<void()>& check)
{
    Arguments args(std::move(argv));
    try {
        while (!args.Done()) {
            const std::string_view arg = args.Next();
            if (IsHelp(arg)) {
                std::cout << usage;
                return Finished;
            }
            if (!take(arg, args) && !(inputs != nullptr && TakeCaseArgument(*inputs, arg, args))) {
                throw BadUsage("unknown option '" + std::string(arg) + "'");
            }
        }
        if (check) {
            check();
        }
    } catch (const BadUsage& problem) {
        return ReportBadUsage(command, problem, usage);
    }
    return std::nullopt;
}

void TakeOnce(std::optional<std::string>& target, std::string_view option, Arguments& args)
{
    if (target) {
        throw BadUsage(std::string(option) + " given twice");
    }
    target = args.Value(option);
}

int ReportBadUsage(std::string_view command, const BadUsage& problem, std::string_view usage)
{
    std::cerr << "velmora " << command << ": " << problem.what() << '\n'
              << usage.substr(0, usage.find('\n') + 1) << "Try 'velmora " << command << " --help' for more.\n";
    return UsageError;
}

}  // namespace velmora::cli
