#include "datafile/DataFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/RunParameters.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/SolventLibrary.h"

#include "support/TempDir.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Field filled by each of lines 1 ... 36 of a data file.
const std::array<int, 36> kHeadFields = {14, 15, 16, 17, 18, 19, 20, 21, 35, 22, 23, 24, 25, 26, 31, 32, 33, 1,
                                         2,  3,  4,  5,  6,  7,  8,  9,  27, 28, 36, 37, 10, 11, 12, 13, 29, 30};
// The material constants the user may not change.
const std::set<int> kDisabledFields = {17, 18, 19, 20, 21, 25, 26, 31, 32, 33};

// Field filled by line 37 ... 108: zone k's block of six starts at line 37 + 6 (k - 3).
int ZoneLineField(int line)
{
    return 38 + (line - 37);
}
int ZoneOfLine(int line)
{
    return 3 + (line - 37) / 6;
}

// The messages a load would have the user see.
struct Messages
{
    std::vector<std::string> calls;
};

DataFileLoad Load(const std::string& path, InputSheet& sheet, TRunControl& control, Messages& shown)
{
    const DataFileResult result = LoadDataFile(path, sheet, control);
    if (!result.Message.empty()) {
        shown.calls.push_back("message: " + result.Message);
    }
    return result.Status;
}

using SheetTexts = std::array<std::string, FieldCount + 1>;

SheetTexts Texts(const InputSheet& sheet)
{
    SheetTexts texts;
    for (int n = 1; n <= FieldCount; ++n) {
        texts[n] = sheet.text(n);
    }
    return texts;
}

// Line i of a well-formed data file holds "<i>.5": distinct, and unlike every default text.
std::string ValueOf(int line)
{
    return std::to_string(line) + ".5";
}

std::vector<std::string> GoodLines()
{
    std::vector<std::string> lines;
    for (int i = 1; i <= DataFileLineCount; ++i) {
        lines.push_back("  Item " + std::to_string(i) + " (unit) =  " + ValueOf(i) + " note");
    }
    return lines;
}

std::string Join(const std::vector<std::string>& lines, const std::string& end)
{
    std::string text;
    for (const auto& line : lines) {
        text += line + end;
    }
    return text;
}

std::string RefusalOf(const std::string& path)
{
    return "message: \"" + path + "\" is not a correct data file!";
}
const std::string kCannotOpen = "message: Data file can not open!";

using testing::TempDir;

std::string ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every field a well-formed file reaches holds that line's value; disabled fields and the
// save file name keep what they had.
void ExpectLoadedFrom(const SheetTexts& before, const InputSheet& sheet,
                      const std::map<int, std::string>& valueByLine = {})
{
    auto expected = [&](int line) {
        const auto it = valueByLine.find(line);
        return it == valueByLine.end() ? ValueOf(line) : it->second;
    };
    for (int line = 1; line <= 36; ++line) {
        const int field = kHeadFields[line - 1];
        if (kDisabledFields.count(field)) {
            EXPECT_EQ(sheet.text(field), before[field]) << "disabled Edit" << field;
        } else {
            EXPECT_EQ(sheet.text(field), expected(line)) << "line " << line << ", Edit" << field;
        }
    }
    EXPECT_EQ(sheet.text(SaveFileNameField), before[SaveFileNameField]);
}

// ---------------------------------------------------------------------------------------
// Reading the lines

struct ReadCase
{
    std::string name;
    std::string bytes;
    std::vector<std::string> firstLines;  // every later line of the 113 read reads empty
};

class DataFileReadTest : public ::testing::TestWithParam<ReadCase>
{};

TEST_P(DataFileReadTest, SplitsAtLineFeedsOnly)
{
    const ReadCase& c = GetParam();
    TempDir dir;
    const auto lines = ReadDataFileLines(dir.Write("data.txt", c.bytes));
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), static_cast<std::size_t>(DataFileReadLineCount()));
    for (std::size_t i = 0; i < lines->size(); ++i) {
        const std::string want = i < c.firstLines.size() ? c.firstLines[i] : std::string();
        EXPECT_EQ((*lines)[i], want) << "line " << i + 1;
    }
}

