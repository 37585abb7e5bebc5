// What the velmora commands do to the files a user already has: every output is refused
// when it would destroy an input or another output, written whole or not at all, never
// interleaved with another run's, and a study interrupted keeps what it finished.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TempDir.h"

extern char** environ;

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
namespace fs = std::filesystem;

struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

// Runs `velmora args` in dir through the shell (after `prefix`, e.g. a ulimit), with
// stdout and stderr to files; the exit status and what it printed.
Outcome Velmora(const TempDir& dir, const std::string& args, const std::string& prefix = "")
{
    const std::string command = "cd '" + dir.path().string() + "' && " + prefix
                                + " env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C '" VELMORA_CLI "' "
                                + args + " >../" + dir.path().filename().string() + ".out 2>../"
                                + dir.path().filename().string() + ".err </dev/null";
    const int raw = std::system(command.c_str());
    const fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
    const fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(out.string()), ReadBytes(err.string())};
    fs::remove(out);
    fs::remove(err);
    return o;
}

// The default inputs with a coarse increment of z, so that every command here is quick.
std::string QuickDataFile()
{
    const std::vector<std::string> values = {
        "1.0",   "0.4",     "0.0005", "0.001", "-2000.0", "0.25",    "-0.0213", "2.92",   "10.0", "1.37",
        "0.3",   "0.00069", "7600.0", "72.1",  "4.18295", "1261.46", "221.982", "0.0143", "0.01", "0.6",
        "0.8",   "20.0",    "180.0",  "20.0",  "20.0",    "0.0",     "9.0",     "9.0",    "10",   "10.0",
        "100.0", "40.0",    "40.0",   "0.0",   "40.0",    "9.0",     "200.0",   "50.0",   "50.0", "0.0",
        "40.0",  "9.0",     "100.0",  "60.0",  "60.0",    "0.0",     "40.0",    "9.0",
    };
    std::string text;
    for (std::size_t i = 0; i < 108; ++i) {
        text += "value " + std::to_string(i + 1) + " = " + (i < values.size() ? values[i] : "") + "\r\n";
    }
    return text;
}

