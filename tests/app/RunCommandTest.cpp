/*
 * Drives the run, open and save commands through a recording host and checks the outcome, the
 * messages and their order, the result file and the in-memory record. The fixture holds a sheet, a
 * session and a host; a test edits the sheet, calls Run, then looks at the file and at the stored
 * result. Runs that stop early are compared with a prefix of a reference file, since zones
 * finished before the stop must stay as they were. Further tests compare RunCase with RunCommand
 * bit for bit and run sessions in parallel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/RunCommand.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "report/Format.h"
#include "report/ResultTables.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::RecordingHost;
using testing::SameText;
using testing::TempDir;
using testing::WriteBytes;

// Read once, before the tests start. Its text up to a zone's heading serves as the expected file
// for runs that stop before that zone.
const std::string Reference = ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt");

// The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& text, const std::string& piece)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// The default sheet writing into a temporary directory; one run command at a time.
class RunCommandTest : public ::testing::Test
{
protected:
    RunCommandTest() { sheet.setText(SaveFileNameField, resultPath); }

    // The sheet is converted anew on each call, so edits made between two runs take effect. The
    // session and host are kept, so events and messages pile up unless a test resets them.
    RunOutcome Run()
    {
        last = RunCommand(ConvertSheet(sheet), session, host);
        return last.Outcome;
    }
    std::string Result() const { return ReadBytes(resultPath); }

    // Members are built in the order declared: the path needs the directory, and the constructor
    // body needs both the path and the sheet. Keep dir first.
    TempDir dir;
    std::string resultPath = dir.file("result.txt");
    MemorySheet sheet;
    Session session;
    RecordingHost host;
    RunResult last;
};

TEST_F(RunCommandTest, DefaultInputsRunFourZonesIntoTheReferenceFile)
{
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "finish", "normal", "refresh"}));
    EXPECT_EQ(session.Control.ZoneCount, 4);
    // A zone has one row more than it has increments, because its entry at z = 0 is a row too. The
    // 120 rows counted below, less one for each of 4 zones, give these 116.
    EXPECT_EQ(session.Control.TotalIncrements, 116);
    EXPECT_EQ(session.State->ZoneEndRow, 116);
    EXPECT_FALSE(session.State->RunHalted);
    EXPECT_TRUE(SameText(Result(), Reference));
    EXPECT_TRUE(last.Messages.empty());
    EXPECT_EQ(last.Record.Zones.size(), 4u);
    EXPECT_EQ(last.Record.Rows.size(), 37u + 21u + 41u + 21u);  // boundary rows twice, as printed
}

TEST_F(RunCommandTest, SecondRunReplacesTheFirstRunsFile)
{
    // If the second run wrote over the file without cutting it, the longer tail of this run would
    // remain. As the session is shared, the comparison also shows that no state of the first run
    // reaches the second.
    sheet.setText(6, "400.0");  // a longer first run
    ASSERT_EQ(Run(), RunOutcome::Finished);
    sheet.setText(6, "180.0");
    ASSERT_EQ(Run(), RunOutcome::Finished);
    EXPECT_TRUE(SameText(Result(), Reference));
}

TEST_F(RunCommandTest, EmptyZoneThreeLengthStopsAfterZoneTwoSilently)
{
    // From zone 3 on, an empty length means that there are no more zones. It is a normal end, with
    // the finish dialog and no message.
    sheet.setText(38, "");
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.finishDialogs, 1);
    const std::string result = Result();
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 2u);
    EXPECT_EQ(Count(result, "  ZONE 3"), 0u);
    // Zones 1 and 2 are exactly those of the full default run.
    const std::size_t zone3 = Reference.find("\r\n  ------\r\n  ZONE 3");
    // The searched text starts with the line break before the heading's rule, so the prefix ends
    // exactly where zone 2's output ends.
    EXPECT_TRUE(SameText(result, Reference.substr(0, zone3)));
}

TEST_F(RunCommandTest, BadZoneThreeValueKeepsZonesOneAndTwoAndShowsNoFinish)
{
    // The length in field 38 is still filled in, so zone 3 counts as wanted and its bad value is
    // an error. Zones are checked as the run reaches them, which is why the first two are already
    // in the file.
    sheet.setText(39, "hot");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Input value is not correct!"});
    EXPECT_EQ(host.finishDialogs, 0);
    EXPECT_EQ(host.events.back(), "normal");
    const std::size_t zone3 = Reference.find("\r\n  ------\r\n  ZONE 3");
    EXPECT_TRUE(SameText(Result(), Reference.substr(0, zone3)));
}

TEST_F(RunCommandTest, EmptyZoneTwoLengthFailsAfterZoneOnesRows)
{
    // Unlike zone 3, zone 2 is required: an empty length here is refused instead of ending the run
    // normally.
    sheet.setText(10, "");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Input value is not correct!"});
    EXPECT_EQ(host.finishDialogs, 0);
    const std::size_t zone2 = Reference.find("\r\n  ------\r\n  ZONE 2");
    EXPECT_TRUE(SameText(Result(), Reference.substr(0, zone2)));
}

TEST_F(RunCommandTest, HaltInZoneTwoEndsTheRunWithTheNoteAndTheFinish)
{
    // Little solvent, a short first zone, then a long and hot second zone dries the coating.
    const std::pair<int, const char*> texts[] = {{3, "0.05"}, {6, "10"}, {10, "2000"}, {11, "120"}, {12, "120"}};
    for (const auto& [field, text] : texts) {
        sheet.setText(field, text);
    }
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "finish", "normal", "refresh"}));
    EXPECT_TRUE(session.State->RunHalted);
    const std::string result = Result();
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 2u);
    EXPECT_EQ(Count(result, "ZONE 3"), 0u);
    const std::string note = "* Calclation halted as the solvent content becomes lower than 0.001.\r\n\r\n";
    ASSERT_GE(result.size(), note.size());
    EXPECT_EQ(result.substr(result.size() - note.size()), note);
    // The halting row is the last one printed, and its mean solvent ratio is below the threshold.
    const std::int32_t last = session.State->ZoneEndRow;
    EXPECT_LT(session.State->MeanWeightRatioHistory[last], 0.001);
    // The row before is still at or above the threshold, so the run halted at the first row that
    // fell below it and not some rows later.
    EXPECT_GE(session.State->MeanWeightRatioHistory[last - 1], 0.001);
}

TEST_F(RunCommandTest, EngineFaultEndsTheCommandWithWhereAndWhat)
{
    // A 90 cm step in a 150 degree zone drives a coating node's solvent ratio below zero.
    const std::pair<int, const char*> texts[] = {{37, "90"}, {7, "150"}, {8, "150"}};
    for (const auto& [field, text] : texts) {
        sheet.setText(field, text);
    }
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("zone 1"), std::string::npos) << host.messages[0];
    EXPECT_NE(host.messages[0].find("smaller increment of z"), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.events.back(), "normal");
    EXPECT_EQ(host.finishDialogs, 0);
    const std::string result = Result();
    // The fault has to be caught before the bad numbers are formatted, so no trace of a non-finite
    // value may reach the file.
    EXPECT_EQ(result.find("NAN"), std::string::npos);
    EXPECT_EQ(result.find("INF"), std::string::npos);
}

// States no web can be in (a boiling surface, solvent condensed out of the gas) end the
// run as a fault: the faulting zone's echo and section head stay, none of its rows.
struct RunawayCase
{
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* name;
    std::vector<std::pair<int, const char*>> texts;
    // The zone that faults, counted from 1. As its head is written before the fault, it is also
    // the expected number of section heads and of zones in the record.
    int zone;
    // A piece of the expected message, enough to tell which check stopped the run.
    const char* what;
};

// Deriving from both classes gives these tests the fixture's sheet, host and Run together with
// GetParam.
class RunawayTest : public RunCommandTest, public ::testing::WithParamInterface<RunawayCase>
{};

TEST_P(RunawayTest, EndsAsAFaultBeforeTheZonesRows)
{
    const RunawayCase& c = GetParam();
    for (const auto& [field, text] : c.texts) {
        sheet.setText(field, text);
    }
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    ASSERT_EQ(host.messages.size(), 1u);
    const std::string& message = host.messages[0];
    // The comma closes the number, so that "zone 1," can't be found in a message about zone 12.
    EXPECT_NE(message.find("zone " + std::to_string(c.zone) + ","), std::string::npos) << message;
    EXPECT_NE(message.find(c.what), std::string::npos) << message;
    EXPECT_EQ(host.finishDialogs, 0);

    const std::string result = Result();
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), static_cast<std::size_t>(c.zone));
    const std::string head = "WAV\r\n\r\n";
    EXPECT_EQ(result.substr(result.size() - head.size()), head);  // the head, and nothing after it
    // The record keeps the faulting zone's accepted increments and where the march stood;
    // the result file (above) ends with the zone's head.
    EXPECT_EQ(last.Record.Zones.size(), static_cast<std::size_t>(c.zone));
    ASSERT_TRUE(last.Record.Fault);
    EXPECT_EQ(last.Record.Fault->Zone, c.zone);
    ASSERT_FALSE(last.Record.Rows.empty());
    EXPECT_EQ(last.Record.Rows.back().Zone, c.zone);
    // The march may have got beyond the last accepted row when it failed, but never behind it.
    EXPECT_GE(last.Record.Fault->DistanceCm, last.Record.Rows.back().DistanceCm);
}

// The cases fault in zones 1, 2 and 3, so the expected file holds one, two or three section heads.
// In the last case zones 3 and 4 are hot as well, yet the run must stop in zone 2 and not reach
// them.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunawayTest,
    ::testing::Values(
        RunawayCase{"EntersAboveTheBoilingPoint", {{5, "100"}}, 1, "boiling point of the solvent (79.59 degC)"},
        RunawayCase{"HotFastZoneTwo", {{11, "250"}, {12, "250"}, {29, "200"}, {30, "200"}}, 2, "boiling point"},
        RunawayCase{"WetGasInZoneThree", {{ZoneField(3, 3), "0.4"}}, 3, "solvent weight ratio"},
        RunawayCase{"HotDryZonesTwoToFour",
                    {{11, "165"},
                     {12, "165"},
                     {ZoneField(3, 1), "200"},
                     {ZoneField(3, 2), "200"},
                     {ZoneField(4, 1), "240"},
                     {ZoneField(4, 2), "240"}},
                    2,
                    "outside 0 to 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandTest, RefusedZoneOneLeavesTheEarlierFileUntouched)
{
    // The old content is a marker: the refusal has to come before the result file is opened for
    // writing, or the marker would be gone.
    WriteBytes(resultPath, "earlier");
    sheet.setText(SpeedField, "0");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "message: Value of Spped is not correct", "normal"}));
    EXPECT_EQ(Result(), "earlier");
}

TEST_F(RunCommandTest, RefusedCoefficientOfZoneTwelveNamesItsZone)
{
    // The default sheet fills four zones. Zones 5 to 12 need their six values each, since an empty
    // length would end the run before zone 12.
    for (int zone = 5; zone <= 12; ++zone) {
        const char* texts[] = {"20.0", "70.0", "70.0", "0.0", "40.0", "9.0"};
        for (int i = 0; i < 6; ++i) {
            sheet.setText(ZoneField(zone, i), texts[i]);
        }
    }
    // Index 4 is the first heat transfer coefficient, the fifth of the six values. It is changed
    // after the loop so that it is the one bad entry in the sheet.
    sheet.setText(ZoneField(12, 4), "0");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Value of Heat Transfer Coefficient (1) [Zone 12] is not correct"});
    const std::string result = Result();
    // Zones 1 to 11 have run and been written; the refused zone leaves no heading behind.
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 11u);
    EXPECT_EQ(Count(result, "  ZONE 11\r\n"), 1u);
    EXPECT_EQ(Count(result, "  ZONE 12\r\n"), 0u);
}

// The file a run writes (beside its result file, which it replaces when the run ends) that
// vanishes while the run goes on: the next append finds no file, and the command ends without
// replacing the result file with anything or beginning a headless file.
TEST_F(RunCommandTest, AppendThatCannotOpenEndsTheCommand)
{
    struct Case
    {
        const char* name;
        int zone;  // the zone whose progress removes the file
        // Compared exactly with the z passed to the progress callback. 180.0 is the end of zone 1,
        // when its head is in the file and its rows are still to be appended.
        double z;  // at this z (0: the zone's start, before its section head)
        std::string message;
        std::size_t sections;  // section heads that reached the file
    };
    const Case cases[] = {
        {"zone 1 head", 1, 0.0, "File can not open!", 0},
        {"zone 1 rows", 1, 180.0, "Can not write result to file", 1},
        {"zone 3 head", 3, 0.0, "File can not open!", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(resultPath, "earlier");
        int calls = 0;
        // A fresh host for each case, so that the messages and dialog counts below belong to this
        // run alone.
        host = RecordingHost{};
        host.onProgress = [&](int zone, double z) {
            // The zone start comes first, then the first row at z = 0.
            if (zone == c.zone && z == c.z && calls++ == 0) {
                // The zone's head or rows are yet to be written; keep what came before to compare.
                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    if (entry.path().filename().string().starts_with("result.txt.velmora-tmp-")) {
                        // Renaming takes the file away from the run but keeps its content for the
                        // section count below. A copy kept from the previous case is replaced.
                        std::filesystem::rename(entry.path(), resultPath + ".kept");
                    }
                }
            }
            // True lets the run go on, so it is the failed append that ends it and not a cancel.
            return true;
        };
        EXPECT_EQ(Run(), RunOutcome::FileNotOpened);
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(host.finishDialogs, 0);
        EXPECT_EQ(host.events.back(), "normal");
        EXPECT_EQ(Result(), "earlier");
        EXPECT_EQ(Count(ReadBytes(resultPath + ".kept"), "[SIMULATION RESULTS]"), c.sections);
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ++files;  // no headless file begun beside them
        }
        // The two are the earlier result file and the kept copy. A third would mean that the run
        // had started a new file after losing its own.
        EXPECT_EQ(files, 2u);
    }
}

// A run into a file that was there replaces it only when the run ends; until then the file
// the user had is untouched, and the run's lines go to a file beside it named for it.
TEST_F(RunCommandTest, TheResultFileIsReplacedWhenTheRunEnds)
{
    WriteBytes(resultPath, "earlier");
    // Counts the callbacks, because the check inside proves nothing if it is never called. The
    // default run has 116 increments, so more than 100 calls are expected.
    std::size_t checks = 0;
    host.onProgress = [&](int, double) {
        EXPECT_EQ(Result(), "earlier");
        ++checks;
        return true;
    };
    ASSERT_EQ(Run(), RunOutcome::Finished);
    EXPECT_GT(checks, 100u);
    EXPECT_TRUE(SameText(Result(), Reference));
}

TEST_F(RunCommandTest, ProgressCanCancelTheRun)
{
    // Returning false asks the run to stop. The comparison is exact, so z = 50.0 must be a
    // position the march really lands on.
    host.onProgress = [](int zone, double z) { return !(zone == 2 && z == 50.0); };
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    EXPECT_EQ(host.messages, std::vector<std::string>{"The calculation was cancelled."});
    EXPECT_EQ(host.finishDialogs, 0);
    // Zone 2's rows up to the cancel are in the record, which ends at z = 50 cm.
    EXPECT_EQ(last.Record.Zones.size(), 2u);
    ASSERT_TRUE(last.Record.Fault);
    EXPECT_EQ(last.Record.Rows.back().Zone, 2);
    // The row at the cancel point is already in the record when the callback is asked, so it is
    // kept.
    EXPECT_EQ(last.Record.Rows.back().ZCm, 50.0);
}

// Every number of the record's rows is the number the result file prints for that row
// block, and distances run on from zone to zone.
void ExpectRecordPrintedAs(const RunRecord& record, const std::string& file)
{
    std::vector<std::string> blocks;  // the three lines of each row block
    for (std::size_t at = file.find("\r\n[ "); at != std::string::npos; at = file.find("\r\n[ ", at + 1)) {
        // Skips the line break that was part of the match, so the block starts at its "[". The
        // break is in the search text to find only brackets at the start of a line.
        std::size_t start = at + 2;
        std::string block;
        for (int line = 0; line < 3; ++line) {
            const std::size_t end = file.find("\r\n", start);
            // Line ends become "|", which keeps a block on one line in failure messages. The
            // expected text below uses the same mark.
            block += file.substr(start, end - start) + "|";
            start = end + 2;
        }
        blocks.push_back(block);
    }
    // A failure here leaves this helper but not the test that called it. It protects the loop
    // below, which indexes both lists with r.
    ASSERT_EQ(blocks.size(), record.Rows.size());
    const auto temperatureNodes = TemperatureColumnNodes(record.LayerCount);
    const auto weightNodes = WeightRatioColumnNodes(record.LayerCount);
    // Distance at which the current zone begins, added to the row's z within its zone.
    double entry = 0.0;
    for (std::size_t r = 0; r < record.Rows.size(); ++r) {
        const RecordRow& row = record.Rows[r];
        std::string expected = "[ ";
        expected += FormatGeneral(row.TimeS, 15, 0);
        expected += " sec]|";
        expected += FormatFixedField(row.ZCm, 7, 2);
        for (const int node : temperatureNodes) {
            expected += ' ';
            expected += FormatFixedField(record.TemperaturesAt(r)[node], 5, 1);
        }
        expected += ' ';
        expected += FormatFixedField(row.MeanTemperatureC, 5, 1) + "|" + FormatFixedField(row.ThicknessCm, 7, 4);
        for (const int node : weightNodes) {
            expected += ' ';
            expected += FormatFixedField(record.WeightRatiosAt(r)[node], 5, 3);
        }
        expected += ' ';
        expected += FormatFixedField(row.MeanWeightRatio, 5, 3);
        expected += '|';
        EXPECT_EQ(blocks[r], expected) << "row " << r;

        // The first row of a new zone repeats the boundary, so the zone starts at the distance of
        // the row before. After a zone 1 of 180 cm, zone 2's first row has z = 0 and distance 180
        // + 0 = 180. The r > 0 test keeps r - 1 from wrapping.
        if (r > 0 && row.Zone != record.Rows[r - 1].Zone) {
            entry = record.Rows[r - 1].DistanceCm;
        }
        EXPECT_EQ(row.DistanceCm, entry + row.ZCm) << "row " << r;
    }
}

// The bits of every number, in order.
std::vector<std::uint64_t> Bits(const RunRecord& r)
{
    std::vector<std::uint64_t> bits;
    // Comparing bits is stricter than comparing doubles: 0.0 and -0.0 differ, while a NaN equals
    // another with the same bits.
    const auto add = [&bits](double v) { bits.push_back(std::bit_cast<std::uint64_t>(v)); };
    for (const RecordRow& row : r.Rows) {
        bits.push_back(static_cast<std::uint64_t>(row.Zone));
        for (double v :
             {row.ZCm, row.DistanceCm, row.TimeS, row.ThicknessCm, row.MeanTemperatureC, row.MeanWeightRatio}) {
            add(v);
        }
    }
    for (double v : r.Temperatures) {
        add(v);
    }
    for (double v : r.WeightRatios) {
        add(v);
    }
    for (const ZoneConditions& z : r.Zones) {
        bits.push_back(static_cast<std::uint64_t>(z.Zone));
        for (double v : {z.LengthCm, z.GasTemperature1C, z.GasTemperature2C, z.GasSolventMolarRatio, z.HeatTransCoeff1,
                         z.HeatTransCoeff2}) {
            add(v);
        }
    }
    bits.push_back(static_cast<std::uint64_t>(r.LayerCount));
    bits.push_back(r.Halted ? 1 : 0);
    return bits;
}

// The same record, bit for bit.
void ExpectSameRecord(const RunRecord& a, const RunRecord& b)
{
    const std::vector<std::uint64_t> x = Bits(a), y = Bits(b);
    // The sizes must agree first, because the mismatch call below takes no end for y and would
    // read past it if y were shorter.
    ASSERT_EQ(x.size(), y.size());
    const auto differ = std::mismatch(x.begin(), x.end(), y.begin());
    EXPECT_TRUE(differ.first == x.end()) << "first difference at number " << (differ.first - x.begin());
}

struct RecordCase
{
    const char* name;
    std::vector<std::pair<int, const char*>> texts;
    bool halted;
    // Zones that were started, including one in which the run halted: the halt in zone 2 gives 2.
    std::size_t zones;
};

class RunRecordTest : public RunCommandTest, public ::testing::WithParamInterface<RecordCase>
{};

TEST_P(RunRecordTest, HoldsWhatTheFilePrintsAndRunCaseGivesItToTheBit)
{
    for (const auto& [field, text] : GetParam().texts) {
        sheet.setText(field, text);
    }
    ASSERT_EQ(Run(), RunOutcome::Finished);
    EXPECT_EQ(last.Record.Halted, GetParam().halted);
    EXPECT_EQ(last.Record.Zones.size(), GetParam().zones);
    ExpectRecordPrintedAs(last.Record, Result());

    // The file of the first run has to go, or the check that RunCase writes none could not tell
    // the two apart.
    std::filesystem::remove(resultPath);
    // A new session, so that equal records can't come from state left by the run before.
    Session other;
    const RunResult quiet = RunCase(ConvertSheet(sheet), other);
    EXPECT_EQ(quiet.Outcome, RunOutcome::Finished);
    EXPECT_FALSE(std::filesystem::exists(resultPath));  // no file at all
    ExpectSameRecord(quiet.Record, last.Record);
}

// The last case changes the layer count and the step and fills fields 50 to 55, the six values of
// a fifth zone. This makes the column choice and the number of rows differ from the defaults.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRecordTest,
    ::testing::Values(
        RecordCase{"Defaults", {}, false, 4},
        RecordCase{"HaltInZoneTwo", {{3, "0.05"}, {6, "10"}, {10, "2000"}, {11, "120"}, {12, "120"}}, true, 2},
        RecordCase{"TwelveLayersFiveZones",
                   {{36, "12"}, {37, "2.5"}, {50, "50"}, {51, "80"}, {52, "80"}, {53, "0.01"}, {54, "30"}, {55, "20"}},
                   false,
                   5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunCommandTest, RunCaseKeepsTheMessagesItWouldHaveShown)
{
    sheet.setText(SpeedField, "0");
    Session other;
    // RunCase has no host to show messages to, so they are returned in the result.
    const RunResult refused = RunCase(ConvertSheet(sheet), other);
    EXPECT_EQ(refused.Outcome, RunOutcome::Refused);
    EXPECT_EQ(refused.Messages, std::vector<std::string>{"Value of Spped is not correct"});
    EXPECT_TRUE(refused.Record.Rows.empty());
}

// Sessions share nothing: eight runs in eight threads write what they write one by one.
TEST_F(RunCommandTest, RunsInThreadsGiveTheBytesOfRunsOneByOne)
{
    constexpr int Runs = 8;
    // Sheet, session and host are local to the call, so two calls share no test object. Speed goes
    // from 0.5 to 1.2 and the gas temperature from 20 to 55 as i goes from 0 to 7, which gives
    // each run its own input.
    const auto runOne = [this](int i, const std::string& path) {
        MemorySheet own;
        own.setText(SaveFileNameField, path);
        own.setText(SpeedField, std::to_string(0.5 + 0.1 * i));  // speed
        own.setText(7, std::to_string(20 + 5 * i));              // zone 1 gas
        Session ownSession;
        RecordingHost ownHost;
        return RunCommand(ConvertSheet(own), ownSession, ownHost).Outcome;
    };
    std::vector<std::string> oneByOne;
    for (int i = 0; i < Runs; ++i) {
        const std::string path = dir.file("serial" + std::to_string(i) + ".txt");
        ASSERT_EQ(runOne(i, path), RunOutcome::Finished);
        oneByOne.push_back(ReadBytes(path));
    }
    // Sized before the threads start: each thread writes its own element, so no lock is needed and
    // the vector never moves its storage.
    std::vector<RunOutcome> outcomes(Runs);
    std::vector<std::thread> threads;
    for (int i = 0; i < Runs; ++i) {
        // The index is captured by value because the loop changes it while threads are running.
        // The outcome is stored and checked later in the main thread.
        threads.emplace_back([&, i] { outcomes[i] = runOne(i, dir.file("thread" + std::to_string(i) + ".txt")); });
    }
    // Joining comes before reading the outcomes and files; until then a thread may still be
    // writing them.
    for (std::thread& t : threads) {
        t.join();
    }
    for (int i = 0; i < Runs; ++i) {
        EXPECT_EQ(outcomes[i], RunOutcome::Finished);
        EXPECT_TRUE(SameText(ReadBytes(dir.file("thread" + std::to_string(i) + ".txt")), oneByOne[i])) << i;
    }
    // Shows that the inputs do change the output. If the files were alike, runs mixing up their
    // data would pass unnoticed.
    EXPECT_NE(oneByOne[0], oneByOne[1]);
}

TEST_F(RunCommandTest, ResultFileThatCannotBeCreatedEndsTheCommand)
{
    // The parent directories don't exist and are not created by the run, so opening fails.
    sheet.setText(SaveFileNameField, dir.file("no/such/dir/result.txt"));
    EXPECT_EQ(Run(), RunOutcome::FileNotOpened);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "message: File can not open!", "normal"}));
}

TEST_F(RunCommandTest, FullDiskEndsTheCommandNamingTheError)
{
    // On Linux this device can be opened, but writing to it fails for lack of space. The outcome
    // is therefore a fault and not FileNotOpened.
    sheet.setText(SaveFileNameField, "/dev/full");
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("No space left on device"), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.events.back(), "normal");
    EXPECT_EQ(host.finishDialogs, 0);
}

TEST_F(RunCommandTest, InputDataCommandAsksForOneFile)
{
    EXPECT_FALSE(InputDataCommand(sheet, session, host, dir.path().string()));
    EXPECT_EQ(host.events, (std::vector<std::string>{"choose: " + dir.path().string(),
                                                     "message: Select one data file! Please try again."}));
    // Only the events are cleared; the first message stays in the list, which is why the check
    // below looks at the last one.
    host.events.clear();
    host.chosenFile = dir.file("missing.txt");
    EXPECT_FALSE(InputDataCommand(sheet, session, host, dir.path().string()));
    EXPECT_EQ(host.messages.back(), "Data file can not open!");
}

// What the save command writes, the open command loads back, and it names the file.
TEST_F(RunCommandTest, SavedDataFileLoadsBackThroughTheOpenCommand)
{
    const std::string path = dir.file("saved.dat");
    sheet.setText(SpeedField, "1.5");
    // A value in zone 5, beyond the four default zones, shows that fields of later zones are saved
    // as well.
    sheet.setText(ZoneField(5, 0), "20.0");
    host.chosenSaveFile = path;
    EXPECT_EQ(SaveDataFileCommand(sheet, host, dir.path().string()), path);

    // A new sheet doesn't have the two edits made above, so they can match only if they came from
    // the file.
    MemorySheet loaded;
    host.chosenFile = path;
    EXPECT_EQ(InputDataCommand(loaded, session, host, dir.path().string()), path);
    for (int field = 1; field <= FieldCount; ++field) {
        if (field != SaveFileNameField) {  // a data file has no line for it
            EXPECT_EQ(loaded.text(field), sheet.text(field)) << "Edit" << field;
        }
    }
    // The list is complete: a message from either command would appear in it and fail the
    // comparison.
    EXPECT_EQ(host.events,
              (std::vector<std::string>{"choose save: " + dir.path().string(), "choose: " + dir.path().string()}));
}

TEST_F(RunCommandTest, SaveDataFileCommandShowsWhyNothingWasSaved)
{
    const std::string path = dir.file("saved.dat");
    EXPECT_FALSE(SaveDataFileCommand(sheet, host, dir.path().string()));  // cancelled: nothing to say
    EXPECT_EQ(host.messages, std::vector<std::string>{});

    host.chosenSaveFile = path;
    // The text is checked before the file is created, so the refusal names the field with its text
    // and leaves no file.
    sheet.setText(SpeedField, "0 8");
    EXPECT_FALSE(SaveDataFileCommand(sheet, host, dir.path().string()));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("\"Speed (m/min)\" holds \"0 8\""), std::string::npos) << host.messages[0];
    EXPECT_FALSE(std::filesystem::exists(path));

    // The speed is made valid again so that the save gets as far as writing, and the failure comes
    // from the device.
    sheet.setText(SpeedField, "0.8");
    host.chosenSaveFile = "/dev/full";
    EXPECT_FALSE(SaveDataFileCommand(sheet, host, dir.path().string()));
    EXPECT_EQ(host.messages.back(), "Can not write the data file \"/dev/full\": No space left on device");
}

}  // namespace
}  // namespace velmora
