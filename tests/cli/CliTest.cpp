// The velmora command as a user runs it: arguments, exit status, stdout and stderr.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::SameText;
using testing::TempDir;
using testing::WriteBytes;

using testing::Outcome;

using testing::Velmora;

// A data file holding the default inputs, with some values replaced (line -> value).
std::string DataFile(const std::vector<std::pair<int, std::string>>& replaced = {})
{
    std::vector<std::string> values = {
        "1.0",    "0.4",  "0.0005",  "0.001",   "-2000.0", "0.25",  "-0.0213", "2.92", "10.0",  // coating mixture
        "1.37",   "0.3",  "0.00069",                                                            // base film
        "7600.0", "72.1", "4.18295", "1261.46", "221.982",                                      // solvent
        "0.0143", "0.01", "0.6",     "0.8",     "20.0",    "180.0", "20.0",    "20.0", "0.0",  "9.0", "9.0",  // zone 1
        "10",     "5.0",                                           // accuracy
        "100.0",  "40.0", "40.0",    "0.0",     "40.0",    "9.0",  // zone 2
        "200.0",  "50.0", "50.0",    "0.0",     "40.0",    "9.0",  // zone 3
        "100.0",  "60.0", "60.0",    "0.0",     "40.0",    "9.0",  // zone 4
    };
    values.resize(108);
    for (const auto& [line, value] : replaced) {
        values[line - 1] = value;
    }
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        text += "value " + std::to_string(i + 1) + " = " + values[i] + "\r\n";
    }
    return text;
}

const std::string Finish = "Calculation is successfully finished !\n";
// What the defaults leave: a wet coating, told after the finish line and warned of.
const std::string DefaultVerdict = "Wet at the exit: mean weight ratio 0.01894, not below 0.001; hottest web 60.0 °C "
                                   "at 580.0 cm; the wet coating stayed 19.6 °C below the pure solvent's boiling point "
                                   "(79.6 °C) and 63.1 °C below its bubble point at the local composition.\n";
const std::string WetWarning =
    "Warning: The coating leaves the oven wet: its mean weight ratio at the exit is 0.01894, not below 0.001.\n";

