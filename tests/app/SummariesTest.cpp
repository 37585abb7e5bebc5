#include "app/Summaries.h"
#include "input/TypedCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "report/Format.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::RecordingHost;
using testing::TempDir;

struct EndingCase
{
    const char* name;
    std::vector<std::pair<int, const char*>> texts;  // field number, text
    SummaryStatus status;
    const char* message;  // what the summary says of why the run ended; "" for none
};

class SummarizeRunTest : public ::testing::TestWithParam<EndingCase>
{
protected:
    RunResult Run()
    {
        MemorySheet sheet;
        sheet.setText(SaveFileNameField, dir.file("result.txt"));
        for (const auto& [field, text] : GetParam().texts) {
            sheet.setText(field, text);
        }
        Session session;
        RecordingHost host;
        return RunCommand(ConvertSheet(sheet), session, host);
    }

    TempDir dir;
};

TEST_P(SummarizeRunTest, NamesHowTheRunEndedAndWhy)
{
    const RunSummary summary = SummarizeRun(Run());
    EXPECT_EQ(summary.Status, GetParam().status);
    EXPECT_EQ(summary.Message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SummarizeRunTest,
    ::testing::Values(EndingCase{"Defaults", {}, SummaryStatus::Finished, ""},
                      EndingCase{"HaltInZoneTwo",
                                 {{3, "0.05"}, {6, "10"}, {10, "2000"}, {11, "120"}, {12, "120"}},
                                 SummaryStatus::Halted,
                                 ""},
                      EndingCase{"RefusedSpeed", {{4, "0"}}, SummaryStatus::Refused, "Value of Spped is not correct"},
                      EndingCase{"ResultFileNotOpened",
                                 {{SaveFileNameField, "/nonexistent-dir/result.txt"}},
                                 SummaryStatus::Fault,
                                 "File can not open!"}),
    [](const auto& info) { return std::string(info.param.name); });

class DefaultSummaryTest : public ::testing::Test
{
protected:
    DefaultSummaryTest()
    {
        Session session;
        result = RunCase(ConvertSheet(sheet), session);
        summary = SummarizeRun(result);
    }

    MemorySheet sheet;
    RunResult result;
    RunSummary summary;
};

TEST_F(DefaultSummaryTest, ExitIsTheLastRowAndTheOvenIsWalkedEndToEnd)
{
    const RunRecord& record = result.Record;
    ASSERT_TRUE(summary.Exit);
    EXPECT_EQ(summary.Exit->MeanWeightRatio, record.Rows.back().MeanWeightRatio);
    EXPECT_EQ(summary.Exit->CoatingThicknessCm, record.Rows.back().ThicknessCm);
    EXPECT_EQ(summary.ZonesRun, 4);

    double zoneLengths = 0;
    double zoneTimes = 0;
    double zoneShares = 0;
    for (const ZoneSummary& zone : summary.Zones) {
        zoneLengths += zone.LengthCm;
        zoneTimes += zone.TimeS;
        zoneShares += zone.SolventRemovedPercent;
    }
    EXPECT_NEAR(summary.OvenLengthCm, zoneLengths, 1e-6);
    // 0.8 m/min is 80 / 60 cm/s.
    EXPECT_NEAR(summary.ResidenceTimeS, zoneLengths / (80.0 / 60.0), 1e-6);
    EXPECT_NEAR(zoneTimes, summary.ResidenceTimeS, 1e-6);
    ASSERT_TRUE(summary.SolventRemovedPercent);
    EXPECT_NEAR(zoneShares, *summary.SolventRemovedPercent, 1e-9);
}

TEST_F(DefaultSummaryTest, BoilingPointIsTheAntoineTemperatureOfOneAtmosphere)
{
    ASSERT_TRUE(summary.SolventBoilingPointC);
    EXPECT_EQ(FormatFixed(*summary.SolventBoilingPointC, 15, 2), "79.59");
    ASSERT_TRUE(summary.BoilingMarginC);
    ASSERT_TRUE(summary.Peak);
    EXPECT_LE(*summary.SolventBoilingPointC - *summary.BoilingMarginC, summary.Peak->WebTemperatureC);
}

// Runs whose summaries use every part of the row scan: wet at the exit, dry and halted, a
// solvent beyond its vapour-pressure constants' range, the pure solvent's boiling point
// passed, 24 layers.
const std::vector<std::vector<std::pair<const char*, const char*>>> ScannedRuns = {
    {},
    {{"speed", "0.05"}, {"zone4_gas_temperature1", "100"}, {"zone4_gas_temperature2", "100"}},
    {{"solvent", "acetone"}, {"zone2_gas_temperature1", "100"}, {"zone2_gas_temperature2", "100"}},
    {{"solvent", "toluene"}, {"zone4_gas_temperature1", "150"}, {"layers", "24"}},
};

RunResult RunWith(const std::vector<std::pair<const char*, const char*>>& texts)
{
    MemorySheet sheet;
    for (const auto& [key, text] : texts) {
        sheet.setText(*FieldByKey(key), text);
    }
    Session session;
    return RunCase(ConvertSheet(sheet), session);
}

// The row scan is a fold: the scan of a record's first rows, gone on with over the rest, gives
// the summary of one scan to the byte, wherever the record is split.
TEST(RowScan, ScannedInTwoPartsGivesTheSummaryOfOneScan)
{
    for (const auto& texts : ScannedRuns) {
        const RunResult run = RunWith(texts);
        const RunRecord& record = run.Record;
        ASSERT_GT(record.Rows.size(), 2u);
        const std::string whole = SummaryJson(SummarizeRun(run));
        for (std::size_t rows = 0; rows <= record.Rows.size(); rows += 7) {
            SCOPED_TRACE(::testing::Message() << texts.size() << " texts, split after " << rows << " rows");
            RunRecord first = record;
            first.Rows.resize(rows);
            first.Temperatures.resize(rows * static_cast<std::size_t>(record.NodeCount()));
            first.WeightRatios.resize(rows * static_cast<std::size_t>(record.CoatingNodeCount()));
            RowScan scan;
            ScanRows(scan, first);
            ASSERT_EQ(scan.Rows, rows);
            EXPECT_EQ(SummaryJson(SummarizeRun(run, &scan)), whole);
        }
    }
}

// The least bubble-point margin, found passing over the nodes that cannot lower it, is the
// least over every coating node of every wet row.
TEST(RowScan, LeastBubblePointMarginIsTheLeastOverEveryWetNode)
{
    for (const auto& texts : ScannedRuns) {
        const RunRecord record = RunWith(texts).Record;
        ASSERT_TRUE(record.VaporPressure);
        std::optional<double> least;
        for (std::size_t r = 0; r < record.Rows.size(); ++r) {
            if (!(record.Rows[r].MeanWeightRatio > WetWeightRatio)) {
                continue;
            }
            for (int n = 0; n < record.CoatingNodeCount(); ++n) {
                if (const auto bubble = BubblePointC(*record.VaporPressure, record.WeightRatiosAt(r)[n])) {
                    const double margin = *bubble - record.TemperaturesAt(r)[n];
                    least = least ? std::min(*least, margin) : margin;
                }
            }
        }
        ASSERT_TRUE(least);
        EXPECT_EQ(RunFiguresOf(record, SummaryStatus::Finished, "").BubblePointMarginC, least);
    }
}

}  // namespace
}  // namespace velmora
