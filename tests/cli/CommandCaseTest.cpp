// The one loader of a command line's case: what it fills, with which separator, and what a
// case that does not load leaves behind (the exit status, the message on stderr, kept for a
// run's --summary).

#include "cli/CommandCase.h"

#include <gtest/gtest.h>

#include "datafile/DataFile.h"
#include "input/FieldTable.h"
#include "support/TempDir.h"

namespace velmora::cli {
namespace {

using velmora::testing::TempDir;

TEST(CommandCase, LoadsTheDataFileThenTheOverridesWithTheCasesSeparator)
{
    TempDir dir;
    MemorySheet written(',');
    written.setText(SpeedField, "0,5");
    written.setText(LayerCountField, "12");
    const std::string path = dir.file("case.dat");
    ASSERT_EQ(SaveDataFile(path, written).Status, DataFileSave::Saved);

    Case inputs;
    inputs.DecimalSeparator = ',';
    inputs.SetDataFile(path);
    inputs.Set("layers=14", "--set ");
    CommandCase loaded(inputs);
    EXPECT_EQ(loaded.Load(), std::nullopt);
    EXPECT_EQ(loaded.Separator(), ',');
    EXPECT_EQ(loaded.Sheet.decimalSeparator(), ',');
    EXPECT_EQ(loaded.State.DecimalSeparator, ',');
    EXPECT_EQ(loaded.Sheet.text(SpeedField), "0,5");
    EXPECT_EQ(loaded.Sheet.text(LayerCountField), "14");
    EXPECT_EQ(loaded.Console.LastMessage(), "");
}

TEST(CommandCase, ACaseThatDoesNotLoadSaysWhyOnStderrAndKeepsTheMessage)
{
    TempDir dir;
    const struct
    {
        std::string dataFile;
        int status;
    } cases[] = {
        {dir.Write("bad.dat", "not a data file\r\n"), Refused},
        {dir.file("missing.dat"), Failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dataFile);
        Case inputs;
        inputs.SetDataFile(c.dataFile);
        CommandCase loaded(inputs);
        ::testing::internal::CaptureStderr();
        const std::optional<int> failed = loaded.Load();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(failed, c.status);
        ASSERT_FALSE(loaded.Console.LastMessage().empty());
        // The message first, its detail lines beneath it, indented.
        EXPECT_EQ(err.rfind(loaded.Console.LastMessage() + "\n  ", 0), 0u) << err;
        EXPECT_NE(err.find(c.dataFile), std::string::npos) << err;
    }
}

}  // namespace
}  // namespace velmora::cli