TEST(VelmoraCommand, RunsTheDefaultCaseIntoResultTxt)
{
    TempDir dir;
    const Outcome o = Velmora(dir, {"run"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Finish + DefaultVerdict);
    EXPECT_EQ(o.err, WetWarning);
    EXPECT_TRUE(SameText(ReadBytes(dir.file("result.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));

    // --quiet: the finish line only, as before the verdict was added; the result is the same.
    const Outcome quiet = Velmora(dir, {"run", "--quiet", "-o", "quiet.txt"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, Finish);
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(SameText(ReadBytes(dir.file("quiet.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));
}

// The hot oven dries the coating and takes it above the pure solvent's boiling point while
// wet, but never near its bubble point at the local composition: the verdict says dry and
// names both margins, a caution (not a blister warning) says the same; the exit status stays 0.
TEST(VelmoraCommand, SaysWhatBecameOfTheWebAndWarnsOnStderr)
{
    TempDir dir;
    const Outcome hot = Velmora(dir, {"run", VELMORA_TEST_DATA_DIR "/../../examples/hot-oven.txt", "-o", "hot.txt"});
    EXPECT_EQ(hot.status, 0);
    EXPECT_EQ(hot.out.rfind(Finish + "Dry at the exit: mean weight ratio ", 0), 0u) << hot.out;
    EXPECT_NE(hot.out.find("; the wet coating stayed 10.3 °C above the pure solvent's boiling point (79.6 °C) and "
                           "63.0 °C below its bubble point at the local composition.\n"),
              std::string::npos)
        << hot.out;
    EXPECT_NE(hot.err.find("Warning: While still wet, the coating reached 10.3 °C above the pure solvent's boiling "
                           "point (79.6 °C), but stayed 63.0 °C below its bubble point at the local composition: the "
                           "solvent should not boil in it.\n"),
              std::string::npos)
        << hot.err;
    EXPECT_EQ(hot.err.find("blister"), std::string::npos) << hot.err;

    // Acetone in the same oven: its vapour-pressure constants hold to 77.5 degC only.
    const Outcome acetone = Velmora(dir, {"run", VELMORA_TEST_DATA_DIR "/../../examples/hot-oven.txt", "--set",
                                          "solvent=acetone", "-o", "acetone.txt"});
    EXPECT_EQ(acetone.status, 0);
    EXPECT_NE(acetone.err.find("Warning: The vapour-pressure constants of Acetone hold from -25.8 to 77.5 °C; the gas "
                               "of zone 4 reached 120.0 °C, above that range, where the vapour pressure is "
                               "extrapolated.\n"),
              std::string::npos)
        << acetone.err;

    // A gas above saturation is warned of even when the run it spoils faults.
    const Outcome rich = Velmora(dir, {"run", "--set", "zone1_gas_molar_ratio=0.5", "-o", "rich.txt"});
    EXPECT_NE(rich.err.find("Warning: The gas of zone 1 is supersaturated: its molar ratio 0.5 is above the saturation "
                            "ratio 0.09331 at 20.0 °C.\n"),
              std::string::npos)
        << rich.err;
    EXPECT_EQ(Velmora(dir, {"run", "--quiet", "--quiet"}).status, 2);
}

// Numbers are read and written with "." in any locale; --decimal-comma reads ",".
TEST(VelmoraCommand, RunsTheSameInAnyLocale)
{
    TempDir dir;
    WriteBytes(dir.file("defaults.txt"), DataFile());
    const std::string reference = ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt");
    for (const char* locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The locale must exist, or the run would fall back to C and prove nothing.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << "scripts/install-deps.sh generates it";
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(Velmora(dir, {"run", "defaults.txt", "-o", "out.txt"}, locale).status, 0);
        EXPECT_TRUE(SameText(ReadBytes(dir.file("out.txt")), reference));
    }
    std::string comma = DataFile();
    std::replace(comma.begin(), comma.end(), '.', ',');
    WriteBytes(dir.file("comma.txt"), comma);
    const Outcome o =
        Velmora(dir, {"run", "comma.txt", "--decimal-comma", "--set", "speed=0,8", "-o", "comma-out.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    std::string commaReference = reference;
    for (std::size_t at = 0; (at = commaReference.find_first_of("0123456789", at)) != std::string::npos;) {
        const std::size_t end = commaReference.find_first_not_of("0123456789", at);
        if (end != std::string::npos && commaReference[end] == '.' && end + 1 < commaReference.size()
            && std::isdigit(static_cast<unsigned char>(commaReference[end + 1]))) {
            commaReference[end] = ',';
        }
        at = end == std::string::npos ? end : end + 1;
    }
    EXPECT_TRUE(SameText(ReadBytes(dir.file("comma-out.txt")), commaReference));
}

// --set changes a field after the data file is read, by EditN or by its readable key.
TEST(VelmoraCommand, SetOverridesAFieldByName)
{
    TempDir dir;
    WriteBytes(dir.file("fast.txt"), DataFile({{21, "10"}}));  // line 21: speed
    ASSERT_EQ(Velmora(dir, {"run", "fast.txt", "-o", "file.txt"}).status, 0);
    ASSERT_EQ(Velmora(dir, {"run", "--set", "Edit4=10", "-o", "edit.txt"}).status, 0);
    ASSERT_EQ(Velmora(dir, {"run", "--set", "speed=3", "fast.txt", "--set", "speed=10", "-o", "key.txt"}).status, 0);
    EXPECT_TRUE(SameText(ReadBytes(dir.file("edit.txt")), ReadBytes(dir.file("file.txt"))));
    EXPECT_TRUE(SameText(ReadBytes(dir.file("key.txt")), ReadBytes(dir.file("file.txt"))));

    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"run", "--set", "sped=10"}, "unknown field 'sped'"},
        {{"run", "--set", "Edit115=1"}, "unknown field 'Edit115'"},
        {{"run", "--set", "solvent=tolune"}, "unknown solvent 'tolune' (velmora solvents lists the library"},
        {{"run", "--set", "speed"}, "expected KEY=VALUE"},
        {{"run", "--set"}, "--set needs a value"},
    };
    for (const auto& [args, problem] : refusals) {
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(problem), std::string::npos) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("result.txt")));
}

// The result file is created anew, so it must never be the data file: not by name, not
// through a link, not as the default result.txt.
TEST(VelmoraCommand, NeverWritesOverItsDataFile)
{
    TempDir dir;
    const std::string data = DataFile();
    WriteBytes(dir.file("d.dat"), data);
    WriteBytes(dir.file("result.txt"), data);
    std::filesystem::create_symlink(dir.file("d.dat"), dir.file("link.dat"));
    std::filesystem::create_directory(dir.file("sub"));
    const std::vector<std::string> cases[] = {
        {"run", "d.dat", "-o", "d.dat"},
        {"run", "result.txt"},
        {"run", "d.dat", "-o", "link.dat"},
        {"run", "sub/../d.dat", "-o", dir.file("d.dat")},
        {"run", "d.dat", "--set", "result_file=d.dat"},
    };
    for (const auto& args : cases) {
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, 2) << args[1];
        EXPECT_NE(o.err.find("is the data file"), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(ReadBytes(dir.file("d.dat")), data);
    EXPECT_EQ(ReadBytes(dir.file("result.txt")), data);
}

// A pipe under the result file's name would block the run until something reads it.
TEST(VelmoraCommand, RefusesAPipeAsResultFileAtOnce)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    const Outcome o = Velmora(dir, {"run", "-o", "pipe"});
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.err, "File can not open!\n  field: result_file (Edit34)\n  file: \"pipe\"\n  reason: it is a pipe "
                     "or a socket, not a file a result can be written to\n");
}

std::vector<std::string> CsvLines(const std::string& csv)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(csv.substr(start, end - start));
    }
    return lines;
}

// Three machines' shards of a 12-case sweep are together the whole sweep, row for row.
TEST(VelmoraCommand, SweepShardsMakeUpTheWholeSweep)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), DataFile());
    const std::vector<std::string> sweep = {
        "sweep", "d.dat",    "--vary", "speed=0.6,0.8,1.0", "--vary", "zone2_gas_temperature1=30:60:4",
        "--set", "layers=12"};
    std::vector<std::string> args = sweep;
    args.insert(args.end(), {"-o", "whole.csv"});
    const Outcome whole = Velmora(dir, args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err, "");  // no progress line when stderr is not a terminal
    const std::vector<std::string> wholeLines = CsvLines(ReadBytes(dir.file("whole.csv")));
    ASSERT_EQ(wholeLines.size(), 13u);
    EXPECT_EQ(wholeLines[0].rfind("case,speed,zone2_gas_temperature1,status,message,", 0), 0u) << wholeLines[0];
    EXPECT_EQ(wholeLines[12].rfind("12,1.0,60,finished,,", 0), 0u) << wholeLines[12];

    std::vector<std::string> joined;
    for (int i = 1; i <= 3; ++i) {
        args = sweep;
        args.insert(args.end(), {"--shard", std::to_string(i) + "/3", "--jobs", "1"});
        const Outcome part = Velmora(dir, args);  // to standard output
        ASSERT_EQ(part.status, 0) << part.err;
        const std::vector<std::string> lines = CsvLines(part.out);
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[0], wholeLines[0]);
        joined.insert(joined.end(), lines.begin() + 1, lines.end());
    }
    std::sort(joined.begin(), joined.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a) < std::stoi(b); });
    EXPECT_EQ(joined, std::vector<std::string>(wholeLines.begin() + 1, wholeLines.end()));
}