std::vector<std::string> Entries(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every writer against every target that must not be written: the status, the message
// and the target's bytes, which stay as they were; no temporary file stays behind.
TEST(SafeOutputs, EveryWriterRefusesOrFailsWithTheTargetUnchanged)
{
    struct Writer
    {
        const char* name;
        std::string data;     // the data file's name
        std::string command;  // OUT stands for the target
    };
    std::vector<Writer> writers = {
        {"RunCsv", "d.dat", "run d.dat -o /dev/null --csv OUT"},
        {"RunSummary", "d.dat", "run d.dat -o /dev/null --summary OUT"},
        {"Inputs", "d.dat", "inputs d.dat -o OUT"},
        {"Sweep", "d.dat", "sweep d.dat --vary speed=0.6:1.2:12 --jobs 1 -o OUT"},
        {"MaxSpeed", "d.dat", "max-speed d.dat --residual 0.05 --summary OUT"},
        {"CheckAccuracy", "d.dat", "check-accuracy d.dat --summary OUT"},
    };
#ifdef VELMORA_CHART_BUILT
    writers.push_back({"Chart", "d.svg", "chart d.svg -o OUT"});
    writers.push_back(
        {"UncertaintyChart", "d.svg", "uncertainty d.svg --spread speed=normal:0.01 --samples 4 --jobs 1 --chart OUT"});
#endif
    struct Target
    {
        const char* name;
        std::string path;  // DATA stands for the data file's name
        int status;
        std::string message;
        std::string prefix;
    };
    const std::vector<Target> targets = {
        {"DataFile", "DATA", 2, "is the data file", ""},
        {"DataFileOtherSpelling", "./sub.svg/../DATA", 2, "is the data file", ""},
        {"SymbolicLink", "soft-DATA", 2, "is the data file", ""},
        {"HardLink", "hard-DATA", 2, "is the data file", ""},
        {"Fifo", "pipe.svg", 3, "Is a FIFO", ""},
        {"Directory", "sub.svg", 3, "Is a directory", ""},
        {"FullDevice", "full.svg", 3, "No space left on device", ""},  // a link to /dev/full
        {"MissingDirectory", "none/out.svg", 3, "No such file or directory", ""},
        {"ReadOnlyDirectory", "locked/out.svg", 3, "Permission denied", ""},
        {"SizeLimitPartWay", "old.svg", 3, "File too large", "ulimit -f 1;"},
        {"SolventLibrary", "lib.svg", 2, "is the solvent library", "VELMORA_MATERIALS=mat"},  // a link to it
    };
    const std::string library = ReadBytes(VELMORA_MATERIALS_DIR "/solvents.csv");
    const std::string data = QuickDataFile();
    for (const Writer& w : writers) {
        for (const Target& t : targets) {
            SCOPED_TRACE(std::string(w.name) + " into " + t.name);
            if (std::string(t.name) == "ReadOnlyDirectory" && ::geteuid() == 0) {
                continue;  // permissions do not bind the superuser
            }
            TempDir dir;
            WriteBytes(dir.file(w.data), data);
            fs::create_symlink(w.data, dir.file("soft-" + w.data));
            fs::create_hard_link(dir.file(w.data), dir.file("hard-" + w.data));
            fs::create_directory(dir.file("sub.svg"));
            fs::create_symlink("/dev/full", dir.file("full.svg"));
            fs::create_directory(dir.file("locked"));
            fs::permissions(dir.file("locked"), fs::perms::owner_read | fs::perms::owner_exec);
            ASSERT_EQ(::mkfifo(dir.file("pipe.svg").c_str(), 0600), 0);
            WriteBytes(dir.file("old.svg"), "the file the user had\r\n");
            fs::create_directory(dir.file("mat"));
            WriteBytes(dir.file("mat/solvents.csv"), library);
            fs::create_symlink("mat/solvents.csv", dir.file("lib.svg"));
            const std::vector<std::string> before = Entries(dir);

            std::string path = t.path;
            if (const auto at = path.find("DATA"); at != std::string::npos) {
                path.replace(at, 4, w.data);
            }
            std::string command = w.command;
            command.replace(command.find("OUT"), 3, path);
            const Outcome o = Velmora(dir, command, t.prefix);
            EXPECT_EQ(o.status, t.status) << o.err;
            EXPECT_NE(o.err.find(t.message), std::string::npos) << o.err;
            EXPECT_EQ(ReadBytes(dir.file(w.data)), data);
            EXPECT_EQ(ReadBytes(dir.file("old.svg")), "the file the user had\r\n");
            EXPECT_EQ(ReadBytes(dir.file("mat/solvents.csv")), library);
            EXPECT_EQ(Entries(dir), before);
        }
    }
}

// The result file is written beside its target and put in place as the run ends: over the
// data file or the library the run reads it is refused, and a write that fails part-way
// (the size limit) leaves the file the user had as it was, with nothing beside it.
TEST(SafeOutputs, TheResultFileIsReplacedWholeOrNotAtAll)
{
    const struct
    {
        const char* name;
        std::string target;
        int status;
        std::string message;
        std::string prefix;
    } cases[] = {
        {"DataFile", "d.dat", 2, "is the data file", ""},
        {"SolventLibrary", "mat/solvents.csv", 2, "is the solvent library", "VELMORA_MATERIALS=mat"},
        {"SizeLimitPartWay", "old.txt", 3, "Can not write the result file old.txt: File too large", "ulimit -f 4;"},
        {"Directory", "sub", 3, "File can not open!", ""},
    };
    const std::string library = ReadBytes(VELMORA_MATERIALS_DIR "/solvents.csv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.file("d.dat"), QuickDataFile());
        WriteBytes(dir.file("old.txt"), "the results the user had\r\n");
        fs::create_directory(dir.file("sub"));
        fs::create_directory(dir.file("mat"));
        WriteBytes(dir.file("mat/solvents.csv"), library);
        const std::vector<std::string> before = Entries(dir);
        const Outcome o = Velmora(dir, "run d.dat -o " + c.target, c.prefix);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("velmora-tmp"), std::string::npos) << o.err;
        EXPECT_EQ(ReadBytes(dir.file("d.dat")), QuickDataFile());
        EXPECT_EQ(ReadBytes(dir.file("old.txt")), "the results the user had\r\n");
        EXPECT_EQ(ReadBytes(dir.file("mat/solvents.csv")), library);
        EXPECT_EQ(Entries(dir), before);
    }
}

