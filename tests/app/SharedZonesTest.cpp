#include "app/SharedZones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "app/Studies.h"
#include "app/Summaries.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

int Field(const char* key)
{
    return *FieldByKey(key);
}

void ExpectSameResult(const RunResult& got, const RunResult& want)
{
    EXPECT_EQ(got.Outcome, want.Outcome);
    EXPECT_EQ(got.Messages, want.Messages);
    const RunRecord& a = got.Record;
    const RunRecord& b = want.Record;
    EXPECT_EQ(a.LayerCount, b.LayerCount);
    EXPECT_EQ(a.Halted, b.Halted);
    EXPECT_EQ(a.CriticalWeightRatio, b.CriticalWeightRatio);
    EXPECT_EQ(a.SolventBoilingPointC, b.SolventBoilingPointC);
    EXPECT_EQ(a.AppliedSolventThicknessCm, b.AppliedSolventThicknessCm);
    EXPECT_EQ(a.SolidThicknessCm, b.SolidThicknessCm);
    EXPECT_EQ(a.FilmThicknessCm, b.FilmThicknessCm);
    ASSERT_EQ(a.Zones.size(), b.Zones.size());
    for (std::size_t z = 0; z < a.Zones.size(); ++z) {
        EXPECT_EQ(a.Zones[z].Zone, b.Zones[z].Zone);
        EXPECT_EQ(a.Zones[z].LengthCm, b.Zones[z].LengthCm);
        EXPECT_EQ(a.Zones[z].GasTemperature1C, b.Zones[z].GasTemperature1C);
        EXPECT_EQ(a.Zones[z].HeatTransCoeff1, b.Zones[z].HeatTransCoeff1);
    }
    ASSERT_EQ(a.Rows.size(), b.Rows.size());
    for (std::size_t r = 0; r < a.Rows.size(); ++r) {
        const RecordRow& x = a.Rows[r];
        const RecordRow& y = b.Rows[r];
        ASSERT_TRUE(x.Zone == y.Zone && x.ZCm == y.ZCm && x.DistanceCm == y.DistanceCm && x.TimeS == y.TimeS
                    && x.ThicknessCm == y.ThicknessCm && x.MeanTemperatureC == y.MeanTemperatureC
                    && x.MeanWeightRatio == y.MeanWeightRatio)
            << "row " << r;
    }
    EXPECT_EQ(a.Temperatures, b.Temperatures);
    EXPECT_EQ(a.WeightRatios, b.WeightRatios);
    // After a halt, the rest of the oven marched for heat alone follows the case's own zones.
    EXPECT_EQ(a.AfterHaltStoppedAtZone, b.AfterHaltStoppedAtZone);
    ASSERT_EQ(a.AfterHalt.size(), b.AfterHalt.size());
    for (std::size_t s = 0; s < a.AfterHalt.size(); ++s) {
        EXPECT_EQ(a.AfterHalt[s].Conditions.Zone, b.AfterHalt[s].Conditions.Zone);
        EXPECT_EQ(a.AfterHalt[s].HeatInCal, b.AfterHalt[s].HeatInCal);
        EXPECT_EQ(a.AfterHalt[s].SensibleHeatCal, b.AfterHalt[s].SensibleHeatCal);
        EXPECT_EQ(a.AfterHalt[s].PeakWebTemperatureC, b.AfterHalt[s].PeakWebTemperatureC);
    }
    ASSERT_EQ(a.NonConvergences.size(), b.NonConvergences.size());
    for (std::size_t n = 0; n < a.NonConvergences.size(); ++n) {
        EXPECT_EQ(a.NonConvergences[n].Zone, b.NonConvergences[n].Zone);
        EXPECT_EQ(a.NonConvergences[n].ZCm, b.NonConvergences[n].ZCm);
    }
}