// An uncertainty study in two shards: merged, their samples tables give the whole study's
// table on stdout and its summary to the byte; one shard alone is refused, naming what is missing.
TEST(VelmoraCommand, UncertaintyShardsMergeToTheWholeStudy)
{
    TempDir dir;
    WriteBytes(dir.file("d.dat"), DataFile());
    const std::vector<std::string> study = {"uncertainty",   "d.dat",
                                            "--spread",      "speed=normal:0.05",
                                            "--spread",      "zone3_gas_temperature=uniform:40:60",
                                            "--samples",     "12",
                                            "--sensitivity", "--set",
                                            "layers=12"};
    std::vector<std::string> args = study;
    args.insert(args.end(), {"--summary", "whole.json"});
    const Outcome whole = Velmora(dir, args);
    ASSERT_EQ(whole.status, 0) << whole.err;
    for (const char* shard : {"1/2", "2/2"}) {
        args = study;
        args.insert(args.end(), {"--shard", shard, "--samples-csv", std::string("s") + shard[0] + ".csv"});
        ASSERT_EQ(Velmora(dir, args).status, 0);
    }
    args = study;
    args.insert(args.end(), {"--merge", "s2.csv", "s1.csv", "--summary", "merged.json"});
    const Outcome merged = Velmora(dir, args);
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, whole.out);
    EXPECT_EQ(ReadBytes(dir.file("merged.json")), ReadBytes(dir.file("whole.json")));
    args.resize(args.size() - 2);  // without --summary: the table alone
    EXPECT_EQ(Velmora(dir, args).out, whole.out);

    args = study;
    args.insert(args.end(), {"--merge", "s1.csv"});
    const Outcome half = Velmora(dir, args);
    EXPECT_EQ(half.status, 1);
    EXPECT_EQ(half.err, "velmora uncertainty: sample 2 (A) is in none of the tables: 24 of the study's 48 runs are "
                        "missing\n");
    EXPECT_EQ(half.out, "");
}

