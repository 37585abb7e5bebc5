// The velmora command as a user runs it: arguments, exit status, stdout and stderr.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::SameText;
using testing::TempDir;
using testing::WriteBytes;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string Quote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Runs velmora with the given arguments in dir, with a neutral locale.
Outcome Velmora(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = "cd ";
    for (const std::string& piece : {Quote(dir.path().string()), std::string(" && LC_ALL=C "), Quote(VELMORA_CLI)}) {
        command += piece;
    }
    for (const std::string& a : args) command.append(" ").append(Quote(a));
    command.append(" >").append(Quote(dir.file(".out"))).append(" 2>").append(Quote(dir.file(".err")));
    command += " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(dir.file(".out")), ReadBytes(dir.file(".err"))};
}

// A data file holding the default inputs, with some values replaced (line -> value).
std::string DataFile(const std::vector<std::pair<int, std::string>>& replaced = {}) {
    std::vector<std::string> values = {
        "1.0", "0.4", "0.0005", "0.001", "-2000.0", "0.25", "-0.0213", "2.92", "10.0",  // coating mixture
        "1.37", "0.3", "0.00069",                                                     // base film
        "7600.0", "72.1", "4.18295", "1261.46", "221.982",                            // solvent
        "0.0143", "0.01", "0.6", "0.8", "20.0", "180.0", "20.0", "20.0", "0.0", "9.0", "9.0",  // zone 1
        "10", "5.0",                                                                  // accuracy
        "100.0", "40.0", "40.0", "0.0", "40.0", "9.0",                                // zone 2
        "200.0", "50.0", "50.0", "0.0", "40.0", "9.0",                                // zone 3
        "100.0", "60.0", "60.0", "0.0", "40.0", "9.0",                                // zone 4
    };
    values.resize(108);
    for (const auto& [line, value] : replaced) values[line - 1] = value;
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += "value " + std::to_string(i + 1) + " = " + values[i] + "\r\n";
    }
    return text;
}

const std::string Finish = "Calculation is successfully finished !\n";

TEST(VelmoraCommand, RunsTheDefaultCaseIntoResultTxt) {
    TempDir dir;
    const Outcome o = Velmora(dir, {"run"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Finish);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(SameText(ReadBytes(dir.file("result.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));
}

TEST(VelmoraCommand, RunsADataFileIntoTheNamedResult) {
    TempDir dir;
    WriteBytes(dir.file("defaults.txt"), DataFile());
    const Outcome o = Velmora(dir, {"run", "defaults.txt", "-o", "out.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Finish);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(SameText(ReadBytes(dir.file("out.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));

    // Zone 3's length left empty: the data file's chain ends after zone 2.
    WriteBytes(dir.file("two-zones.txt"), DataFile({{37, ""}}));
    EXPECT_EQ(Velmora(dir, {"run", "-o", "two.txt", "two-zones.txt"}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("two.txt")).find("ZONE 3"), std::string::npos);
}

TEST(VelmoraCommand, ReportsEachFailureWithItsMessageAndStatus) {
    TempDir dir;
    WriteBytes(dir.file("slow.txt"), DataFile({{21, "0"}, {1, "0"}}));  // speed and density 0
    WriteBytes(dir.file("short.txt"), DataFile().substr(0, DataFile().rfind("value 108")));
    const std::string shortPath = dir.file("short.txt");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"run", "slow.txt"}, 1, "Value of Spped is not correct\n"},
        {{"run", "short.txt"}, 1, "\"" + shortPath + "\" is not a correct data file!\n"},
        {{"run", "missing.txt"}, 3, "Data file can not open!\n"},
        {{"run", "."}, 3, "Data file can not open!\n"},
        {{"run", "-o", "no/such/dir/result.txt"}, 3, "File can not open!\n"},
        {{"run", "-o", ""}, 1, "Save File Name is not correct\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Outcome o = Velmora(dir, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("result.txt")));
}

TEST(VelmoraCommand, NamesTheErrorWhenTheDiskIsFull) {
    TempDir dir;
    const Outcome o = Velmora(dir, {"run", "-o", "/dev/full"});
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out, "");
}

TEST(VelmoraCommand, RefusesBadUsage) {
    TempDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"walk"}, {"run", "a.txt", "b.txt"}, {"run", "-o"}, {"run", "--fast"}}) {
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find("Usage: velmora run [DATAFILE] [-o RESULT]"), std::string::npos);
    }
    const Outcome help = Velmora(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage:"), std::string::npos);
    const Outcome version = Velmora(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("velmora ", 0), 0u);
}

}  // namespace
}  // namespace velmora