// One run's outputs are distinct files: none overwrites another, and nothing is written.
TEST(SafeOutputs, ARunsOutputsMayNotBeOneFile)
{
    TempDir dir;
    for (const std::string args : {"run -o r.txt --csv r.txt", "run -o r.txt --summary ./r.txt",
                                   "run -o r.txt --csv x --summary x", "run --summary result.txt"}) {
        SCOPED_TRACE(args);
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("one would overwrite the other"), std::string::npos) << o.err;
        EXPECT_TRUE(Entries(dir).empty());
    }
}

// A data file the loader refuses stays as it was, also when the summary names it.
TEST(SafeOutputs, ARefusedDataFileIsNotReplacedByTheSummary)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), "not a data file\n");
    const Outcome o = Velmora(dir, "run d.dat --summary d.dat");
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(ReadBytes(dir.file("d.dat")), "not a data file\n");
}

pid_t Start(const TempDir& dir, const std::vector<std::string>& args)
{
    std::vector<std::string> all = {
        "/bin/sh", "-c", "cd '" + dir.path().string() + "' && exec '" VELMORA_CLI "' \"$@\" >/dev/null 2>err.txt",
        "velmora"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two runs into one result file: the second waits for the first or is turned away with a
// message; the file is never the two interleaved.
TEST(SafeOutputs, TwoRunsIntoOneResultFileNeverInterleave)
{
    TempDir dir;
    const pid_t first = Start(dir, {"run", "-o", "result.txt"});
    const pid_t second = Start(dir, {"run", "-o", "result.txt"});
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const int a = Wait(first);
    const int b = Wait(second);
    EXPECT_TRUE((a == 0 || a == 3) && (b == 0 || b == 3) && (a == 0 || b == 0)) << a << " " << b;
    const std::string reference = ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt");
    EXPECT_EQ(ReadBytes(dir.file("result.txt")), reference);

    // Held by another for longer than a run waits: refused, and the file is left alone.
    const int fd = ::open(dir.file("result.txt").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const Outcome o = Velmora(dir, "run -o result.txt");
    ::close(fd);
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find("is being written by another run"), std::string::npos) << o.err;
    EXPECT_EQ(ReadBytes(dir.file("result.txt")), reference);
}

// The number of lines of a file.
std::size_t Lines(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// SIGINT or SIGTERM into a long sweep: the finished rows are kept as OUT.partial in case
// order, the older OUT is left untouched, and the exit status tells which signal it was.
TEST(SafeOutputs, AnInterruptedSweepKeepsItsFinishedRows)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir dir;
        WriteBytes(dir.file("d.dat"), QuickDataFile());
        WriteBytes(dir.file("out.csv"), "an older sweep\r\n");
        const pid_t sweep =
            Start(dir, {"sweep", "d.dat", "--vary", "speed=0.5:1.5:100000", "--jobs", "1", "-o", "out.csv"});
        ASSERT_GT(sweep, 0);
        // Waits until the rows stream into the temporary file beside out.csv.
        bool streaming = false;
        for (int i = 0; i < 600 && !streaming; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const std::string& name : Entries(dir)) {
                streaming =
                    streaming || (name.starts_with("out.csv.velmora-tmp-") && Lines(ReadBytes(dir.file(name))) >= 4);
            }
        }
        ASSERT_TRUE(streaming);
        ::kill(sweep, signal);
        EXPECT_EQ(Wait(sweep), 128 + signal);

        EXPECT_EQ(ReadBytes(dir.file("out.csv")), "an older sweep\r\n");
        const std::string partial = ReadBytes(dir.file("out.csv.partial"));
        const std::size_t rows = Lines(partial) - 1;
        EXPECT_GE(rows, 3u);
        EXPECT_LT(rows, 100000u);
        // Rows 1 ... n, each once, in order.
        std::size_t expected = 1;
        for (std::size_t at = partial.find("\r\n") + 2; at < partial.size(); at = partial.find("\r\n", at) + 2) {
            EXPECT_EQ(std::stoul(partial.substr(at)), expected++);
        }
        const std::string err = ReadBytes(dir.file("err.txt"));
        EXPECT_NE(err.find("interrupted after " + std::to_string(rows) + " of 100000 cases"), std::string::npos) << err;
        EXPECT_NE(err.find("out.csv.partial"), std::string::npos) << err;
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"d.dat", "err.txt", "out.csv", "out.csv.partial"}));
    }
}