TEST(VelmoraCommand, StudiesAnswerOrSayWhyNot)
{
    TempDir dir;
    const Outcome speed = Velmora(dir, {"max-speed", "--residual", "0.02", "--summary", "at-speed.json"});
    EXPECT_EQ(speed.status, 0) << speed.err;
    const double found = std::stod(speed.out);
    EXPECT_GT(found, 0.8);  // the defaults leave 0.019 at 0.8 m/min
    EXPECT_LT(found, 1.0);
    EXPECT_LE(speed.out.size(), std::string("0.8711\n").size()) << speed.out;  // to the search's resolution
    // The summary's is the speed printed: the speed its run ran at.
    const std::string json = ReadBytes(dir.file("at-speed.json"));
    const std::string key = "\"max_speed_m_per_min\": ";
    ASSERT_NE(json.find(key), std::string::npos) << json;
    EXPECT_EQ(json.substr(json.find(key) + key.size(), speed.out.size() - 1),
              speed.out.substr(0, speed.out.size() - 1));
    EXPECT_NE(json.find("\"status\": \"finished\""), std::string::npos) << json;

    // Without --residual the inputs' product target is the residual to meet.
    const Outcome byTarget = Velmora(dir, {"max-speed", "--set", "target_residual=0.02"});
    EXPECT_EQ(byTarget.status, 0) << byTarget.err;
    EXPECT_EQ(byTarget.out, speed.out);

    const Outcome none = Velmora(dir, {"max-speed", "--residual", "0.02", "--margin", "70"});
    EXPECT_EQ(none.status, 3);
    EXPECT_NE(none.err.find("No line speed meets"), std::string::npos) << none.err;

    const Outcome accuracy = Velmora(dir, {"check-accuracy", "--set", "z_increment=20"});
    EXPECT_EQ(accuracy.status, 0) << accuracy.err;
    EXPECT_NE(accuracy.out.find("The increment of z changes the exit solvent by"), std::string::npos) << accuracy.out;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"sweep"},
                                               {"sweep", "--vary", "speed"},
                                               {"sweep", "--vary", "sped=1,2"},
                                               {"sweep", "--vary", "speed=1:2"},
                                               {"sweep", "--vary", "speed=1,2", "--shard", "3/2"},
                                               {"sweep", "--vary", "speed=1,2", "--jobs", "0"},
                                               {"max-speed"},
                                               {"max-speed", "--residual", "0.0001"},
                                               {"max-speed", "--residual", "0.6"},
                                               {"max-speed", "--residual", "2"},
                                               {"max-speed", "--residual", "0.02", "--margin", "-1"},
                                               {"check-accuracy", "--fast"}}) {
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, 2) << args.back();
        EXPECT_NE(o.err.find("Try 'velmora " + args[0] + " --help'"), std::string::npos) << o.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("result.txt")));  // studies write no result file
}

