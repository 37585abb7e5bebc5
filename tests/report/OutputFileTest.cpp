#include "report/OutputFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/ResultFile.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempDir;
namespace fs = std::filesystem;

// Nothing but the named files: no temporary file is left behind.
std::size_t FilesIn(const TempDir& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
}

TEST(OutputFile, ReplacesTheTargetWholeKeepingItsPermissions)
{
    TempDir dir;
    const std::string path = dir.Write("out.csv", std::string(100000, 'x'));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteOutputFile(path, "a,b\r\n");
    EXPECT_EQ(ReadBytes(path), "a,b\r\n");
    struct stat info
    {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(FilesIn(dir), 1u);

    // Through a symbolic link the file it points at is replaced, and the link stays a link.
    fs::create_symlink(path, dir.file("link.csv"));
    WriteOutputFile(dir.file("link.csv"), "c\r\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
    EXPECT_EQ(ReadBytes(path), "c\r\n");
}

// Every way a write can fail leaves the file that was there byte for byte, and no
// temporary file beside it.
TEST(OutputFile, AFailedWriteLeavesTheTargetUnchanged)
{
    TempDir dir;
    const std::string before = "the table of yesterday\r\n";
    const std::string bytes(64 * 1024, 'y');
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_directory(dir.file("sub"));
    struct Case
    {
        std::string name;
        std::string path;
        std::string reason;
        std::function<void()> limit;  // run in a child process before the write
    };
    const Case cases[] = {
        {"Fifo", dir.file("pipe"), "Is a FIFO", {}},
        {"Directory", dir.file("sub"), "Is a directory", {}},
        {"MissingDirectory", dir.file("none/out.csv"), "No such file or directory", {}},
        {"FullDevice", "/dev/full", "No space left on device", {}},
        {"SizeLimitPartWay", dir.Write("limited.csv", before), "File too large",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{16 * 1024, 16 * 1024};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string existing = fs::is_regular_file(c.path) ? ReadBytes(c.path) : "";
        if (c.limit) {
            // The limit belongs to a process of its own: the child writes and says how it went.
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                c.limit();
                try {
                    WriteOutputFile(c.path, bytes);
                } catch (const OutputFileError& error) {
                    ::_exit(std::string(error.what()).find(c.reason) != std::string::npos ? 3 : 4);
                }
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        } else {
            try {
                WriteOutputFile(c.path, bytes);
                ADD_FAILURE() << "written";
            } catch (const OutputFileError& error) {
                EXPECT_EQ(std::string(error.what()), "cannot write \"" + c.path + "\": " + error.Reason());
                EXPECT_NE(error.Reason().find(c.reason), std::string::npos) << error.what();
            }
        }
        if (fs::is_regular_file(c.path)) {
            EXPECT_EQ(ReadBytes(c.path), existing);
        }
    }
    EXPECT_EQ(FilesIn(dir), 3u);  // pipe, sub, limited.csv
}

TEST(OutputFile, UnfinishedOutputIsKeptAsPartialOrDropped)
{
    TempDir dir;
    const std::string path = dir.Write("out.csv", "old\r\n");
    {
        OutputFile out(path);
        EXPECT_EQ(FilesIn(dir), 1u);  // nothing to leave behind before the first bytes
        out.Write("new, ");
        EXPECT_EQ(FilesIn(dir), 2u);
    }
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(FilesIn(dir), 1u);

    OutputFile out(path);
    out.Write("half");
    const OutputFile::Kept kept = out.KeepAs(path + ".partial", {});
    EXPECT_EQ(kept.Path, path + ".partial");
    EXPECT_FALSE(kept.PassedOver);
    EXPECT_EQ(ReadBytes(path + ".partial"), "half");
    EXPECT_EQ(ReadBytes(path), "old\r\n");
}

// The name asked for an unfinished output's bytes is passed over when it is an input, a
// directory or no regular file; the bytes then go to the first free "NAME.N", never over a
// file there, and are never lost.
TEST(OutputFile, UnfinishedOutputNeverReplacesAnInputOrADirectory)
{
    struct Case
    {
        const char* name;
        std::function<void(const TempDir&)> prepare;  // d.dat, the input, is there already
        const char* input;
        std::string why;
    };
    const Case cases[] = {
        {"Input", [](const TempDir& d) { d.Write("out.csv.partial", "the data file"); }, "out.csv.partial",
         "it is the data file"},
        {"InputThroughALink", [](const TempDir& d) { fs::create_symlink("d.dat", d.file("out.csv.partial")); }, "d.dat",
         "it is the data file"},
        {"Directory", [](const TempDir& d) { fs::create_directory(d.file("out.csv.partial")); }, "d.dat",
         "it is a directory"},
        {"Fifo", [](const TempDir& d) { ::mkfifo(d.file("out.csv.partial").c_str(), 0600); }, "d.dat",
         "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("d.dat", "the data file");
        c.prepare(dir);
        dir.Write("out.csv.partial.1", "an older keeping");
        const std::string input = dir.file(c.input);
        OutputFile out(dir.file("out.csv"));
        out.Write("rows");
        const OutputFile::Kept kept = out.KeepAs(dir.file("out.csv.partial"), {{"data file", input}});
        EXPECT_EQ(kept.Path, dir.file("out.csv.partial.2"));
        EXPECT_EQ(ReadBytes(kept.Path), "rows");
        ASSERT_TRUE(kept.PassedOver);
        EXPECT_NE(kept.PassedOver->find(c.why), std::string::npos) << *kept.PassedOver;
        EXPECT_EQ(ReadBytes(dir.file("out.csv.partial.1")), "an older keeping");
        EXPECT_EQ(ReadBytes(dir.file("d.dat")), "the data file");
        EXPECT_FALSE(fs::exists(dir.file("out.csv")));
    }
}

// The temporary file is visible and named for its output and its process; one whose process
// has gone (a kill) is removed by the next output to the same target, one of a running
// process is not, nor the files of other targets.
TEST(OutputFile, TemporaryFilesAreNamedForTheirOutputAndStaleOnesRemoved)
{
    TempDir dir;
    const std::string path = dir.file("out.csv");
    {
        OutputFile out(path);
        out.Write("x");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("out.csv.velmora-tmp-" + std::to_string(::getpid()) + "-")) << names[0];
    }
    // A process that has ended: its id is free (until reused, which the test cannot rule out
    // but which only keeps the file).
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    const std::string stale = dir.Write("out.csv.velmora-tmp-" + std::to_string(gone) + "-0badf00d", "cut");
    const std::string running =
        dir.Write("out.csv.velmora-tmp-" + std::to_string(::getpid()) + "-12345678", "being written");
    const std::string other = dir.Write("other.csv.velmora-tmp-" + std::to_string(gone) + "-0badf00d", "not ours");
    WriteOutputFile(path, "new");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(ReadBytes(path), "new");
}

// A symbolic link whose target does not exist yet is written through, as a link to a file
// that exists is: the link stays, and the file appears where it points.
TEST(OutputFile, ADanglingLinkIsWrittenThrough)
{
    TempDir dir;
    fs::create_directory(dir.file("real"));
    fs::create_symlink("real/out.csv", dir.file("link.csv"));
    WriteOutputFile(dir.file("link.csv"), "a\r\n");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
    EXPECT_EQ(ReadBytes(dir.file("real/out.csv")), "a\r\n");
}

// An output is refused when it is an input or another output: by name, by another spelling,
// through a symbolic or a hard link, and (for files not there yet) by the resolved path.
TEST(OutputConflict, FindsOneFileUnderEveryName)
{
    TempDir dir;
    const std::string data = dir.Write("d.dat", "data");
    fs::create_symlink(data, dir.file("soft.dat"));
    fs::create_hard_link(data, dir.file("hard.dat"));
    fs::create_directory(dir.file("sub"));
    for (const std::string& spelling :
         {data, dir.file("soft.dat"), dir.file("hard.dat"), dir.file("sub/../d.dat"), dir.file("./d.dat")}) {
        const auto conflict = OutputConflict({{"-o file", spelling}}, {{"data file", data}});
        ASSERT_TRUE(conflict) << spelling;
        EXPECT_EQ(*conflict, "the -o file \"" + spelling + "\" is the data file \"" + data
                                 + "\"; writing it would destroy the data file. Name another file.");
    }
    const auto twice =
        OutputConflict({{"result file", dir.file("r.txt")}, {"--csv file", dir.file("sub/../r.txt")}}, {});
    ASSERT_TRUE(twice);
    EXPECT_NE(twice->find("is also the result file"), std::string::npos) << *twice;
    EXPECT_FALSE(OutputConflict({{"a", dir.file("a.csv")}, {"b", dir.file("b.csv")}}, {{"data file", data}}));
    EXPECT_FALSE(OutputConflict({{"a", "/dev/null"}, {"b", "/dev/null"}}, {}));
}

// Two runs into one result file: the second cannot take the lock while the first holds it
// (flock locks belong to an open file, so two opens in one process contend like two runs).
TEST(ResultFileLock, ASecondRunWaitsThenIsTurnedAway)
{
    TempDir dir;
    const std::string path = dir.Write("result.txt", "head\r\n");
    ResultFileLock first;
    ResultFileLock second;
    ASSERT_EQ(first.Acquire(path, std::chrono::milliseconds(0)), ResultFileLock::Outcome::Locked);
    EXPECT_EQ(second.Acquire(path, std::chrono::milliseconds(200)), ResultFileLock::Outcome::Busy);
    first.Release();
    EXPECT_EQ(second.Acquire(path, std::chrono::milliseconds(0)), ResultFileLock::Outcome::Locked);
    EXPECT_EQ(ReadBytes(path), "head\r\n");  // taking the lock never truncates

    // A device is shared by every run; a file that cannot be opened is left to the run's own open.
    EXPECT_EQ(first.Acquire("/dev/null", std::chrono::milliseconds(0)), ResultFileLock::Outcome::Locked);
    EXPECT_EQ(second.Acquire("/dev/null", std::chrono::milliseconds(0)), ResultFileLock::Outcome::Locked);
    EXPECT_EQ(first.Acquire(dir.file("no/result.txt"), std::chrono::milliseconds(0)),
              ResultFileLock::Outcome::NotOpened);
}

}  // namespace
}  // namespace velmora
