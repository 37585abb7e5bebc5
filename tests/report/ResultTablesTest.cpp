#include "report/ResultTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ReportTestSupport.h"

namespace velmora {
namespace {

using testing::JoinCrLf;
using testing::ReadBytes;
using testing::SplitCrLf;
using testing::TempDir;

TEST(ResultColumnNodes, SpreadElevenColumnsOverTheWeb)
{
    const struct
    {
        int Layers;
        std::array<int, 11> Temperature;
        std::array<int, 11> WeightRatio;
    } cases[] = {
        {10, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {12, {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24}, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12}},
        {15, {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30}, {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15}},
        {24, {0, 4, 9, 14, 19, 24, 28, 33, 38, 43, 48}, {0, 2, 4, 7, 9, 12, 14, 16, 19, 21, 24}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TemperatureColumnNodes(c.Layers), c.Temperature) << "N = " << c.Layers;
        EXPECT_EQ(WeightRatioColumnNodes(c.Layers), c.WeightRatio) << "N = " << c.Layers;
    }
}

class ResultTablesTest : public ::testing::Test
{
protected:
    ResultTablesTest()
    {
        record_.LayerCount = 10;
        testing::WriteBytes(Path(), earlier_);
    }

    const std::string& Path() const { return path_; }

    // What the call under test appended after the earlier stages' lines.
    std::vector<std::string> Appended() const
    {
        const std::string bytes = ReadBytes(Path());
        EXPECT_EQ(bytes.substr(0, earlier_.size()), earlier_);
        return SplitCrLf(bytes.substr(earlier_.size()));
    }

    // Record row r (the record grows to hold it) with every node and mean at one
    // temperature and one weight ratio.
    void FillRow(std::size_t r, double time, double z, double temperature, double thickness, double weightRatio)
    {
        RunRecord& record = record_;
        const std::size_t nodes = static_cast<std::size_t>(record.NodeCount());
        const std::size_t coatingNodes = static_cast<std::size_t>(record.CoatingNodeCount());
        if (record.Rows.size() <= r) {
            record.Rows.resize(r + 1);
            record.Temperatures.resize((r + 1) * nodes);
            record.WeightRatios.resize((r + 1) * coatingNodes);
        }
        record.Rows[r] = {1, z, z, time, thickness, temperature, weightRatio};
        std::fill_n(record.Temperatures.begin() + static_cast<long>(r * nodes), nodes, temperature);
        std::fill_n(record.WeightRatios.begin() + static_cast<long>(r * coatingNodes), coatingNodes, weightRatio);
    }
    double& Temperature(std::size_t r, int node) { return record_.Temperatures[r * record_.NodeCount() + node]; }
    double& WeightRatio(std::size_t r, int node) { return record_.WeightRatios[r * record_.CoatingNodeCount() + node]; }

    const std::string earlier_ = "echo\r\n";
    TempDir dir_;
    std::string path_ = dir_.file("result.txt");
    RunRecord record_;
    char separator_ = '.';
};

TEST_F(ResultTablesTest, HeadAppendsFourLines)
{
    ASSERT_TRUE(WriteResultsHead(Path()));

    const std::vector<std::string> lines = Appended();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[SIMULATION RESULTS]");
    EXPECT_EQ(lines[1], " Z(cm)   T1    T2    T3    T4    T5    T6    T7    T8    T9   T10   T11    TAV");
    EXPECT_EQ(lines[2], "Hm(cm)   W1    W2    W3    W4    W5    W6    W7    W8    W9   W10   W11    WAV");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[1].size(), 78u);
    EXPECT_EQ(lines[2].size(), 78u);
}

TEST_F(ResultTablesTest, HeadAndRowsThatCannotOpenWriteNothing)
{
    path_ = dir_.file("missing/result.txt");
    FillRow(0, 0.0, 0.0, 20.0, 0.0143, 0.6);
    EXPECT_FALSE(WriteResultsHead(Path()));
    EXPECT_FALSE(WriteResultRows(Path(), record_, 0, separator_));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));

    // Appending never creates a file that a head should have begun.
    path_ = dir_.file("gone.txt");
    EXPECT_FALSE(WriteResultsHead(Path()));
    EXPECT_FALSE(std::filesystem::exists(Path()));
}

TEST_F(ResultTablesTest, FirstRowOfTheDefaultRunEqualsTheReferenceFile)
{
    FillRow(0, 0.0, 0.0, 20.0, 0.0143, 0.6);
    ASSERT_TRUE(WriteResultRows(Path(), record_, 0, separator_));

    const std::vector<std::string> reference = testing::ReferenceLines();
    const auto timeLine = std::find(reference.begin(), reference.end(), "[ 0 sec]");
    ASSERT_NE(timeLine, reference.end());
    const auto first = static_cast<std::size_t>(timeLine - reference.begin());
    EXPECT_EQ(ReadBytes(Path()), earlier_ + JoinCrLf(reference, first, 4) + "\r\n");
    EXPECT_EQ(reference[first + 1].size(), 79u);
}