// Studies refuse, before any case runs, what would run something other than what was meant.
TEST(SafeOutputs, StudiesRefuseNonsenseUpFront)
{
    TempDir dir;
    const std::string big = "=1:2:65536";
    const struct
    {
        std::string args;
        std::string problem;
    } cases[] = {
        {"sweep --vary speed=0.5,1.0 --vary speed=2,3", "already varied as 'speed'"},
        {"sweep --vary speed=0.5,1.0 --vary Edit4=2,3", "already varied as 'speed'"},
        {"sweep --vary speed" + big + " --vary layers" + big + " --vary z_increment" + big + " --vary zone2_length"
             + big,
         "more cases than can be counted"},
        {"sweep --vary speed=1:2:10000 --vary layers=10:24:10000", "more than the 10000000 one run takes"},
        {"sweep --vary speed=1e308:-1e308:3", "too wide to divide"},
        {"sweep --vary speed=1e308:1e7:303", "too wide to divide"},
        {"sweep --vary speed=1:2:2000000000", "more than the 10000000 cases"},
        {"sweep --vary speed=1,2 -o a.csv -o b.csv", "-o given twice"},
        {"sweep --vary speed=1,2 --jobs 1 --jobs 2", "--jobs given twice"},
        {"sweep --vary speed=1,2 --shard 1/2 --shard 2/2", "--shard given twice"},
        {"sweep --vary speed=1 --jobs 70000", "--jobs 70000: at most 1024"},
        {"optimize --vary speed=0.5:1 --minimize residual --jobs 1025", "--jobs 1025: at most 1024"},
        {"max-speed --residual 0.02 --residual 0.03", "--residual given twice"},
        {"max-speed --residual 0.02 --summary a.json --summary b.json", "--summary given twice"},
        {"check-accuracy --summary a.json --summary b.json", "--summary given twice"},
        {"uncertainty --spread speed=normal:0.1 --shard 3/2", "--shard 3/2: I must be 1 ... N"},
        {"uncertainty --spread speed=normal:0.1 --merge --summary u.json", "--merge: give the shards'"},
        {"uncertainty --spread speed=normal:0.1 --merge a.csv --shard 1/2", "it takes no --shard or --samples-csv"},
        {"uncertainty --spread speed=normal:0.1 --merge a.csv --summary a.csv", "is the --merge table"},
        {"uncertainty --spread speed=normal:0.1 --from-fit f.json --samples-csv f.json", "is the --from-fit report"},
        {"uncertainty --spread speed=normal:0.1 --samples-csv -", "--samples-csv: give a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome o = Velmora(dir, c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(c.problem), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_TRUE(Entries(dir).empty());

    // Where the run it checks faults, there is no accuracy to judge: an error, not a verdict.
    const Outcome fault = Velmora(dir, "check-accuracy --set z_increment=90 --set Edit7=150 --set Edit8=150");
    EXPECT_EQ(fault.status, 3) << fault.out;
    EXPECT_NE(fault.out.find("cannot be judged"), std::string::npos) << fault.out;
}

// Waits until a temporary file beside `output` holds at least `lines` lines: the command is
// writing it. False after 30 s.
bool WaitForTemporary(const TempDir& dir, const std::string& output, std::size_t lines)
{
    for (int i = 0; i < 600; ++i) {
        for (const std::string& name : Entries(dir)) {
            if (name.starts_with(output + ".velmora-tmp-") && Lines(ReadBytes(dir.file(name))) >= lines) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// SIGINT into a long uncertainty study with its sensitivity: the runs done are kept as
// OUT.csv.partial, whole Saltelli rows in sample order, and the summary of the same samples as
// OUT.json.partial; the older files are left as they were.
TEST(SafeOutputs, AnInterruptedUncertaintyStudyKeepsItsWholeSamples)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), QuickDataFile());
    WriteBytes(dir.file("s.csv"), "an older study\r\n");
    const pid_t study = Start(dir, {"uncertainty", "d.dat", "--spread", "speed=normal:0.05", "--spread",
                                    "zone2_gas_temperature=normal:2", "--sensitivity", "--samples", "100000", "--jobs",
                                    "1", "--samples-csv", "s.csv", "--summary", "u.json"});
    ASSERT_GT(study, 0);
    ASSERT_TRUE(WaitForTemporary(dir, "s.csv", 9));
    ::kill(study, SIGINT);
    EXPECT_EQ(Wait(study), 130);
    EXPECT_EQ(ReadBytes(dir.file("s.csv")), "an older study\r\n");
    const std::string partial = ReadBytes(dir.file("s.csv.partial"));
    const std::size_t runs = Lines(partial) - 1;
    ASSERT_EQ(runs % 4, 0u) << partial;
    std::size_t line = 0;
    for (std::size_t at = partial.find("\r\n") + 2; at < partial.size(); at = partial.find("\r\n", at) + 2, ++line) {
        const std::string expected =
            std::to_string(line / 4 + 1) + "," + std::vector<std::string>{"A", "B", "AB1", "AB2"}[line % 4] + ",";
        EXPECT_EQ(partial.substr(at, expected.size()), expected);
    }
    const std::string summary = ReadBytes(dir.file("u.json.partial"));
    EXPECT_NE(summary.find("\"run\": " + std::to_string(runs / 4) + ","), std::string::npos) << summary;
    const std::string err = ReadBytes(dir.file("err.txt"));
    EXPECT_NE(err.find("interrupted after " + std::to_string(runs / 4) + " of 100000 samples"), std::string::npos)
        << err;
    EXPECT_NE(err.find("their runs are in \"s.csv.partial\""), std::string::npos) << err;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"d.dat", "err.txt", "s.csv", "s.csv.partial", "u.json.partial"}));
}