// Where each field is first read decides which zones cases may share: a change to a field
// of zone k leaves every row of zones 1 ... k - 1 as it was, and changes zone k.
TEST(SharedZones, AFieldChangesNothingBeforeTheZoneThatReadsItFirst)
{
    struct Change
    {
        const char* Key;
        const char* Text;
        int Zone;
    };
    const Change changes[] = {
        {"speed", "0.7", 1},
        {"layers", "12", 1},
        {"z_increment", "4", 1},
        {"Edit1", "0.011", 1},  // the coating thickness
        {"zone2_gas_temperature1", "45", 2},
        {"zone2_heat_coeff2", "12", 2},
        {"zone3_length", "90", 3},
        {"zone3_gas_molar_ratio", "0.01", 3},
        {"zone4_gas_temperature2", "75", 4},
        {"zone4_heat_coeff1", "35", 4},
    };
    const TypedCase base;
    const RunResult plain = RunCaseWith(base, {});
    ASSERT_EQ(plain.Record.Zones.size(), 4u);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.Key);
        EXPECT_EQ(FirstReadingZone(Field(change.Key)), change.Zone);
        const RunResult changed = RunCaseWith(base, {{Field(change.Key), FieldValue::Written(change.Text)}});
        ASSERT_EQ(changed.Outcome, RunOutcome::Finished);
        std::size_t row = 0;
        while (row < plain.Record.Rows.size() && plain.Record.Rows[row].Zone < change.Zone) {
            EXPECT_EQ(changed.Record.Rows[row].TimeS, plain.Record.Rows[row].TimeS);
            EXPECT_EQ(changed.Record.Rows[row].MeanTemperatureC, plain.Record.Rows[row].MeanTemperatureC);
            ++row;
        }
        ASSERT_LT(row, changed.Record.Rows.size());
        EXPECT_NE(changed.Record.Rows.back().MeanTemperatureC, plain.Record.Rows.back().MeanTemperatureC);
    }
    EXPECT_EQ(FirstReadingZone(ZoneField(14, 5)), 14);
    EXPECT_EQ(FirstReadingZone(SaveFileNameField), 1);
}

struct SharedSweep
{
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Base;  // fixed changes to the defaults
    std::vector<std::vector<std::pair<const char*, const char*>>> Cases;
};

void PrintTo(const SharedSweep& sweep, std::ostream* out)
{
    *out << sweep.Name;
}

class SharedZonesSweep : public testing::TestWithParam<SharedSweep>
{
};

// Each case of a sweep that shares zones, run on one worker (which reuses its state from
// case to case) and on two, is its run on its own to the bit: record, messages, ending.
// So is each when the cases run two at a time with one memory of the shared zones, where
// later pairs go on from the zones an earlier pair marched (or ended in).
TEST_P(SharedZonesSweep, EveryCaseIsItsSingleRun)
{
    const SharedSweep& sweep = GetParam();
    TypedCase base;
    for (const auto& [key, text] : sweep.Base) {
        base.SetText(Field(key), text);
    }
    std::vector<FieldValues> cases;
    for (const auto& changes : sweep.Cases) {
        FieldValues texts;
        for (const auto& [key, text] : changes) {
            texts.emplace_back(Field(key), FieldValue::Written(text));
        }
        cases.push_back(std::move(texts));
    }
    for (const int jobs : {1, 2}) {
        for (const bool inPairs : {false, true}) {
            SCOPED_TRACE(testing::Message() << jobs << (inPairs ? " in pairs" : ""));
            std::vector<RunResult> results(cases.size());
            std::vector<std::string> summaries(cases.size());
            std::vector<int> calls(cases.size(), 0);
            std::mutex lock;
            const std::size_t blockSize = inPairs ? 2 : cases.size();
            SharedZoneMemory memory;
            for (std::size_t from = 0; from < cases.size(); from += blockSize) {
                const std::size_t to = std::min(cases.size(), from + blockSize);
                const std::vector<FieldValues> block(cases.begin() + static_cast<std::ptrdiff_t>(from),
                                                     cases.begin() + static_cast<std::ptrdiff_t>(to));
                RunCasesSharingZones(
                    base, block, jobs,
                    [&](std::size_t index, const RunResult& result, const RowScan* scanned) {
                        // The summary from the scan of the shared zones' rows and of the case's own.
                        std::string summary = SummaryJson(SummarizeRun(result, scanned));
                        const std::lock_guard<std::mutex> guard(lock);
                        results[from + index] = result;
                        summaries[from + index] = std::move(summary);
                        ++calls[from + index];
                    },
                    inPairs ? &memory : nullptr);
            }
            for (std::size_t c = 0; c < cases.size(); ++c) {
                SCOPED_TRACE(c);
                ASSERT_EQ(calls[c], 1);
                const RunResult single = RunCaseWith(base, cases[c]);
                ExpectSameResult(results[c], single);
                EXPECT_EQ(summaries[c], SummaryJson(SummarizeRun(single)));
            }
        }
    }
}