std::vector<std::string> Numbered(int count)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) {
        lines.push_back(std::string("n").append(std::to_string(i)));
    }
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DataFileReadTest,
    ::testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"LineFeeds", "a\nb\n", {"a", "b"}},
        ReadCase{"CrLf", "a\r\nb\r\n", {"a", "b"}}, ReadCase{"NoFinalLineFeed", "a\nb", {"a", "b"}},
        ReadCase{"BlankLines", "\n\nx\n", {"", "", "x"}},
        ReadCase{"BareCrIsOneLine", "a = 1\rb = 2\rc = 3\r", {"a = 1\rb = 2\rc = 3\r"}},
        ReadCase{"OnlyTheLastCrBelongsToTheEnd", "a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        ReadCase{"NulIsAByte", std::string("a\0b\n\0\n", 6), {std::string("a\0b", 3), std::string(1, '\0')}},
        ReadCase{"LongLineEndingInCrLf", std::string(65535, 'x') + "\r\ny\n", {std::string(65535, 'x'), "y"}},
        ReadCase{"StopsAfterLine113", Join(Numbered(150), "\n"), Numbered(DataFileReadLineCount())}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(DataFileReadTest, ResultFileReadsItsHeadLines)
{
    const auto lines = ReadDataFileLines(std::string(VELMORA_TEST_DATA_DIR) + "/default-result.txt");
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ((*lines)[0], "===================");
    EXPECT_EQ((*lines)[1], "PHISICAL PROPERTIES");
}

// ---------------------------------------------------------------------------------------
// Loading well-formed files

struct GoodFileCase
{
    std::string name;
    std::function<std::string()> bytes;
};

class DataFileGoodTest : public ::testing::TestWithParam<GoodFileCase>
{};

TEST_P(DataFileGoodTest, FillsEnabledFieldsAndAllZones)
{
    TempDir dir;
    const std::string path = dir.Write("data.txt", GetParam().bytes());
    MemorySheet sheet;
    sheet.setText(SaveFileNameField, "keep/this.txt");
    const SheetTexts before = Texts(sheet);
    TRunControl control;
    control.ZoneCount = 7;
    Messages host;

    EXPECT_EQ(Load(path, sheet, control, host), DataFileLoad::Loaded);

    EXPECT_TRUE(host.calls.empty());
    ExpectLoadedFrom(before, sheet);
    for (int line = 37; line <= DataFileLineCount; ++line) {
        EXPECT_EQ(sheet.text(ZoneLineField(line)), ValueOf(line)) << "line " << line;
    }
    EXPECT_EQ(control.ZoneCount, 14);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataFileGoodTest,
                         ::testing::Values(GoodFileCase{"LineFeeds", [] { return Join(GoodLines(), "\n"); }},
                                           GoodFileCase{"CrLf", [] { return Join(GoodLines(), "\r\n"); }},
                                           GoodFileCase{"NoFinalLineFeed",
                                                        [] {
                                                            std::string text = Join(GoodLines(), "\n");
                                                            text.pop_back();
                                                            return text;
                                                        }},
                                           GoodFileCase{"Line109WithoutEquals",
                                                        [] { return Join(GoodLines(), "\n") + "no equals sign\n"; }},
                                           GoodFileCase{"TenThousandLines",
                                                        [] {
                                                            auto lines = GoodLines();
                                                            for (int i = 109; i <= 10000; ++i) {
                                                                lines.push_back(i % 2 ? "Item = 999"
                                                                                      : "not a data line");
                                                            }
                                                            return Join(lines, "\n");
                                                        }}),
                         [](const ::testing::TestParamInfo<GoodFileCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Value extraction: what one line puts into its field (line 1, Edit14)

struct ValueCase
{
    std::string name;
    std::string line;   // as written to the file, followed by a line feed
    std::string value;  // what Edit14 holds afterwards
};

class DataFileValueTest : public ::testing::TestWithParam<ValueCase>
{};

TEST_P(DataFileValueTest, TakesTheWordAfterTheFirstEquals)
{
    auto lines = GoodLines();
    lines[0] = GetParam().line;
    TempDir dir;
    const std::string path = dir.Write("data.txt", Join(lines, "\n"));
    MemorySheet sheet;
    const SheetTexts before = Texts(sheet);
    TRunControl control;
    Messages host;

    EXPECT_EQ(Load(path, sheet, control, host), DataFileLoad::Loaded);

    EXPECT_TRUE(host.calls.empty());
    ExpectLoadedFrom(before, sheet, {{1, GetParam().value}});
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DataFileValueTest,
    ::testing::Values(ValueCase{"BlanksAndUnitAroundValue", "  Speed (m/min) =   0.8 m/min", "0.8"},
                      ValueCase{"OnlyFirstEqualsCounts", "a=b = 5", "b"},
                      ValueCase{"EndsRightAfterEquals", "  Density (g/cm3) =", ""},
                      ValueCase{"OnlyBlanksAfterEquals", "  Density (g/cm3) =    ", ""},
                      ValueCase{"NoBlankAroundValue", "Density=1.25", "1.25"},
                      ValueCase{"NothingBeforeEquals", "=1.25", "1.25"},
                      ValueCase{"TabIsNotABlank", "Density =\t0.8\tg/cm3 rest", "\t0.8\tg/cm3"},
                      ValueCase{"CrInsideTheLineStays", "Density = 1\r2", "1\r2"},
                      ValueCase{"SecondCrBeforeLineEndStays", "Density = 1.25\r\r", "1.25\r"},
                      ValueCase{"NulBytesAreCopied", std::string("Density = 1\0\x01 2", 15), std::string("1\0\x01", 3)},
                      ValueCase{"ShiftJisBytesAreCopied",
                                "Temperature (\x81\x8E) = \x81\x8E"
                                "20 x",
                                "\x81\x8E"
                                "20"},
                      ValueCase{"LongValueIsKeptWhole", "Density = " + std::string(1000, '9'), std::string(1000, '9')}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

// A line is read whole up to MaxDataFileLineBytes: its "=" may come after many kilobytes of
// text, and its value may itself be that long. A longer line is no data-file line: the file
// is refused without the rest being read (a file of one endless line cannot exhaust memory).
TEST(DataFileLongLineTest, LinesUpToTheLimitAreReadWholeLongerOnesRefuseTheFile)
{
    const std::string atLimit(MaxDataFileLineBytes - 3, 'x');  // with "= 7": exactly the limit
    const std::string pastLimit(10 * 1024 * 1024, 'x');
    struct Case
    {
        std::string name;
        std::string line1;
        std::optional<std::string> value;  // nothing: refused
    };
    const std::vector<Case> cases = {
        {"EqualsAtTheLimit", atLimit + "= 7", "7"},
        {"LongValue", "Density = " + atLimit.substr(10), atLimit.substr(10)},
        {"TenMegabyteLine", pastLimit + "= 7", std::nullopt},
        {"OneBytePastTheLimit", atLimit + "= 7x\r", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = GoodLines();
        lines[0] = c.line1;
        TempDir dir;
        const std::string path = dir.Write("data.txt", Join(lines, "\r\n"));
        MemorySheet sheet;
        TRunControl control;
        Messages host;

        if (!c.value) {
            const DataFileResult result = LoadDataFile(path, sheet, control);
            EXPECT_EQ(result.Status, DataFileLoad::Refused);
            EXPECT_NE(result.Message.find("is not a correct data file!"), std::string::npos) << result.Message;
            // The detail says what is wrong with the line, not that the file ends before it.
            ASSERT_FALSE(result.Details.Lines.empty());
            EXPECT_TRUE(result.Details.Lines[0].starts_with("line 1 is longer than 65536 bytes: \"xxxx"))
                << result.Details.Lines[0];
            EXPECT_EQ(sheet.text(14), MemorySheet().text(14));
            continue;
        }
        EXPECT_EQ(Load(path, sheet, control, host), DataFileLoad::Loaded);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_TRUE(sheet.text(14) == *c.value) << "Edit14 has " << sheet.text(14).size() << " bytes";
        EXPECT_EQ(sheet.text(15), ValueOf(2));
    }
}

// ---------------------------------------------------------------------------------------
// Zones 3 ... 14 form a chain up to the first empty zone length

struct ZoneLine
{
    std::string text;   // replaces the line of the well-formed file
    std::string value;  // what its field holds if the zone is filled
};

struct ZoneCase
{
    std::string name;
    std::map<int, ZoneLine> lines;
    int zoneCount;
};

class DataFileZoneChainTest : public ::testing::TestWithParam<ZoneCase>
{};

TEST_P(DataFileZoneChainTest, FillsZonesUpToFirstEmptyLengthAndClearsTheRest)
{
    const ZoneCase& c = GetParam();
    auto lines = GoodLines();
    for (const auto& [line, replaced] : c.lines) {
        lines[line - 1] = replaced.text;
    }
    TempDir dir;
    const std::string path = dir.Write("data.txt", Join(lines, "\n"));
    MemorySheet sheet;
    for (int field = ZoneField(3, 0); field <= ZoneField(14, 5); ++field) {
        sheet.setText(field, "old");
    }
    const SheetTexts before = Texts(sheet);
    TRunControl control;
    Messages host;

    EXPECT_EQ(Load(path, sheet, control, host), DataFileLoad::Loaded);

    EXPECT_TRUE(host.calls.empty());
    ExpectLoadedFrom(before, sheet);
    EXPECT_EQ(control.ZoneCount, c.zoneCount);
    for (int line = 37; line <= DataFileLineCount; ++line) {
        std::string expected;
        if (ZoneOfLine(line) <= c.zoneCount) {
            const auto it = c.lines.find(line);
            expected = it == c.lines.end() ? ValueOf(line) : it->second.value;
        }
        EXPECT_EQ(sheet.text(ZoneLineField(line)), expected) << "line " << line << ", zone " << ZoneOfLine(line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, DataFileZoneChainTest,
    ::testing::Values(ZoneCase{"AllZonesFilled", {}, 14},
                      ZoneCase{"Zone5LengthEmpty", {{49, {"  Zone Length (cm) =", ""}}}, 4},
                      ZoneCase{"Zone5LengthBlanksOnly", {{49, {"  Zone Length (cm) =     ", ""}}}, 4},
                      ZoneCase{"Zone5LengthZeroIsNotEmpty", {{49, {"  Zone Length (cm) = 0 cm", "0"}}}, 14},
                      ZoneCase{"Zone3LengthEmpty", {{37, {"=", ""}}}, 2},
                      ZoneCase{"Zone6LengthEmpty", {{55, {"=", ""}}}, 5},
                      ZoneCase{"Zone14LengthEmpty", {{103, {"=", ""}}}, 13},
                      ZoneCase{"EmptyTemperatureKeepsTheZone", {{50, {"  Outer Temperature =", ""}}}, 14}),
    [](const ::testing::TestParamInfo<ZoneCase>& info) { return info.param.name; });

// A sheet whose window has locked one zone field: the loader must not fill it, but a
// zone cut off by the chain is cleared whole.
class LockedFieldSheet final : public InputSheet
{
public:
    explicit LockedFieldSheet(int locked)
        : locked_(locked)
    {
    }
    std::string text(int field) const override { return inner_.text(field); }
    void setText(int field, const std::string& text) override { inner_.setText(field, text); }
    bool isEnabled(int field) const override { return field != locked_ && inner_.isEnabled(field); }

private:
    MemorySheet inner_;
    int locked_;
};

TEST(DataFileZoneChainTest, DisabledZoneFieldIsSkippedWhenFilledButClearedWhenCut)
{
    const int locked = ZoneField(4, 1);
    struct Case
    {
        std::string name;
        std::map<int, std::string> lines;
        std::string lockedText;
        int zoneCount;
    };
    const std::vector<Case> cases = {
        {"Zone4Filled", {}, "locked", 14},
        {"Zone4Cut", {{43, "="}}, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lines = GoodLines();
        for (const auto& [line, text] : c.lines) {
            lines[line - 1] = text;
        }
        TempDir dir;
        const std::string path = dir.Write("data.txt", Join(lines, "\n"));
        LockedFieldSheet sheet(locked);
        sheet.setText(locked, "locked");
        TRunControl control;
        Messages host;

        EXPECT_EQ(Load(path, sheet, control, host), DataFileLoad::Loaded);
        EXPECT_EQ(sheet.text(locked), c.lockedText);
        EXPECT_EQ(sheet.text(ZoneField(4, 2)), c.zoneCount >= 4 ? ValueOf(45) : "");
        EXPECT_EQ(control.ZoneCount, c.zoneCount);
    }
}

// ---------------------------------------------------------------------------------------
// Refusals: one message, and the sheet and ZoneCount exactly as they were

struct RefusedCase
{
    std::string name;
    std::function<std::string()> bytes;
};

class DataFileRefusedTest : public ::testing::TestWithParam<RefusedCase>
{};

void ExpectRefused(const std::string& path, const std::string& message)
{
    MemorySheet sheet;
    sheet.setText(1, "user typed");
    sheet.setText(ZoneField(5, 0), "300.0");
    const SheetTexts before = Texts(sheet);
    TRunControl control;
    control.ZoneCount = 9;
    Messages host;

    EXPECT_NE(Load(path, sheet, control, host), DataFileLoad::Loaded);

    EXPECT_EQ(host.calls, std::vector<std::string>{message});
    EXPECT_EQ(Texts(sheet), before);
    EXPECT_EQ(control.ZoneCount, 9);
}

TEST_P(DataFileRefusedTest, NamesTheFileInQuotes)
{
    TempDir dir;
    const std::string path = dir.Write("data.txt", GetParam().bytes());
    ExpectRefused(path, RefusalOf(path));
}

std::string GoodWithLine(int line, const std::string& text)
{
    auto lines = GoodLines();
    lines[line - 1] = text;
    return Join(lines, "\n");
}

std::string RandomBytes(std::size_t count)
{
    std::mt19937 random(20080808);
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFileRefusedTest,
    ::testing::Values(RefusedCase{"Only107Lines",
                                  [] {
                                      auto lines = GoodLines();
                                      lines.pop_back();
                                      return Join(lines, "\n");
                                  }},
                      RefusedCase{"BareCrLineEnds", [] { return Join(GoodLines(), "\r"); }},
                      RefusedCase{"Line108WithoutEquals", [] { return GoodWithLine(108, "Heat Trans. Coeff. 9.0"); }},
                      RefusedCase{"DisabledFieldLineWithoutEquals",
                                  [] { return GoodWithLine(4, "Diffusion C1 0.001"); }},
                      RefusedCase{"EmptyZoneLineWithoutEquals", [] { return GoodWithLine(60, ""); }},
                      RefusedCase{"EmptyFile", [] { return std::string(); }},
                      RefusedCase{"BinaryBytes", [] { return RandomBytes(4096); }},
                      RefusedCase{"OneTenMegabyteLine",
                                  [] {
                                      std::string line;
                                      while (line.size() < 10 * 1024 * 1024) {
                                          line += "Speed (m/min) = 0.8 ";
                                      }
                                      return line;
                                  }}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(DataFileRefusedTest, ResultFileIsNotADataFile)
{
    const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/default-result.txt";
    ExpectRefused(path, RefusalOf(path));
}

// The message names the file by an absolute path, but the one the user chose: a link
// is not replaced by its target.
TEST(DataFileRefusedTest, MessageNamesTheLinkNotItsTarget)
{
    TempDir dir;
    dir.Write("target.txt", "a = 1\n");
    const std::string link = (dir.path() / "chosen.txt").string();
    fs::create_symlink(dir.path() / "target.txt", link);
    ExpectRefused(link, RefusalOf(link));
}

TEST(DataFileRefusedTest, RelativePathIsNamedAbsolute)
{
    TempDir dir;
    const std::string file = dir.Write("data.txt", "a = 1\n");
    const std::string relative = fs::relative(file).string();
    ASSERT_FALSE(fs::path(relative).is_absolute());
    MemorySheet sheet;
    TRunControl control;
    Messages host;

    EXPECT_EQ(Load(relative, sheet, control, host), DataFileLoad::Refused);

    ASSERT_EQ(host.calls.size(), 1u);
    const std::string& message = host.calls[0];
    const std::string prefix = "message: \"";
    const std::string suffix = "\" is not a correct data file!";
    ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
    ASSERT_GE(message.size(), prefix.size() + suffix.size());
    ASSERT_EQ(message.substr(message.size() - suffix.size()), suffix) << message;
    const fs::path named = message.substr(prefix.size(), message.size() - prefix.size() - suffix.size());
    EXPECT_TRUE(named.is_absolute()) << named;
    EXPECT_TRUE(fs::equivalent(named, file)) << named;
}

// ---------------------------------------------------------------------------------------
// Files that cannot be read at all

struct UnreadableCase
{
    std::string name;
    std::function<std::string(const TempDir&)> path;
};

class DataFileUnreadableTest : public ::testing::TestWithParam<UnreadableCase>
{};

TEST_P(DataFileUnreadableTest, SaysTheFileCannotOpen)
{
    TempDir dir;
    ExpectRefused(GetParam().path(dir), kCannotOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, DataFileUnreadableTest,
    ::testing::Values(
        UnreadableCase{"MissingFile", [](const TempDir& d) { return (d.path() / "missing.txt").string(); }},
        UnreadableCase{"MissingDirectory", [](const TempDir& d) { return (d.path() / "no" / "data.txt").string(); }},
        UnreadableCase{"Directory", [](const TempDir& d) { return d.path().string(); }},
        UnreadableCase{"DanglingLink",
                       [](const TempDir& d) {
                           const fs::path link = d.path() / "link.txt";
                           fs::create_symlink(d.path() / "gone.txt", link);
                           return link.string();
                       }},
        UnreadableCase{"PipeWithoutWriter",
                       [](const TempDir& d) {
                           const fs::path fifo = d.path() / "fifo.txt";
                           if (::mkfifo(fifo.c_str(), 0600) != 0) {
                               throw std::runtime_error("mkfifo failed");
                           }
                           return fifo.string();
                       }},
        UnreadableCase{"EndlessDevice", [](const TempDir&) { return std::string("/dev/zero"); }},
        UnreadableCase{"EmptyPath", [](const TempDir&) { return std::string(); }}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// The layout the loader and the writer share

TEST(DataFileLayoutTest, EveryFieldButTheSaveFileNameHasOneLineInLoaderOrder)
{
    const auto layout = DataFileLayout();
    std::set<int> seen;
    for (int line = 1; line <= DataFileLineCount; ++line) {
        const int field = layout[line - 1].Field;
        EXPECT_EQ(field, line <= 36 ? kHeadFields[line - 1] : ZoneLineField(line)) << "line " << line;
        EXPECT_TRUE(seen.insert(field).second) << "Edit" << field << " twice";
    }
    // The lines files have had since the material could be chosen stay where they are; a
    // field added later follows them.
    const std::array<int, 5> extraFields = {SolventField, SolventLflField, WebWidthField, LflFractionField,
                                            TargetResidualField};
    ASSERT_GE(DataFileExtraLines().size(), extraFields.size());
    for (std::size_t i = 0; i < DataFileExtraLines().size(); ++i) {
        const int field = DataFileExtraLines()[i].Field;
        if (i < extraFields.size()) {
            EXPECT_EQ(field, extraFields[i]);
        } else {
            EXPECT_GT(field, DataFileExtraLines()[i - 1].Field);
        }
        EXPECT_TRUE(seen.insert(field).second) << "Edit" << field << " twice";
        EXPECT_EQ(DataFileLabel(field), DataFileExtraLines()[i].Label);
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(FieldCount - 1));
    EXPECT_FALSE(seen.count(SaveFileNameField));
    EXPECT_FALSE(DataFileLabel(SaveFileNameField));
}

TEST(DataFileLayoutTest, LabelsArePrintableAsciiWithoutEqualsAndNameTheirZone)
{
    std::set<std::string_view> labels;
    for (int line = 1; line <= DataFileLineCount; ++line) {
        const std::string_view label = DataFileLayout()[line - 1].Label;
        SCOPED_TRACE(std::string(label));
        EXPECT_FALSE(label.empty());
        EXPECT_TRUE(std::all_of(label.begin(), label.end(), [](char c) { return c >= 0x20 && c < 0x7f; }));
        EXPECT_EQ(label.find('='), std::string_view::npos);
        EXPECT_TRUE(labels.insert(label).second) << "label twice";
        if (line > 36) {
            EXPECT_EQ(label.rfind("Zone " + std::to_string(ZoneOfLine(line)) + " ", 0), 0u);
        }
        EXPECT_EQ(DataFileLabel(DataFileLayout()[line - 1].Field), label);
    }
}

// ---------------------------------------------------------------------------------------
// Writing: what is written loads back to the same sheet

TEST(DataFileWriteTest, DefaultSheetIsLabelEqualsValueLinesEndingInCrLf)
{
    const std::string text = DataFileText(MemorySheet());
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "line without CR LF at byte " << start;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(DataFileReadLineCount()));
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
    EXPECT_EQ(lines[0], "Coating Density (g/cm3) = 1.0");
    EXPECT_EQ(lines[20], "Speed (m/min) = 0.8");
    EXPECT_EQ(lines[29], "Increment of z (cm) = 5.0");
    EXPECT_EQ(lines[36], "Zone 3 Length (cm) = 200.0");
    EXPECT_EQ(lines[48], "Zone 5 Length (cm) = ");
    EXPECT_EQ(lines[107], "Zone 14 Heat Trans. Coeff. (2) (kcal/m2.hr.degC) = ");
    EXPECT_EQ(lines[108], "Solvent = builtin");
    EXPECT_EQ(lines[109], "Solvent Lower Flammable Limit (vol%) = 1.8");
    EXPECT_EQ(lines[110], "Web Width (m) = 1.0");
    EXPECT_EQ(lines[111], "Allowed Fraction of the Lower Flammable Limit (%) = 25.0");
    EXPECT_EQ(lines[112], "Target Residual Weight Ratio = ");
}

// Random sheets: head values from awkward but writable texts (empty, a tab, "=", a comma,
// bytes above ASCII), zones 3 ... k filled and the rest empty. Each must load back
// into a sheet that started out different, with the zone count of the chain.
TEST(DataFileWriteTest, WrittenSheetsLoadBackTheSame)
{
    const std::vector<std::string> pieces = {"",      "0", "1.5", "0,25", "-2e3", "x=y", "a\tb", "\xe2\x84\x83",
                                             "1e400", "=", "abc"};
    std::mt19937 random(20080808);
    auto piece = [&] { return pieces[random() % pieces.size()]; };
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        MemorySheet written;
        // Every other round a custom material, whose constants are written and loaded too.
        written.setText(SolventField, round % 2 ? "custom" : "builtin");
        const int lastZone = 2 + static_cast<int>(random() % 13);  // 2: no zone after zone 2
        for (int field = 1; field <= FieldCount; ++field) {
            if (!written.isEnabled(field) || field == SaveFileNameField || field == SolventField) {
                continue;
            }
            std::string text = piece() + piece();
            const FieldSlot& slot = Field(field).Slot;
            if (slot.Holds == FieldSlot::Kind::ZoneNumber && slot.Zone >= FirstTableZone) {
                const int zone = slot.Zone;
                const bool isLength = slot.ZoneMember == &ZoneInputs::LengthCm;
                if (zone > lastZone) {
                    text.clear();
                } else if (isLength && text.empty()) {
                    text = "100.0";
                }
            }
            written.setText(field, text);
        }
        ASSERT_FALSE(UnwritableValue(written)) << *UnwritableValue(written);

        MemorySheet loaded;
        for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
            for (int i = 0; i < ZoneTextsPerRow; ++i) {
                loaded.setText(ZoneField(zone, i), "stale");
            }
        }
        TempDir dir;
        const std::string path = dir.Write("saved.dat", DataFileText(written));
        TRunControl control;
        const DataFileResult result = LoadDataFile(path, loaded, control);

        ASSERT_EQ(result.Status, DataFileLoad::Loaded) << result.Message;
        EXPECT_EQ(Texts(loaded), Texts(written));
        EXPECT_EQ(control.ZoneCount, lastZone);
    }
}

struct UnwritableCase
{
    std::string name;
    std::map<int, std::string> texts;  // field -> text
    std::string message;               // empty: the sheet can be written
};

class DataFileUnwritableTest : public ::testing::TestWithParam<UnwritableCase>
{};

TEST_P(DataFileUnwritableTest, RefusesWhatWouldNotLoadBackAndWritesNothing)
{
    MemorySheet sheet;
    for (const auto& [field, text] : GetParam().texts) {
        sheet.setText(field, text);
    }
    TempDir dir;
    const std::string path = (dir.path() / "saved.dat").string();

    const DataFileSaveResult result = SaveDataFile(path, sheet);

    if (GetParam().message.empty()) {
        EXPECT_EQ(result.Status, DataFileSave::Saved) << result.Message;
        EXPECT_EQ(result.Message, "");
        EXPECT_EQ(ReadBack(path), DataFileText(sheet));
    } else {
        EXPECT_EQ(result.Status, DataFileSave::Refused);
        EXPECT_EQ(result.Message, GetParam().message);
        EXPECT_FALSE(fs::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, DataFileUnwritableTest,
    ::testing::Values(
        UnwritableCase{"Defaults", {}, ""}, UnwritableCase{"EmptyHeadValue", {{4, ""}}, ""},
        UnwritableCase{"TabInValue", {{4, "0.8\t"}}, ""},
        UnwritableCase{"NoZoneAfterZone2",
                       {{38, ""},
                        {39, ""},
                        {40, ""},
                        {41, ""},
                        {42, ""},
                        {43, ""},
                        {44, ""},
                        {45, ""},
                        {46, ""},
                        {47, ""},
                        {48, ""},
                        {49, ""}},
                       ""},
        UnwritableCase{"SpaceInValue",
                       {{4, "0 8"}},
                       "Can not save the data file: \"Speed (m/min)\" holds \"0 8\", and a value in a data file ends "
                       "at its first space."},
        UnwritableCase{"LeadingSpace",
                       {{14, " 1.0"}},
                       "Can not save the data file: \"Coating Density (g/cm3)\" holds \" 1.0\", and a value in a data "
                       "file ends at its first space."},
        UnwritableCase{"LineFeed",
                       {{1, "0.01\n43"}},
                       "Can not save the data file: \"Coating Thickness (cm)\" holds a line break, and a value in a "
                       "data file is a single line."},
        UnwritableCase{"CarriageReturn",
                       {{ZoneField(9, 3), "0\r"}},
                       "Can not save the data file: \"Zone 9 Molar Ratio of Solvent in Gas\" holds a line break, and "
                       "a value in a data file is a single line."},
        UnwritableCase{"ZoneWithoutLengthButATemperature",
                       {{ZoneField(4, 0), ""}},
                       "Can not save the data file: \"Zone 4 Outer Temperature (1) - Coating Side (degC)\" holds "
                       "\"60.0\", but zone 4 has no length, and a data file ends the oven at the first zone without "
                       "one. Give zone 4 a length or empty the fields after it."},
        UnwritableCase{"ZoneAfterAGap",
                       {{ZoneField(5, 0), ""}, {ZoneField(6, 0), "10"}},
                       "Can not save the data file: \"Zone 6 Length (cm)\" holds \"10\", but zone 5 has no length, "
                       "and a data file ends the oven at the first zone without one. Give zone 5 a length or empty "
                       "the fields after it."}),
    [](const ::testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

TEST(DataFileSaveTest, FailedWritesNameTheFileAndTheError)
{
    TempDir dir;
    const struct
    {
        std::string path;
        std::string error;
    } cases[] = {
        {"/dev/full", "No space left on device"},
        {dir.path().string(), "Is a directory"},
        {(dir.path() / "no" / "saved.dat").string(), "No such file or directory"},
    };
    for (const auto& c : cases) {
        const DataFileSaveResult result = SaveDataFile(c.path, MemorySheet());
        EXPECT_EQ(result.Status, DataFileSave::NotWritten) << c.path;
        EXPECT_EQ(result.Message, "Can not write the data file \"" + c.path + "\": " + c.error);
    }
}

TEST(DataFileSaveTest, ReplacesAnExistingFile)
{
    TempDir dir;
    const std::string path = dir.Write("saved.dat", std::string(100000, 'x'));
    MemorySheet sheet;
    sheet.setText(4, "10");

    EXPECT_EQ(SaveDataFile(path, sheet).Status, DataFileSave::Saved);

    EXPECT_EQ(ReadBack(path), DataFileText(sheet));
}

// ---------------------------------------------------------------------------------------
// The material lines: line 109 decides whether the constant lines count

// The 108 lines of the default sheet with constants unlike the defaults, and what follows them.
std::string FileWithMaterial(const std::vector<std::string>& after, double vaporPressureB = 1400.0)
{
    MemorySheet sheet;
    sheet.setText(SolventField, "custom");
    sheet.setText(19, "0.3");
    sheet.setText(26, "80");
    sheet.setText(32, std::to_string(vaporPressureB));
    std::string text = DataFileText(sheet);
    // Keep the first 108 lines only.
    std::size_t end = 0;
    for (int i = 0; i < DataFileLineCount; ++i) {
        end = text.find("\r\n", end) + 2;
    }
    return text.substr(0, end) + Join(after, "\r\n");
}

TEST(DataFileMaterialTest, OldFileRunsTheBuiltinMaterialWhateverItsConstantLinesSay)
{
    for (const std::vector<std::string>& after :
         {std::vector<std::string>{}, {"Solvent = builtin"}, {"Solvent = "}, {"Notes = toluene", "x"}}) {
        TempDir dir;
        const std::string path = dir.Write("old.dat", FileWithMaterial(after));
        MemorySheet sheet;
        sheet.setText(SolventField, "custom");  // a sheet left custom by an earlier file
        sheet.setText(26, "99");
        sheet.setText(WebWidthField, "2.5");
        TRunControl control;
        const DataFileResult result = LoadDataFile(path, sheet, control);
        ASSERT_EQ(result.Status, DataFileLoad::Loaded) << result.Message;
        EXPECT_TRUE(result.Warnings.empty());
        EXPECT_EQ(sheet.text(SolventField), "builtin");
        for (const int field : MaterialConstantFields) {
            EXPECT_EQ(sheet.text(field), DefaultText(Field(field), '.')) << "Edit" << field;
        }
        EXPECT_EQ(sheet.text(SolventLflField), "1.8");
        EXPECT_EQ(sheet.text(WebWidthField), "1.0");  // a file without the line loads the default
    }
}

TEST(DataFileMaterialTest, ChosenMaterialLoadsAllTenConstantsAndShowsItsKeyOnlyWhileTheyAreTheLibrarys)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string shown;
        std::string lfl;
        bool warned;
    };
    const auto toluene = [](const std::string& b) {
        MemorySheet sheet;
        SetSheetField(sheet, SolventField, "toluene",
                      InstalledSolventLibrary().Library ? &*InstalledSolventLibrary().Library : nullptr);
        sheet.setText(32, b);
        sheet.setText(18, "-2500");  // the coating's own diffusion constant
        return DataFileText(sheet);
    };
    const std::vector<Case> cases = {
        {"Custom", FileWithMaterial({"Solvent = custom", "Solvent Lower Flammable Limit (vol%) = "}), "custom", "",
         false},
        {"LibraryNumbers", toluene("1327.62"), "toluene", "1.1", false},
        {"EditedLibraryNumbers", toluene("1350"), "custom", "1.1", false},
        {"UnknownKey", FileWithMaterial({"Solvent = plant_blend_7"}), "custom", "1.8", true},
    };
    ASSERT_TRUE(InstalledSolventLibrary().Library) << InstalledSolventLibrary().Error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.Write("material.dat", c.bytes);
        MemorySheet sheet;
        TRunControl control;
        const DataFileResult result = LoadDataFile(path, sheet, control);
        ASSERT_EQ(result.Status, DataFileLoad::Loaded) << result.Message;
        EXPECT_EQ(sheet.text(SolventField), c.shown);
        EXPECT_EQ(sheet.text(SolventLflField), c.lfl);
        EXPECT_EQ(result.Warnings.size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_NE(result.Warnings[0].find("\"plant_blend_7\""), std::string::npos) << result.Warnings[0];
        }
        const std::vector<std::string> lines = *ReadDataFileLines(path);
        for (const int field : MaterialConstantFields) {
            const auto at = std::find(kHeadFields.begin(), kHeadFields.end(), field) - kHeadFields.begin();
            const std::string& line = lines[static_cast<std::size_t>(at)];
            EXPECT_EQ(sheet.text(field), line.substr(line.find("= ") + 2)) << "Edit" << field;
        }
    }
}

}  // namespace
}  // namespace velmora
