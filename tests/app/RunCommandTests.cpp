/*
 * Drives the run command end to end on an in-memory input sheet, with a recording host standing in
 * for the user interface, and judges it by three things: the returned outcome, the ordered list of
 * host events, and the bytes of the result file. The tests change a few sheet fields, run once or
 * twice, then compare the file with a stored reference or a leading part of it. Zones are checked
 * and written one after another, so a problem in a later zone leaves the earlier zones' output in
 * the file, and many expectations here rest on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/RunCommand.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::SameText;
using testing::RecordingHost;
using testing::TempDir;
using testing::WriteBytes;

const std::string Reference = ReadBytes(VELMORA_TEST_DATA_DIR "/default-result.txt");

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The default sheet writing into a temporary directory; one run command at a time.
class RunCommandTest : public ::testing::Test {
protected:
    // Runs after all members are initialised, so resultPath already points into this test's own
    // directory.
    RunCommandTest() { sheet.setText(SaveFileNameField, resultPath); }

    // Sheet, session and host persist between calls within one test, so a second Run() starts from
    // the session the first one left.
    RunOutcome Run() { return RunCommand(sheet, session, host); }
    std::string Result() const { return ReadBytes(resultPath); }

    // Must stay declared before resultPath, whose initialiser calls dir.file().
    TempDir dir;
    std::string resultPath = dir.file("result.txt");
    MemorySheet sheet;
    Session session;
    RecordingHost host;
};

TEST_F(RunCommandTest, DefaultInputsRunFourZonesIntoTheReferenceFile) {
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "finish", "normal", "refresh"}));
    EXPECT_EQ(session.Control.ZoneCount, 4);
    // The default zones add up to 580 cm, marched in 5 cm steps: 580 / 5 = 116. ZoneEndRow having
    // the same value shows the march reached the end of the last zone.
    EXPECT_EQ(session.Control.TotalIncrements, 116);
    EXPECT_EQ(session.State->ZoneEndRow, 116);
    EXPECT_FALSE(session.State->RunHalted);
    EXPECT_TRUE(SameText(Result(), Reference));
}

// The longer first run leaves more rows than the second, so leftover bytes in the file or stale
// session state would show up as a difference from the reference.
TEST_F(RunCommandTest, SecondRunReplacesTheFirstRunsFile) {
    sheet.setText(6, "400.0");  // a longer first run
    ASSERT_EQ(Run(), RunOutcome::Finished);
    sheet.setText(6, "180.0");
    ASSERT_EQ(Run(), RunOutcome::Finished);
    EXPECT_TRUE(SameText(Result(), Reference));
}

TEST_F(RunCommandTest, EmptyZoneThreeLengthStopsAfterZoneTwoSilently) {
    sheet.setText(38, "");
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.finishDialogs, 1);
    const std::string result = Result();
    // The heading is printed once per zone, so its count is the number of zones written.
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 2u);
    EXPECT_EQ(Count(result, "  ZONE 3"), 0u);
    // Zones 1 and 2 are exactly those of the full default run.
    const std::size_t zone3 = Reference.find("\r\n  ------\r\n  ZONE 3");
    EXPECT_TRUE(SameText(result, Reference.substr(0, zone3)));
}

// The bad text is met only when zone 3 is reached, by which time two zones are on file. The
// outcome is a refusal, and the events end at "normal" without the "refresh" of a finished run.
TEST_F(RunCommandTest, BadZoneThreeValueKeepsZonesOneAndTwoAndShowsNoFinish) {
    sheet.setText(39, "hot");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Input value is not correct!"});
    EXPECT_EQ(host.finishDialogs, 0);
    EXPECT_EQ(host.events.back(), "normal");
    const std::size_t zone3 = Reference.find("\r\n  ------\r\n  ZONE 3");
    EXPECT_TRUE(SameText(Result(), Reference.substr(0, zone3)));
}

// Unlike zone 3, an empty zone 2 length is not taken as the end of the oven: it is refused like an
// unreadable number.
TEST_F(RunCommandTest, EmptyZoneTwoLengthFailsAfterZoneOnesRows) {
    sheet.setText(10, "");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Input value is not correct!"});
    EXPECT_EQ(host.finishDialogs, 0);
    const std::size_t zone2 = Reference.find("\r\n  ------\r\n  ZONE 2");
    EXPECT_TRUE(SameText(Result(), Reference.substr(0, zone2)));
}

TEST_F(RunCommandTest, HaltInZoneTwoEndsTheRunWithTheNoteAndTheFinish) {
    // Little solvent, a short first zone, then a long and hot second zone dries the coating.
    const std::pair<int, const char*> texts[] = {{3, "0.05"}, {6, "10"}, {10, "2000"}, {11, "120"}, {12, "120"}};
    for (const auto& [field, text] : texts) sheet.setText(field, text);
    EXPECT_EQ(Run(), RunOutcome::Finished);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "finish", "normal", "refresh"}));
    EXPECT_TRUE(session.State->RunHalted);
    const std::string result = Result();
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 2u);
    EXPECT_EQ(Count(result, "ZONE 3"), 0u);
    const std::string note = "* Calclation halted as the solvent content becomes lower than 0.001.\r\n\r\n";
    // Guards the unsigned subtraction below, which would wrap for a file shorter than the note and
    // make substr throw.
    ASSERT_GE(result.size(), note.size());
    EXPECT_EQ(result.substr(result.size() - note.size()), note);
    // The halting row is the last one printed, and its mean solvent ratio is below the threshold.
    const std::int32_t last = session.State->ZoneEndRow;
    // ZoneEndRow indexes the halting row. With the row before it still at or above 0.001, the pair
    // proves the run stopped at the first crossing, not some rows later.
    EXPECT_LT(session.State->MeanWeightRatioHistory[last], 0.001);
    EXPECT_GE(session.State->MeanWeightRatioHistory[last - 1], 0.001);
}

TEST_F(RunCommandTest, EngineFaultEndsTheCommandWithWhereAndWhat) {
    // A 90 cm step in a 150 degree zone drives a coating node's solvent ratio below zero.
    const std::pair<int, const char*> texts[] = {{37, "90"}, {7, "150"}, {8, "150"}};
    for (const auto& [field, text] : texts) sheet.setText(field, text);
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    // A fatal check, because the lines below index messages[0].
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("zone 1"), std::string::npos) << host.messages[0];
    EXPECT_NE(host.messages[0].find("smaller increment of z"), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.events.back(), "normal");
    EXPECT_EQ(host.finishDialogs, 0);
    const std::string result = Result();
    // Rows written before the fault stay in the file, so this makes sure no non-finite number was
    // printed among them.
    EXPECT_EQ(result.find("NAN"), std::string::npos);
    EXPECT_EQ(result.find("INF"), std::string::npos);
}

// Zone 1 is checked before the result file is opened for writing, so a refusal there costs the
// user nothing already saved. A refusal in a later zone does replace the file.
TEST_F(RunCommandTest, RefusedZoneOneLeavesTheEarlierFileUntouched) {
    WriteBytes(resultPath, "earlier");
    sheet.setText(4, "0");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "message: Value of Spped is not correct", "normal"}));
    EXPECT_EQ(Result(), "earlier");
}

TEST_F(RunCommandTest, RefusedCoefficientOfZoneTwelveNamesItsZone) {
    // Zones 5 to 12 are filled without a gap, since an empty length would end the run before zone
    // 12. The six texts are length, two gas temperatures, molar ratio and two heat coefficients.
    for (int zone = 5; zone <= 12; ++zone) {
        const char* texts[] = {"20.0", "70.0", "70.0", "0.0", "40.0", "9.0"};
        for (int i = 0; i < 6; ++i) sheet.setText(ZoneField(zone, i), texts[i]);
    }
    // Must follow the loop, which would otherwise overwrite it with "40.0". Index 4 is the first
    // heat coefficient, and the eleven zones before it still reach the file.
    sheet.setText(ZoneField(12, 4), "0");
    EXPECT_EQ(Run(), RunOutcome::Refused);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Value of Heat Transfer Coefficient (1) [Zone 12] is not correct"});
    const std::string result = Result();
    EXPECT_EQ(Count(result, "[SIMULATION RESULTS]"), 11u);
    EXPECT_EQ(Count(result, "  ZONE 11\r\n"), 1u);
    EXPECT_EQ(Count(result, "  ZONE 12\r\n"), 0u);
}

TEST_F(RunCommandTest, ResultFileThatCannotBeCreatedEndsTheCommand) {
    // The parent directories do not exist, so creating the file fails.
    sheet.setText(SaveFileNameField, dir.file("no/such/dir/result.txt"));
    EXPECT_EQ(Run(), RunOutcome::FileNotOpened);
    EXPECT_EQ(host.events, (std::vector<std::string>{"busy", "message: File can not open!", "normal"}));
}

TEST_F(RunCommandTest, FullDiskEndsTheCommandNamingTheError) {
    // On Linux this device opens normally but fails every write for lack of space, so the error
    // arises while writing and the outcome is Faulted, not FileNotOpened.
    sheet.setText(SaveFileNameField, "/dev/full");
    EXPECT_EQ(Run(), RunOutcome::Faulted);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("No space left on device"), std::string::npos) << host.messages[0];
    EXPECT_EQ(host.events.back(), "normal");
    EXPECT_EQ(host.finishDialogs, 0);
}

TEST_F(RunCommandTest, InputDataCommandAsksForOneFile) {
    // No file has been chosen on the host yet, so the command asks, reports that one is needed and
    // returns false.
    EXPECT_FALSE(InputDataCommand(sheet, session, host, dir.path().string()));
    EXPECT_EQ(host.events, (std::vector<std::string>{"choose: " + dir.path().string(),
                                                     "message: Select one data file! Please try again."}));
    host.events.clear();
    host.chosenFile = dir.file("missing.txt");
    EXPECT_FALSE(InputDataCommand(sheet, session, host, dir.path().string()));
    // Takes the last message because only events were cleared; messages still holds the one from
    // the first call.
    EXPECT_EQ(host.messages.back(), "Data file can not open!");
}

}  // namespace
}  // namespace velmora
