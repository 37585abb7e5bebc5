// Whole runs through the run command, in process, result file included.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/RunCommand.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"

namespace {

using namespace velmora;

class QuietHost final : public Host
{
public:
    void ShowMessage(const std::string& text) override { lastMessage = text; }
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override {}
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }

    std::string lastMessage;
};

std::string ResultPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The runs of the sheet.
void RunSheet(benchmark::State& state, MemorySheet& sheet)
{
    Session session;
    QuietHost host;
    for (auto _ : state) {
        if (RunCommand(ConvertSheet(sheet), session, host).Outcome != RunOutcome::Finished
            || !host.lastMessage.empty()) {
            state.SkipWithError(("the run did not finish: " + host.lastMessage).c_str());
            break;
        }
    }
    state.counters["increments"] = session.Control.TotalIncrements;
    std::filesystem::remove(sheet.text(SaveFileNameField));
}

// The default inputs: four zones, 10 layers, 116 increments.
void BM_DefaultRun(benchmark::State& state)
{
    MemorySheet sheet;
    sheet.setText(SaveFileNameField, ResultPath("velmora-bench-default.txt"));
    RunSheet(state, sheet);
}
BENCHMARK(BM_DefaultRun)->Unit(benchmark::kMillisecond);

// Every zone in use at an increment of 0.5 cm: 4000 increments, with the default 10
// layers or the largest number the inputs allow, 24.
void LongSheet(MemorySheet& sheet, const char* resultName, const char* layers)
{
    sheet.setText(SaveFileNameField, ResultPath(resultName));
    sheet.setText(LayerCountField, layers);
    sheet.setText(ZIncrementField, "0.5");
    for (int zone = 5; zone <= 14; ++zone) {
        const char* texts[] = {"142.1", "60.0", "60.0", "0.0", "40.0", "9.0"};
        for (int i = 0; i < 6; ++i) {
            sheet.setText(ZoneField(zone, i), texts[i]);
        }
    }
}

void BM_LongRun(benchmark::State& state)
{
    MemorySheet sheet;
    LongSheet(sheet, "velmora-bench-long.txt", "10");
    RunSheet(state, sheet);
}
BENCHMARK(BM_LongRun)->Unit(benchmark::kMillisecond);

void BM_HeavyRun(benchmark::State& state)
{
    MemorySheet sheet;
    LongSheet(sheet, "velmora-bench-heavy.txt", "24");
    RunSheet(state, sheet);
}
BENCHMARK(BM_HeavyRun)->Unit(benchmark::kMillisecond);

// A velmora command started and waited for, its output to /dev/null.
void StartCommand(benchmark::State& state, std::vector<std::string> args)
{
    std::vector<std::string> words = {VELMORA_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0
            || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the velmora command did not run");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Process start: `velmora --version`. What is left of it is the dynamic loader's work on libc
// and libm and the C++ runtime's own start: velmora links the runtime in and none of the
// studies' libraries.
void BM_ProcessStart(benchmark::State& state)
{
    StartCommand(state, {"--version"});
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A study's start: `velmora sweep --help`, which velmora hands to velmora-studies beside it
// (two program starts, the second loading the thread and optimiser libraries).
void BM_StudyProcessStart(benchmark::State& state)
{
    StartCommand(state, {"sweep", "--help"});
}
BENCHMARK(BM_StudyProcessStart)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
