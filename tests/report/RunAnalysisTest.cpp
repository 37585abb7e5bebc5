#include "report/RunAnalysis.h"

#include <gtest/gtest.h>

#include "report/RunFigures.h"

namespace velmora {
namespace {

// Two zones of three rows each over one layer (three nodes: coating surface, interface, film
// back); the boiling point 110 °C. Each row: zone, distance, mean weight ratio, the
// three temperatures.
struct Row
{
    int Zone;
    double DistanceCm;
    double MeanRatio;
    double T[3];
};

RunRecord RecordOf(const std::vector<Row>& rows)
{
    RunRecord record;
    record.LayerCount = 1;
    record.SolventBoilingPointC = 110;
    record.Zones = {{1, 100, 60, 60, 0, 20, 20}, {2, 150, 90, 90, 0, 20, 20}};
    for (const Row& row : rows) {
        RecordRow r;
        r.Zone = row.Zone;
        r.DistanceCm = row.DistanceCm;
        r.MeanWeightRatio = row.MeanRatio;
        record.Rows.push_back(r);
        record.Temperatures.insert(record.Temperatures.end(), std::begin(row.T), std::end(row.T));
        record.WeightRatios.insert(record.WeightRatios.end(), {row.MeanRatio, row.MeanRatio});
    }
    return record;
}

TEST(RunAnalysisTest, ZonesSpanTheirRowsAndAFaultCarriesTheLastOnToWhereTheMarchStood)
{
    RunRecord record = RecordOf({{1, 0, 0.5, {20, 20, 20}},
                                 {1, 50, 0.4, {40, 40, 40}},
                                 {1, 100, 0.3, {55, 55, 55}},
                                 {2, 120, 0.2, {70, 70, 70}},
                                 {2, 180, 0.1, {85, 85, 85}}});
    std::vector<ZoneSpan> spans = ZoneSpans(record);
    ASSERT_EQ(spans.size(), 2U);
    EXPECT_EQ(spans[0].EntryCm, 0);
    EXPECT_EQ(spans[0].ExitCm, 100);
    EXPECT_EQ(spans[1].EntryCm, 100);
    EXPECT_EQ(spans[1].ExitCm, 180);
    EXPECT_EQ(spans[1].Conditions.GasTemperature1C, 90);
    EXPECT_EQ(ReachedCm(record), 180);

    // A fault in zone 2 past its last row: the zone, and the run, reach the fault.
    record.Fault = RecordFault{2, 95, 195};
    spans = ZoneSpans(record);
    EXPECT_EQ(spans[1].ExitCm, 195);
    EXPECT_EQ(ReachedCm(record), 195);
    EXPECT_EQ(ReachedCm(RunRecord{}), 0);
}

TEST(RunAnalysisTest, TheWetBoilingCrossingIsTheFirstWetRowWithACoatingNodeAtTheBoilingPoint)
{
    struct Case
    {
        const char* What;
        std::vector<Row> Rows;
        std::optional<double> Expected;
    };
    const double wet = 2 * WetWeightRatio;
    const double dry = WetWeightRatio / 2;
    const Case cases[] = {
        {"never boils", {{1, 0, wet, {20, 20, 20}}, {1, 50, wet, {109.9, 109.9, 200}}}, std::nullopt},
        // The film's node (the last) is not the coating's: only the surface and interface count.
        {"the interface reaches it",
         {{1, 0, wet, {20, 20, 20}}, {1, 50, wet, {100, 110, 90}}, {2, 120, wet, {120, 120, 120}}},
         50.0},
        {"only once dry", {{1, 0, wet, {20, 20, 20}}, {1, 50, dry, {130, 130, 130}}}, std::nullopt},
        {"exactly at the mark of wet (not above it)",
         {{1, 0, WetWeightRatio, {120, 120, 120}}, {2, 130, wet, {111, 20, 20}}},
         130.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WetBoilingCrossingCm(RecordOf(c.Rows)), c.Expected) << c.What;
    }
}

}  // namespace
}  // namespace velmora