// A sixth zone for the sweeps that change where the oven ends.
const std::vector<std::pair<const char*, const char*>> Zone5 = {
    {"zone5_length", "60"},         {"zone5_gas_temperature1", "80"}, {"zone5_gas_temperature2", "80"},
    {"zone5_gas_molar_ratio", "0"}, {"zone5_heat_coeff1", "30"},      {"zone5_heat_coeff2", "9"},
};

INSTANTIATE_TEST_SUITE_P(
    Sweeps, SharedZonesSweep,
    testing::Values(SharedSweep{"Zone4Only",
                                {},
                                {{{"zone4_gas_temperature1", "40"}},
                                 {{"zone4_gas_temperature1", "60"}},
                                 {{"zone4_gas_temperature1", "60"}},  // the same case twice
                                 {{"zone4_gas_temperature1", "95"}},
                                 {{"zone4_gas_temperature1", "x"}}}},  // refused at zone 4
                    SharedSweep{"Zones3And4",
                                {},
                                {{{"zone3_gas_temperature1", "30"}, {"zone4_gas_temperature1", "50"}},
                                 {{"zone3_gas_temperature1", "30"}, {"zone4_gas_temperature1", "80"}},
                                 {{"zone3_gas_temperature1", "70"}, {"zone4_gas_temperature1", "50"}},
                                 {{"zone3_gas_temperature1", "70"}, {"zone4_gas_temperature1", "80"}}}},
                    SharedSweep{
                        "Speed", {}, {{{"speed", "0.6"}}, {{"speed", "0.9"}}, {{"speed", "1.2"}}, {{"speed", "0"}}}},
                    SharedSweep{"Layers", {}, {{{"layers", "10"}}, {{"layers", "13"}}, {{"layers", "20"}}}},
                    // Dry in zone 3 (shared by the cases that agree on it) or in zone 4 (a case's own).
                    SharedSweep{"HaltsInSharedAndOwnZones",
                                {{"zone2_gas_temperature1", "90"}},
                                {{{"zone3_gas_temperature1", "120"}, {"zone4_gas_temperature1", "60"}},
                                 {{"zone3_gas_temperature1", "120"}, {"zone4_gas_temperature1", "130"}},
                                 {{"zone3_gas_temperature1", "80"}, {"zone4_gas_temperature1", "60"}},
                                 {{"zone3_gas_temperature1", "80"}, {"zone4_gas_temperature1", "130"}}}},
                    // The oven's end moves: zone 5 is filled in some cases only, or a table zone is empty.
                    SharedSweep{"ZoneCountChanges",
                                Zone5,
                                {{{"zone5_length", ""}, {"zone4_heat_coeff1", "20"}},
                                 {{"zone5_length", "60"}, {"zone4_heat_coeff1", "20"}},
                                 {{"zone5_length", ""}, {"zone4_heat_coeff1", "-1"}},
                                 {{"zone4_length", ""}, {"zone5_length", "60"}}}},
                    // Zone 2 faults for every case: the shared zones end every run.
                    SharedSweep{"FaultInSharedZone",
                                {{"zone2_gas_temperature1", "160"}},
                                {{{"zone4_gas_temperature1", "40"}}, {{"zone4_gas_temperature1", "80"}}}}),
    [](const testing::TestParamInfo<SharedSweep>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace velmora