TEST_F(ResultTablesTest, RowsShowTheColumnNodesOfTheirRangeOnly)
{
    // Each node holds a value that names it, so a wrong column shows at once.
    record_.LayerCount = 12;
    FillRow(0, 99.0, 99.0, 99.0, 0.99, 0.99);
    for (std::size_t r = 1; r <= 2; ++r) {
        FillRow(r, 3.75 * r, 5.0 * r, 0.0, 0.0138, 0.0);
        for (int node = 0; node <= 24; ++node) {
            Temperature(r, node) = 10.0 * node + r;
        }
        for (int node = 0; node <= 12; ++node) {
            WeightRatio(r, node) = node / 1000.0;
        }
        record_.Rows[r].MeanTemperatureC = 17.04;
        record_.Rows[r].MeanWeightRatio = 0.587;
    }
    record_.Halted = false;

    ASSERT_TRUE(WriteResultRows(Path(), record_, 1, separator_));

    const std::vector<std::string> expected = {
        "[ 3.75 sec]",
        "   5.00   1.0  21.0  41.0  71.0  91.0 121.0 141.0 161.0 191.0 211.0 241.0  17.0",
        " 0.0138 0.000 0.001 0.002 0.003 0.004 0.006 0.007 0.008 0.009 0.010 0.012 0.587",
        "",
        "[ 7.5 sec]",
        "  10.00   2.0  22.0  42.0  72.0  92.0 122.0 142.0 162.0 192.0 212.0 242.0  17.0",
        " 0.0138 0.000 0.001 0.002 0.003 0.004 0.006 0.007 0.008 0.009 0.010 0.012 0.587",
        "",
        "",
    };
    EXPECT_EQ(Appended(), expected);
}

TEST_F(ResultTablesTest, WideAndRoundedValuesKeepTheirFullText)
{
    FillRow(0, 135.0, 12345.6, 0.0, 0.0070, 0.0);
    Temperature(0, 0) = 1000.0;  // wider than its field: the line grows
    Temperature(0, 2) = 100.25;  // half up
    Temperature(0, 4) = 9.87;
    Temperature(0, 6) = 99999.96;  // integer part beyond the precision
    Temperature(0, 8) = -0.04;     // rounds to an unsigned zero
    WeightRatio(0, 0) = 0.0005;
    WeightRatio(0, 1) = 0.00049;
    WeightRatio(0, 2) = -0.0001;

    ASSERT_TRUE(WriteResultRows(Path(), record_, 0, separator_));

    const std::vector<std::string> lines = Appended();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "[ 135 sec]");
    EXPECT_EQ(lines[1], "12345.60 1000.0 100.3   9.9   1E5   0.0   0.0   0.0   0.0   0.0   0.0   0.0   0.0");
    EXPECT_EQ(lines[2], " 0.0070 0.001 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000");
}

TEST_F(ResultTablesTest, SectionEndsWithTheHaltNoteAndAnEmptyLine)
{
    const std::string note = "* Calclation halted as the solvent content becomes lower than 0.001.";
    const struct
    {
        std::int32_t First;
        std::int32_t Last;
        bool Halted;
        std::size_t RowBlocks;
        std::vector<std::string> Tail;
    } cases[] = {
        {0, 7, true, 8, {note, ""}}, {0, 0, true, 1, {note, ""}}, {3, 5, false, 3, {""}},
        {1, 0, false, 0, {""}},      {1, 0, true, 0, {note, ""}}, {0, -1, false, 0, {""}},
    };
    for (const auto& c : cases) {
        testing::WriteBytes(Path(), earlier_);
        record_ = RunRecord{};
        record_.LayerCount = 10;
        for (std::int32_t r = 0; r <= c.Last; ++r) {
            FillRow(static_cast<std::size_t>(r), 3.75 * r, 5.0 * r, 20.0, 0.0143, 0.0005);
        }
        record_.Halted = c.Halted;

        ASSERT_TRUE(WriteResultRows(Path(), record_, static_cast<std::size_t>(c.First), separator_));

        const std::vector<std::string> lines = Appended();
        ASSERT_EQ(lines.size(), 4 * c.RowBlocks + c.Tail.size()) << c.First << " ... " << c.Last;
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.Tail.size()), lines.end()), c.Tail);
        if (c.RowBlocks > 0) {
            EXPECT_EQ(lines[0], "[ " + std::string(c.First == 0 ? "0" : "11.25") + " sec]");
        }
    }
}

TEST_F(ResultTablesTest, RowsUseTheSessionsDecimalSeparator)
{
    separator_ = ',';
    FillRow(0, 3.75, 5.0, 16.7, 0.0138, 0.477);
    record_.Halted = true;
    ASSERT_TRUE(WriteResultRows(Path(), record_, 0, separator_));

    const std::vector<std::string> lines = Appended();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "[ 3,75 sec]");
    EXPECT_EQ(lines[1].substr(0, 13), "   5,00  16,7");
    EXPECT_EQ(lines[2].substr(0, 13), " 0,0138 0,477");
    EXPECT_EQ(lines[4], "* Calclation halted as the solvent content becomes lower than 0,001.");
}

}  // namespace
}  // namespace velmora