// Where OUT.partial may not take the rows (it is the data file, or a directory), they are
// kept under the next free name, said on a line of its own, and the input is untouched.
TEST(SafeOutputs, AnInterruptedSweepNeverKeepsItsRowsOverAnInput)
{
    const struct
    {
        const char* name;
        std::string data;  // the data file's name
        bool directory;    // out.csv.partial is a directory
        std::string why;
    } cases[] = {
        {"PartialIsTheDataFile", "out.csv.partial", false,
         "  \"out.csv.partial\" was not used: it is the data file \"out.csv.partial\""},
        {"PartialIsADirectory", "d.dat", true, "  \"out.csv.partial\" was not used: it is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir.file(c.data), QuickDataFile());
        if (c.directory) {
            fs::create_directory(dir.file("out.csv.partial"));
        }
        const pid_t sweep =
            Start(dir, {"sweep", c.data, "--vary", "speed=0.5:1.5:100000", "--jobs", "1", "-o", "out.csv"});
        ASSERT_GT(sweep, 0);
        ASSERT_TRUE(WaitForTemporary(dir, "out.csv", 4));
        ::kill(sweep, SIGINT);
        EXPECT_EQ(Wait(sweep), 130);
        EXPECT_EQ(ReadBytes(dir.file(c.data)), QuickDataFile());
        const std::string kept = ReadBytes(dir.file("out.csv.partial.1"));
        EXPECT_GE(Lines(kept), 4u);
        const std::string err = ReadBytes(dir.file("err.txt"));
        EXPECT_NE(err.find("their rows are in \"out.csv.partial.1\""), std::string::npos) << err;
        EXPECT_NE(err.find("\n" + c.why + "\n"), std::string::npos) << err;
        std::vector<std::string> expected = {c.data, "err.txt", "out.csv.partial", "out.csv.partial.1"};
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(Entries(dir), expected);
    }
}

// The longest run the quick inputs allow: about 3,900 increments of 20 layers.
const std::vector<std::string> LongRun = {"--set", "z_increment=0.15", "--set", "layers=20"};

// A signal that ends a command (a run has no partial result to keep) removes the temporary
// file it was writing: the file the user had stays, and nothing is left beside it.
TEST(SafeOutputs, ARunEndedByASignalLeavesNothingBehind)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), QuickDataFile());
    std::vector<std::string> args = {"run", "d.dat", "-o", "old.txt"};
    args.insert(args.end(), LongRun.begin(), LongRun.end());
    // A run lasts a few hundredths of a second: tried until the signal finds one writing.
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        WriteBytes(dir.file("old.txt"), "the results the user had\r\n");
        const pid_t run = Start(dir, args);
        ASSERT_GT(run, 0);
        for (int i = 0; i < 5000 && !caught; ++i) {
            for (const std::string& name : Entries(dir)) {
                caught = caught || name.starts_with("old.txt.velmora-tmp-");
            }
            if (!caught) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        ::kill(run, SIGTERM);
        const int status = Wait(run);
        caught = caught && status == 128 + SIGTERM;
    }
    ASSERT_TRUE(caught);
    EXPECT_EQ(ReadBytes(dir.file("old.txt")), "the results the user had\r\n");
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"d.dat", "err.txt", "old.txt"}));
}

