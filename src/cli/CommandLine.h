#pragma once

// What the commands of the velmora program share: exit statuses, the console host,
// argument reading and the inputs of a case (defaults or a data file, then --set).

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Case.h"
#include "app/Host.h"
#include "report/OutputFile.h"

namespace velmora {
struct Shard;
}

namespace velmora::cli {

// A command line that cannot be carried out as given; what() names the problem.
class BadUsage : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Messages the window would show go to stderr, one a line, each with its detail lines
// indented by two blanks; a completed run says so on stdout. Knowing the case, the details
// say where a field's text came from (--set, the data file's line). The last message is
// kept: a summary says why a run was refused or failed, also when the data file stopped it
// before the run began.
class ConsoleHost final : public Host
{
public:
    explicit ConsoleHost(const Case* inputs = nullptr)
        : inputs_(inputs)
    {
    }
    void ShowMessage(const std::string& text) override;
    void ShowDetailedMessage(const std::string& text, const MessageDetails& details) override;
    void ShowWarning(const std::string& text) override;
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override;
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }

    // The last message shown (not a warning); empty while none has been.
    const std::string& LastMessage() const { return last_; }

private:
    const Case* inputs_;
    std::string last_;
};

// The arguments after the command's name, read one by one.
class Arguments
{
public:
    explicit Arguments(std::vector<std::string_view> args)
        : args_(std::move(args))
    {
    }

    bool Done() const { return next_ >= args_.size(); }
    std::string_view Next() { return args_[next_++]; }
    // The argument Next would return, without taking it; nothing when none is left.
    std::optional<std::string_view> Peek() const { return Done() ? std::nullopt : std::optional(args_[next_]); }
    // The argument after an option that takes one.
    std::string Value(std::string_view option);

private:
    std::vector<std::string_view> args_;
    std::size_t next_ = 0;
};

// KEY=VALUE given to an option (--set, --vary): the fields the key names and the value.
// Throws BadUsage naming the option and what is wrong.
FieldOverride ParseOverride(std::string_view text, std::string_view option);

// Takes the argument just read (and the value after it) when it belongs to the case:
// --set KEY=VALUE, --decimal-comma (numbers in the data file and --set written with ",")
// or the data file. False when it is not one of these; throws BadUsage for one that is wrong.
bool TakeCaseArgument(Case& inputs, std::string_view arg, Arguments& args);

// A number given to an option, written with "." whatever --decimal-comma says. Throws
// BadUsage naming the option (`what`) and the text.
double ParseNumber(std::string_view text, std::string_view what);

// A whole number of 1 or more given to an option. Throws BadUsage naming it.
int ParseCount(std::string_view text, std::string_view what);

// The share given to --shard I/N: I from 1 to N. Throws BadUsage naming --shard.
Shard ParseShard(std::string_view text);

// The cores given to --jobs: a whole number from 1 to MaxJobs. Throws BadUsage naming --jobs.
int ParseJobs(std::string_view text);

// True when the option is a help request.
bool IsHelp(std::string_view arg);

// What a command does with an argument of its own: true when it took it (and any value
// after it from the arguments), false when it does not know it.
using OptionTaker = std::function<bool(std::string_view arg, Arguments& args)>;

// Reads a command's arguments: --help, the command's own options through take, then the
// case options (--set, --decimal-comma, the data file) when inputs is given. Returns the
// exit status when the command is done already: help shown, or a usage error reported
// (check, if given, may throw BadUsage for what is missing once all is read).
std::optional<int> ReadArguments(std::string_view command, std::string_view usage, std::vector<std::string_view> argv,
                                 Case* inputs, const OptionTaker& take, const std::function<void()>& check = {});

// The value of an option that may be given once. Throws BadUsage the second time.
void TakeOnce(std::optional<std::string>& target, std::string_view option, Arguments& args);

// Tells the user what is wrong with the command line, with the command's usage line and
// where to find more; returns the usage error status.
int ReportBadUsage(std::string_view command, const BadUsage& problem, std::string_view usage);

}  // namespace velmora::cli