TEST(VelmoraCommand, RunsADataFileIntoTheNamedResult)
{
    TempDir dir;
    WriteBytes(dir.file("defaults.txt"), DataFile());
    const Outcome o = Velmora(dir, {"run", "defaults.txt", "-o", "out.txt"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, Finish + DefaultVerdict);
    EXPECT_EQ(o.err, WetWarning);
    EXPECT_TRUE(SameText(ReadBytes(dir.file("out.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));

    // Zone 3's length left empty: the data file's chain ends after zone 2.
    WriteBytes(dir.file("two-zones.txt"), DataFile({{37, ""}}));
    EXPECT_EQ(Velmora(dir, {"run", "-o", "two.txt", "two-zones.txt"}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("two.txt")).find("ZONE 3"), std::string::npos);
}

// Each refusal: its message unchanged on the first line, then detail lines indented by two
// blanks that say which field, where its text came from, the value, what is allowed, the
// file and the system's reason, and a hint where one helps.
TEST(VelmoraCommand, ReportsEachFailureWithItsMessageDetailsAndStatus)
{
    TempDir dir;
    WriteBytes(dir.file("slow.txt"), DataFile({{21, "0"}, {1, "0"}}));  // speed and density 0
    WriteBytes(dir.file("comma.txt"), DataFile({{21, "0,8"}}));
    WriteBytes(dir.file("short.txt"), DataFile().substr(0, DataFile().rfind("value 108")));
    const std::string shortPath = dir.file("short.txt");
    const std::string missingPath = dir.file("missing.txt");
    struct Case
    {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {{"run", "slow.txt"},
         1,
         "Value of Spped is not correct\n"
         "  field: speed (Edit4)\n"
         "  data file \"slow.txt\", line 21: \"value 21 = 0\"\n"
         "  value: \"0\"\n"
         "  allowed: above 0\n"},
        {{"run", "comma.txt"},
         1,
         "Input value is not correct!\n"
         "  field: speed (Edit4)\n"
         "  data file \"comma.txt\", line 21: \"value 21 = 0,8\"\n"
         "  value: \"0,8\" is not a number written with \".\" as the decimal separator\n"
         "  hint: numbers are read with \".\"; give --decimal-comma for numbers written with \",\"\n"},
        {{"run", "-o", "refused.txt", "--set", "zone3_gas_molar_ratio=1"},
         1,
         "Value of Molar Ratio of Solvent in Gas [Zone 3] is not correct\n"
         "  field: zone3_gas_molar_ratio (Edit41)\n"
         "  given by --set zone3_gas_molar_ratio=1\n"
         "  value: \"1\"\n"
         "  allowed: from 0 up to, but not including, 1\n"},
        {{"run", "--set", "layers=abc"},
         1,
         "Input value is not correct!\n"
         "  field: layers (Edit36)\n"
         "  given by --set layers=abc\n"
         "  value: \"abc\" is not a whole number from -2147483648 to 2147483647\n"},
        {{"run", "--set", "speed=1e999"},
         1,
         "Input value is not correct!\n"
         "  field: speed (Edit4)\n"
         "  given by --set speed=1e999\n"
         "  value: \"1e999\" is not a number, or beyond the largest a double holds (about 1.8e308)\n"},
        {{"run", "-o", "refused.txt", "--set", "z_increment=0.1"},
         1,
         "Number of increments becomes too much at Zone 3!\n"
         "  field: z_increment (Edit37)\n"
         "  given by --set z_increment=0.1\n"
         "  increments: the 4 zones need 5800; a run takes at most 4002\n"
         "  hint: an increment of z of 0.1449 cm or more fits\n"},
        {{"run", "short.txt"},
         1,
         "\"" + shortPath + "\" is not a correct data file!\n"
         "  line 108 is missing: the file ends after line 107\n"
         "  a data file has 108 lines, each a label, \"=\" and a value\n"},
        {{"run", "missing.txt"},
         3,
         "Data file can not open!\n"
         "  file: \"" + missingPath + "\"\n"
         "  reason: No such file or directory\n"},
        {{"run", "."},
         3,
         "Data file can not open!\n"
         "  file: \"" + dir.path().string() + "/.\"\n"
         "  reason: it is a directory\n"},
        {{"run", "-o", "no/such/dir/result.txt"},
         3,
         "File can not open!\n"
         "  field: result_file (Edit34)\n"
         "  file: \"no/such/dir/result.txt\"\n"
         "  reason: No such file or directory\n"},
        {{"run", "-o", ""},
         1,
         "Save File Name is not correct\n"
         "  field: result_file (Edit34)\n"
         "  value: \"\"\n"
         "  allowed: a file name, not empty\n"},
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

TEST(VelmoraCommand, NamesTheErrorWhenTheDiskIsFull)
{
    TempDir dir;
    const Outcome o = Velmora(dir, {"run", "-o", "/dev/full"});
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
    EXPECT_EQ(o.out, "");
}

TEST(VelmoraCommand, RefusesBadUsage)
{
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

// ---------------------------------------------------------------------------------------
// velmora inputs and velmora fields

TEST(VelmoraInputs, WrittenDefaultsRunToTheReferenceResult)
{
    TempDir dir;
    const Outcome written = Velmora(dir, {"inputs", "-o", "t.dat"});
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out + written.err, "");
    const Outcome run = Velmora(dir, {"run", "t.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(SameText(ReadBytes(dir.file("result.txt")), ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt")));
}

// Inputs written from a data file (with or without changes) run exactly as the data file
// does (with the same changes given to run).
TEST(VelmoraInputs, WrittenFromADataFileRunsLikeIt)
{
    TempDir dir;
    // Faster line, twelve layers, and a zone 5 after zone 4; zone 6 stays empty.
    WriteBytes(
        dir.file("d.txt"),
        DataFile(
            {{21, "1.2"}, {29, "12"}, {49, "50"}, {50, "70.0"}, {51, "70.0"}, {52, "0.0"}, {53, "30.0"}, {54, "9.0"}}));
    const std::vector<std::string> changes[] = {{}, {"--set", "speed=0.5", "--set", "zone5_heat_coeff1=20"}};
    for (const auto& set : changes) {
        SCOPED_TRACE(set.empty() ? "as loaded" : "with --set");
        std::vector<std::string> inputs = {"inputs", "d.txt", "-o", "w.dat"};
        std::vector<std::string> fromData = {"run", "d.txt", "-o", "from-data.txt"};
        inputs.insert(inputs.end(), set.begin(), set.end());
        fromData.insert(fromData.end(), set.begin(), set.end());
        ASSERT_EQ(Velmora(dir, inputs).status, 0);
        ASSERT_EQ(Velmora(dir, fromData).status, 0);
        ASSERT_EQ(Velmora(dir, {"run", "w.dat", "-o", "from-written.txt"}).status, 0);
        const std::string expected = ReadBytes(dir.file("from-data.txt"));
        EXPECT_NE(expected.find("  ZONE 5\r\n"), std::string::npos);
        EXPECT_TRUE(SameText(ReadBytes(dir.file("from-written.txt")), expected));
    }
}

TEST(VelmoraInputs, ReportsEachProblemWithItsStatus)
{
    TempDir dir;
    const std::string data = DataFile();
    WriteBytes(dir.file("d.dat"), data);
    std::filesystem::create_symlink(dir.file("d.dat"), dir.file("link.dat"));
    WriteBytes(dir.file("not-data.txt"), "PHISICAL PROPERTIES\r\n");
    const struct
    {
        std::vector<std::string> args;
        int status;
        std::string problem;
    } cases[] = {
        {{"inputs"}, 2, "missing -o FILE"},
        {{"inputs", "-o"}, 2, "-o needs a value"},
        {{"inputs", "-o", "a.dat", "-o", "b.dat"}, 2, "-o given twice"},
        {{"inputs", "--set", "sped=1", "-o", "a.dat"}, 2, "unknown field 'sped'"},
        {{"inputs", "--set", "solvent=tolune", "-o", "a.dat"}, 2, "unknown solvent 'tolune'"},
        {{"inputs", "d.dat", "-o", "d.dat"}, 2, "is the data file"},
        {{"inputs", "d.dat", "-o", "link.dat"}, 2, "is the data file"},
        {{"inputs", "--set", "speed=0 8", "-o", "a.dat"}, 1, "\"Speed (m/min)\" holds \"0 8\""},
        {{"inputs", "--set", "zone3_length=", "-o", "a.dat"}, 1, "zone 3 has no length"},
        {{"inputs", "not-data.txt", "-o", "a.dat"}, 1, "is not a correct data file!"},
        {{"inputs", "missing.dat", "-o", "a.dat"}, 3, "Data file can not open!"},
        {{"inputs", "-o", "/dev/full"}, 3, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.problem);
        const Outcome o = Velmora(dir, c.args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_NE(o.err.find(c.problem), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.dat")));
    EXPECT_EQ(ReadBytes(dir.file("d.dat")), data);
}

// One row per field under a header: key, EditN, default, enabled, label; the keys are
// the ones --set takes.
TEST(VelmoraFields, ListsEveryFieldOnceWithWhatSetAccepts)
{
    TempDir dir;
    const Outcome o = Velmora(dir, {"fields"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    for (std::size_t end; (end = o.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = o.out.substr(start, end - start);
        std::vector<std::string> words;
        for (std::size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
            const std::size_t stop = line.find(' ', at);
            words.push_back(line.substr(at, stop - at));
            at = stop;
        }
        rows.push_back(words);
    }
    ASSERT_EQ(rows.size(), 115u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"KEY", "FIELD", "DEFAULT", "ENABLED", "LABEL"}));
    for (int n = 1; n <= 114; ++n) {
        EXPECT_EQ(rows[n].at(1), "Edit" + std::to_string(n));
    }
    const auto begins = [&](int n, std::vector<std::string> words) {
        rows[n].resize(words.size());
        EXPECT_EQ(rows[n], words);
    };
    begins(4, {"speed", "Edit4", "0.8", "yes", "Speed", "(m/min)"});
    begins(17, {"diffusion_c1", "Edit17", "0.001", "no"});
    begins(34, {"result_file", "Edit34", "result.txt", "yes"});
    begins(50, {"zone5_length", "Edit50", "-", "yes", "Zone", "5", "Length", "(cm)"});
    begins(109, {"zone14_heat_coeff2", "Edit109", "-", "yes", "Zone", "14"});
    begins(110, {"solvent", "Edit110", "builtin", "yes", "Solvent"});
    begins(111, {"solvent_lfl", "Edit111", "1.8", "yes", "Solvent", "Lower", "Flammable"});
    begins(112, {"web_width", "Edit112", "1.0", "yes", "Web", "Width", "(m)"});
    begins(113, {"lfl_fraction", "Edit113", "25.0", "yes", "Allowed", "Fraction"});
    begins(114, {"target_residual", "Edit114", "-", "yes", "Target", "Residual"});

    // The keys it lists are the ones --set takes.
    const Outcome set =
        Velmora(dir, {"inputs", "--set", rows[4][0] + "=2", "--set", rows[36][0] + "=6", "-o", "keys.dat"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_NE(ReadBytes(dir.file("keys.dat")).find("Speed (m/min) = 2\r\n"), std::string::npos);
    EXPECT_NE(ReadBytes(dir.file("keys.dat")).find("Number of Layers = 6\r\n"), std::string::npos);
}

// The library as `velmora solvents` lists it, and a run of one of its solvents, whose
// summary names the solvent and whose boiling point is the library's.
TEST(VelmoraSolvents, ListsTheLibraryAndRunsASolventOfIt)
{
    TempDir dir;
    const Outcome listed = Velmora(dir, {"solvents"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out.rfind("KEY ", 0), 0u);
    std::size_t rows = 0;
    for (std::size_t at = 0; (at = listed.out.find('\n', at)) != std::string::npos; ++at) {
        ++rows;
    }
    EXPECT_GE(rows, 14u);  // the header and at least 13 solvents
    EXPECT_NE(listed.out.find("toluene "), std::string::npos);
    EXPECT_NE(listed.out.find("110.6"), std::string::npos);

    const Outcome run = Velmora(dir, {"run", "--set", "solvent=toluene", "--summary", "s.json", "-o", "t.txt"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string summary = ReadBytes(dir.file("s.json"));
    const std::size_t at = summary.find("\"solvent_boiling_point_c\": ");
    ASSERT_NE(at, std::string::npos) << summary;
    EXPECT_NEAR(std::stod(summary.substr(at + 27)), 110.6, 1.0);
    EXPECT_NE(summary.find("\"key\": \"toluene\""), std::string::npos) << summary;
}

// A custom material set on the command line, written as a data file, runs from that file to
// the same bytes, and editing a constant is accepted (it makes the material custom).
TEST(VelmoraSolvents, CustomMaterialDataFileRunsLikeItsCommandLine)
{
    TempDir dir;
    const std::vector<std::string> sets = {"--set", "vapor_pressure_a=4.3", "--set", "diffusion_c1=0.002",
                                           "--set", "solvent_lfl=2.2"};
    std::vector<std::string> run = {"run", "-o", "direct.txt"};
    run.insert(run.end(), sets.begin(), sets.end());
    std::vector<std::string> inputs = {"inputs", "-o", "custom.dat"};
    inputs.insert(inputs.end(), sets.begin(), sets.end());
    ASSERT_EQ(Velmora(dir, run).status, 0);
    ASSERT_EQ(Velmora(dir, inputs).status, 0);
    const std::string data = ReadBytes(dir.file("custom.dat"));
    EXPECT_NE(data.find("\r\nSolvent = custom\r\nSolvent Lower Flammable Limit (vol%) = 2.2\r\n"), std::string::npos);
    ASSERT_EQ(Velmora(dir, {"run", "custom.dat", "-o", "fromfile.txt"}).status, 0);
    EXPECT_EQ(ReadBytes(dir.file("fromfile.txt")), ReadBytes(dir.file("direct.txt")));
    EXPECT_NE(ReadBytes(dir.file("direct.txt")), ReadBytes(std::string(VELMORA_TEST_DATA_DIR) + "/default-result.txt"));

    // An unknown key in a data file still loads (as custom), with a warning.
    std::string unknown = data;
    unknown.replace(unknown.find("Solvent = custom"), 16, "Solvent = elsewhere_9");
    WriteBytes(dir.file("elsewhere.dat"), unknown);
    const Outcome o = Velmora(dir, {"run", "elsewhere.dat", "-o", "elsewhere.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err.rfind("Warning: The data file names the solvent \"elsewhere_9\"", 0), 0u) << o.err;
    EXPECT_EQ(ReadBytes(dir.file("elsewhere.txt")), ReadBytes(dir.file("direct.txt")));
}

}  // namespace
}  // namespace velmora