// Killed outright (SIGKILL, which no program can answer) at any moment, a command leaves
// every file it was writing either as it was or whole and new; a temporary file it leaves is
// named for its output, and the next command writing that output removes it.
TEST(SafeOutputs, AKillLeavesEachFileOldOrWholeAndTheNextRunClearsUp)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), QuickDataFile());
    std::vector<std::string> args = {"run", "d.dat", "-o", "r.txt"};
    args.insert(args.end(), LongRun.begin(), LongRun.end());
    ASSERT_EQ(Wait(Start(dir, args)), 0);
    const std::string whole = ReadBytes(dir.file("r.txt"));
    const std::string old = "the results the user had\r\n";
    int leftBehind = 0;
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        WriteBytes(dir.file("r.txt"), old);
        const pid_t run = Start(dir, args);
        ASSERT_GT(run, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * trial));
        ::kill(run, SIGKILL);
        Wait(run);
        const std::string now = ReadBytes(dir.file("r.txt"));
        EXPECT_TRUE(now == old || now == whole) << now.size() << " bytes";
        for (const std::string& name : Entries(dir)) {
            if (name != "d.dat" && name != "err.txt" && name != "r.txt") {
                EXPECT_TRUE(name.starts_with("r.txt.velmora-tmp-")) << name;
                ++leftBehind;
            }
        }
    }
    ASSERT_EQ(Wait(Start(dir, args)), 0);
    EXPECT_EQ(ReadBytes(dir.file("r.txt")), whole);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"d.dat", "err.txt", "r.txt"})) << leftBehind << " left behind";
}

// Interrupted, the optimiser stops at its next evaluation and writes the trace so far, the
// best setting so far and its summary, which says the search was interrupted.
TEST(SafeOutputs, AnInterruptedOptimisationKeepsWhatItFound)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), QuickDataFile());
    std::vector<std::string> args = {"optimize", "d.dat",    "--minimize", "residual", "--evaluations",
                                     "100000",   "--jobs",   "1",          "--trace",  "t.csv",
                                     "-o",       "best.dat", "--summary",  "s.json"};
    for (int zone = 2; zone <= 4; ++zone) {
        for (const char* key : {"_gas_temperature=30:90", "_heat_coeff=10:60"}) {
            args.insert(args.end(), {"--vary", "zone" + std::to_string(zone) + key});
        }
    }
    args.insert(args.end(), LongRun.begin(), LongRun.end());
    // Each evaluation a long run: 28 of them in the start alone.
    const pid_t search = Start(dir, args);
    ASSERT_GT(search, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::kill(search, SIGINT);
    EXPECT_EQ(Wait(search), 130);
    const std::string err = ReadBytes(dir.file("err.txt"));
    EXPECT_NE(err.find("velmora optimize: interrupted after "), std::string::npos) << err;
    EXPECT_GE(Lines(ReadBytes(dir.file("t.csv"))), 2u);
    EXPECT_NE(ReadBytes(dir.file("s.json")).find("\"interrupted\": true"), std::string::npos);
    EXPECT_NE(ReadBytes(dir.file("best.dat")).find("Zone 2"), std::string::npos);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"best.dat", "d.dat", "err.txt", "s.json", "t.csv"}));
}

}  // namespace
}  // namespace velmora
