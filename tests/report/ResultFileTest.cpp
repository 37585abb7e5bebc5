#include "report/ResultFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "ReportTestSupport.h"
#include "engine/Faults.h"
#include "report/Echo.h"
#include "report/ResultTables.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempDir;

std::string WriteErrorMessage(const std::string& path, int error)
{
    return "Can not write the result file " + path + ": " + std::strerror(error);
}

// A full disk: /dev/full opens like any file and fails every write that reaches it.
TEST(ResultWriteFailure, EveryStageReportsAFullDiskByItsError)
{
    const std::string full = "/dev/full";
    if (!std::filesystem::exists(full)) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    const TRunParameters params = testing::DefaultRunParameters();
    RunRecord record;
    record.LayerCount = 10;
    record.Rows.resize(4);
    record.Temperatures.resize(4 * 21);
    record.WeightRatios.resize(4 * 11);

    const struct
    {
        const char* Stage;
        std::function<void()> Write;
    } stages[] = {
        {"echo head", [&] { static_cast<void>(WriteEchoHead(full, params, '.')); }},
        {"zone echo", [&] { static_cast<void>(AppendZoneEcho(full, params, 2, '.')); }},
        {"results head", [&] { static_cast<void>(WriteResultsHead(full)); }},
        {"result rows", [&] { static_cast<void>(WriteResultRows(full, record, 0, '.')); }},
    };
    for (const auto& stage : stages) {
        try {
            stage.Write();
            ADD_FAILURE() << stage.Stage << ": no error reported";
        } catch (const ResultWriteError& error) {
            EXPECT_EQ(error.what(), WriteErrorMessage(full, ENOSPC)) << stage.Stage;
        }
    }
}

TEST(ResultWriteFailure, WriteLineOnAFullDiskFailsAtTheLatestWhenClosing)
{
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full on this system";
    }
    ResultFile file;
    ASSERT_TRUE(file.Open("/dev/full", ResultFile::Mode::Append));
    EXPECT_THROW(
        {
            file.WriteLine("a line");
            file.Close();
        },
        ResultWriteError);
}

// Limits the size of files this process may write and turns the size signal into
// a plain write error, as a disk that fills up mid-run would behave.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST(ResultWriteFailure, LinesOfEarlierStagesStayWhenALaterStageFails)
{
    TempDir dir;
    const TRunParameters params = testing::DefaultRunParameters();
    const std::string path = dir.file("result.txt");
    ASSERT_TRUE(WriteEchoHead(path, params, '.'));
    const std::string head = ReadBytes(path);

    try {
        const FileSizeLimit limit(head.size() + 20);
        static_cast<void>(AppendZoneEcho(path, params, 2, '.'));
        ADD_FAILURE() << "no error reported";
    } catch (const ResultWriteError& error) {
        EXPECT_EQ(error.what(), WriteErrorMessage(path, EFBIG));
    }

    const std::string after = ReadBytes(path);
    EXPECT_EQ(after.substr(0, head.size()), head);
    EXPECT_LE(after.size(), head.size() + 20);
}

TEST(ResultFileOpen, CreateTruncatesAndAppendContinues)
{
    TempDir dir;
    const std::string path = dir.file("result.txt");
    testing::WriteBytes(path, "old contents\r\n");

    {
        ResultFile file;
        ASSERT_TRUE(file.Open(path, ResultFile::Mode::Create));
        file.WriteLine("first");
        file.Close();
    }
    {
        ResultFile file;
        ASSERT_TRUE(file.Open(path, ResultFile::Mode::Append));
        file.WriteLine("");
        file.WriteLine("second \x81\x8E");
        // Left to the destructor: the lines still reach the file.
    }
    EXPECT_EQ(ReadBytes(path), "first\r\n\r\nsecond \x81\x8E\r\n");
}

TEST(ResultFileOpen, FailsWithoutTouchingTheDisk)
{
    TempDir dir;
    ResultFile file;
    EXPECT_FALSE(file.Open(dir.file("missing/result.txt"), ResultFile::Mode::Create));
    EXPECT_FALSE(file.Open(dir.file("absent.txt"), ResultFile::Mode::Append));
    EXPECT_FALSE(std::filesystem::exists(dir.file("absent.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// A pipe or a socket under the result file's name is refused at once, whether or not
// something reads it; a pipe that nobody reads would otherwise block the run forever.
TEST(ResultFileOpen, RefusesPipesAndSocketsWithoutWaiting)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.txt");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const auto mode : {ResultFile::Mode::Create, ResultFile::Mode::Append}) {
        ResultFile file;
        EXPECT_FALSE(file.Open(fifo, mode));
        EXPECT_FALSE(file.Open(socketPath, mode));
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // now the pipe has a reader
        ASSERT_GE(reader, 0);
        EXPECT_FALSE(file.Open(fifo, mode));
        ::close(reader);
    }
    ::close(listener);
}

}  // namespace
}  // namespace velmora
