#include "report/Summary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "report/Format.h"
#include "report/Json.h"
#include "report/Numbers.h"

namespace velmora {
namespace {

// A temperature as the summary's sentences write it: one decimal.
std::string OneDecimal(double value)
{
    const std::string text = FormatFixed(value, 15, 1);
    return text.substr(text.find_first_not_of(' '));
}

// A web of one coating layer on one film layer: nodes 0 (surface), 1 (interface), 2 (back).
struct Row
{
    int Zone;
    double DistanceCm;
    double ThicknessCm;
    double MeanWeightRatio;
    double SurfaceWeightRatio;
    std::array<double, 3> TemperaturesC;
};

// A record with the boundary rows repeated as the run command records them; z restarts at
// each zone's entry, time runs at 1 cm/s. Applied solvent 0.006 cm on 0.004 cm of solid.
RunRecord MakeRecord(const std::vector<Row>& rows, const std::vector<ZoneConditions>& zones)
{
    RunRecord record;
    record.LayerCount = 1;
    record.CriticalWeightRatio = 0.25;
    record.SolventBoilingPointC = 79.59;
    record.AppliedSolventThicknessCm = 0.006;
    record.SolidThicknessCm = 0.004;
    record.Material.LowerFlammableLimit = 1.8;  // the built-in material's, so no exhaust warning
    record.Zones = zones;
    double zoneEntry = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (r > 0 && row.Zone != rows[r - 1].Zone) {
            zoneEntry = rows[r - 1].DistanceCm;
        }
        record.Rows.push_back({row.Zone, row.DistanceCm - zoneEntry, row.DistanceCm, row.DistanceCm, row.ThicknessCm,
                               row.TemperaturesC[1], row.MeanWeightRatio});
        record.Temperatures.insert(record.Temperatures.end(), row.TemperaturesC.begin(), row.TemperaturesC.end());
        record.WeightRatios.push_back(row.SurfaceWeightRatio);
        record.WeightRatios.push_back(2 * row.MeanWeightRatio - row.SurfaceWeightRatio);
    }
    return record;
}

const std::vector<ZoneConditions> TwoZones = {{1, 20, 60, 60, 0, 9, 9}, {2, 20, 80, 70, 0.01, 12, 10}};

// Two zones; the skin forms at 10 cm, the coating passes the critical ratio at 20 cm
// (the boundary) and is dry at 40 cm, the exit.
const std::vector<Row> DryingRows = {
    {1, 0, 0.010, 0.60, 0.60, {20, 20, 20}},   {1, 10, 0.008, 0.30, 0.20, {40, 45, 55}},
    {1, 20, 0.007, 0.20, 0.10, {50, 52, 58}},  {2, 20, 0.007, 0.20, 0.10, {50, 52, 58}},
    {2, 30, 0.0050, 0.02, 0.01, {66, 65, 64}}, {2, 40, 0.0040001, 0.0005, 0.0002, {79, 78, 77}},
};

TEST(Summary, FindsWhereTheCoatingSkinsPassesTheCriticalRatioAndDries)
{
    const RunSummary s = Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Finished, "ignored");
    EXPECT_EQ(s.SkinOnsetCm, std::optional<double>(10.0));
    EXPECT_EQ(s.CriticalPointCm, std::optional<double>(20.0));
    EXPECT_EQ(s.DryPointCm, std::optional<double>(40.0));
    EXPECT_EQ(s.OvenLengthCm, 40.0);
    EXPECT_EQ(s.ResidenceTimeS, 40.0);
    EXPECT_EQ(s.ZonesRun, 2);
    EXPECT_EQ(s.Message, "");  // only a refused or faulted run says why
    ASSERT_TRUE(s.Exit);
    EXPECT_EQ(s.Exit->MeanWeightRatio, 0.0005);
    EXPECT_EQ(s.Exit->SurfaceWeightRatio, 0.0002);
    EXPECT_EQ(s.Exit->CoatingThicknessCm, 0.0040001);
    EXPECT_TRUE(s.Warnings.empty());
}

TEST(Summary, FirstDistancesAreAbsentWhenNeverReached)
{
    // A wet coating whose surface and mean fall together: no skin, never dry.
    const std::vector<Row> rows = {{1, 0, 0.010, 0.60, 0.60, {20, 20, 20}}, {1, 10, 0.009, 0.24, 0.24, {30, 30, 30}}};
    const RunSummary s = Summarize(MakeRecord(rows, {TwoZones[0]}), SummaryStatus::Finished, "");
    EXPECT_EQ(s.SkinOnsetCm, std::nullopt);
    EXPECT_EQ(s.DryPointCm, std::nullopt);
    EXPECT_EQ(s.CriticalPointCm, std::optional<double>(10.0));
    ASSERT_EQ(s.Warnings.size(), 1u);
    EXPECT_NE(s.Warnings[0].find("leaves the oven wet"), std::string::npos) << s.Warnings[0];
}

TEST(Summary, ZoneSharesOfTheSolventRemovedAddUpToTheWhole)
{
    const RunSummary s = Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Finished, "");
    ASSERT_EQ(s.Zones.size(), 2u);
    // Zone 1 takes the coating from 0.010 to 0.007 cm: 0.003 of the 0.006 cm of solvent.
    EXPECT_NEAR(s.Zones[0].SolventRemovedPercent, 50.0, 1e-9);
    EXPECT_NEAR(s.Zones[1].SolventRemovedPercent, (0.007 - 0.0040001) / 0.006 * 100, 1e-9);
    ASSERT_TRUE(s.SolventRemovedPercent);
    EXPECT_NEAR(s.Zones[0].SolventRemovedPercent + s.Zones[1].SolventRemovedPercent, *s.SolventRemovedPercent, 1e-9);
    EXPECT_NEAR(*s.SolventRemovedPercent, (0.010 - 0.0040001) / 0.006 * 100, 1e-9);
}

TEST(Summary, ZonesCarryTheirConditionsEntryExitAndTime)
{
    const RunSummary s = Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Finished, "");
    ASSERT_EQ(s.Zones.size(), 2u);
    const ZoneSummary& second = s.Zones[1];
    EXPECT_EQ(second.Zone, 2);
    EXPECT_EQ(second.LengthCm, 20.0);
    EXPECT_EQ(second.GasTemperatureC, (std::array<double, 2>{80, 70}));
    EXPECT_EQ(second.HeatTransferCoeff, (std::array<double, 2>{12, 10}));
    EXPECT_EQ(second.GasMolarRatio, 0.01);
    EXPECT_EQ(second.EntryMeanWeightRatio, 0.20);
    EXPECT_EQ(second.ExitMeanWeightRatio, 0.0005);
    EXPECT_EQ(second.TimeS, 20.0);
    EXPECT_EQ(s.Zones[0].PeakWebTemperatureC, 58.0);  // the film's back leads in zone 1
    EXPECT_EQ(second.PeakWebTemperatureC, 79.0);
}

TEST(Summary, PeaksAndTheBoilingMarginOfTheWetCoating)
{
    const RunSummary s = Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Finished, "");
    ASSERT_TRUE(s.Peak);
    EXPECT_EQ(s.Peak->WebTemperatureC, 79.0);
    EXPECT_EQ(s.Peak->WebAtCm, 40.0);
    EXPECT_EQ(s.Peak->CoatingSurfaceTemperatureC, 79.0);
    EXPECT_EQ(s.Peak->CoatingSurfaceAtCm, 40.0);
    EXPECT_EQ(s.SolventBoilingPointC, std::optional<double>(79.59));
    // Wet (mean above 0.01) up to 30 cm, where the coating's hottest node is the surface at
    // 66 degC; the film's 58 degC at 20 cm and the dry exit's 79 degC do not count.
    EXPECT_EQ(s.BoilingMarginC, std::optional<double>(79.59 - 66.0));
}

TEST(Summary, WarnsOfNonConvergenceAWebHotterThanItsGasesAndBoilingWhileWet)
{
    std::vector<Row> rows = DryingRows;
    rows[4].TemperaturesC = {81.5, 81, 80};  // wet, above the boiling point and 1.5 degC above the hottest gas
    RunRecord record = MakeRecord(rows, TwoZones);
    record.NonConvergences = {{2, 5.0}, {2, 10.0}};
    const RunSummary s = Summarize(record, SummaryStatus::Finished, "");
    ASSERT_EQ(s.Warnings.size(), 3u);
    EXPECT_EQ(s.Warnings[0],
              "The surface iteration did not converge in 2 increments, the first in zone 2 at z = 5.0 cm.");
    EXPECT_NE(s.Warnings[1].find("1.5 °C above the hottest gas (80.0 °C)"), std::string::npos) << s.Warnings[1];
    EXPECT_NE(s.Warnings[2].find("1.9 °C above the pure solvent's boiling point (79.6 °C)."), std::string::npos)
        << s.Warnings[2];
}

// With the built-in solvent's vapour pressure (boiling at 79.59 degC): a node inside the
// coating whose solvent would boil, a zone's gas above saturation and increments stopped at
// the iteration's pass limit are each found and warned of; the march itself is not judged.
TEST(Summary, FindsBlistersSupersaturatedGasAndPassLimitStops)
{
    std::vector<Row> rows = DryingRows;
    // Node 1 at 10 cm: 95 degC with w = 2 * 0.30 - 0.20 = 0.4, Ps = 1.597 atm, Ps w e^(1 - w) = 1.164 atm.
    rows[1].TemperaturesC = {40, 95, 55};
    std::vector<ZoneConditions> zones = TwoZones;
    zones[0].GasSolventMolarRatio = 0.6;  // saturation at 60 degC is 0.512
    RunRecord record = MakeRecord(rows, zones);
    record.VaporPressure = VaporPressureConstants{4.18295, 1261.46, 221.982};
    record.PassLimitStops = {{1, 4.0}};
    const RunSummary s = Summarize(record, SummaryStatus::Finished, "");
    ASSERT_TRUE(s.Blister);
    EXPECT_EQ(s.Blister->Zone, 1);
    EXPECT_EQ(s.Blister->DistanceCm, 10.0);
    EXPECT_EQ(s.Blister->Node, 1);
    EXPECT_EQ(s.Blister->TemperatureC, 95.0);
    EXPECT_NEAR(s.Blister->WeightRatio, 0.4, 1e-12);
    EXPECT_NEAR(s.Blister->PartialPressureAtm, 1.164, 0.001);
    const auto warned = [&s](const std::string& part) {
        return std::any_of(s.Warnings.begin(), s.Warnings.end(),
                           [&part](const std::string& w) { return w.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(warned("The solvent would boil inside the coating: in zone 1 at 10.0 cm, node 1 (95.0 °C"));
    EXPECT_TRUE(warned("The gas of zone 1 is supersaturated: its molar ratio 0.6 is above the saturation ratio 0.512"));
    EXPECT_FALSE(warned("The gas of zone 2"));
    EXPECT_TRUE(warned("The surface iteration stopped at its pass limit short of its tolerance in 1 increment, "
                       "the first in zone 1 at z = 4.0 cm."));
    EXPECT_NE(SummaryJson(s).find("\"blister\": {\n    \"zone\": 1,\n    \"distance_cm\": 10,"), std::string::npos)
        << SummaryJson(s);

    // The blister test and the bubble-point margin are one criterion: the node passed its
    // bubble point, and no separate caution is given for the pure solvent's boiling point.
    ASSERT_TRUE(s.BubblePointMarginC);
    EXPECT_LT(*s.BubblePointMarginC, 0.0);
    EXPECT_FALSE(warned("pure solvent's boiling point"));

    // The same web a little cooler inside boils nowhere, though node 1 at 85 degC is above
    // the pure solvent's boiling point: a caution naming both margins, and no blister.
    rows[1].TemperaturesC = {40, 85, 55};
    record = MakeRecord(rows, TwoZones);
    record.VaporPressure = VaporPressureConstants{4.18295, 1261.46, 221.982};
    const RunSummary cool = Summarize(record, SummaryStatus::Finished, "");
    EXPECT_FALSE(cool.Blister);
    EXPECT_NE(SummaryJson(cool).find("\"blister\": null"), std::string::npos);
    ASSERT_TRUE(cool.BubblePointMarginC);
    EXPECT_NEAR(*cool.BubblePointMarginC, *BubblePointC(*record.VaporPressure, 0.4) - 85.0, 1e-12);
    EXPECT_GT(*cool.BubblePointMarginC, 0.0);
    const std::string caution = "While still wet, the coating reached 5.4 °C above the pure solvent's boiling point "
                                "(79.6 °C), but stayed "
                                + OneDecimal(*cool.BubblePointMarginC)
                                + " °C below its bubble point at the local composition: the solvent should not boil "
                                  "in it.";
    EXPECT_NE(std::find(cool.Warnings.begin(), cool.Warnings.end(), caution), cool.Warnings.end())
        << (cool.Warnings.empty() ? std::string() : cool.Warnings.back());
    for (const std::string& w : cool.Warnings) {
        EXPECT_EQ(w.find("blister"), std::string::npos) << w;
    }
    EXPECT_NE(SummaryJson(cool).find("\"bubble_point_margin_c\": "), std::string::npos);
}

// The scan passes over nodes too cold for their vapour pressure to reach 0.99 atm; the
// test itself decides the rest. With w = 1 the test is Ps(T) >= 1: a surface just past
// the boiling point meets it, one just short does not, and a material whose pressure
// falls with the temperature (B < 0) is never passed over for being cold.
TEST(Summary, BlisterScanDecidesAtTheBoilingPointItself)
{
    struct Case
    {
        VaporPressureConstants Constants;
        double SurfaceC;
        bool Blisters;
    };
    const Case cases[] = {
        {{4.18295, 1261.46, 221.982}, 79.60, true},   // Ps = 1.0003 atm
        {{4.18295, 1261.46, 221.982}, 79.58, false},  // Ps = 0.9997 atm
        {{4.18295, 1261.46, 221.982}, 79.45, false},  // Ps = 0.995 atm
        {{-1.0, -100.0, 0.0}, 20.0, true},            // Ps = 10^4 atm, falling with T
        {{-1.0, -100.0, 0.0}, 150.0, false},          // Ps = 0.46 atm
    };
    for (const Case& c : cases) {
        const double t = c.SurfaceC;
        const std::vector<Row> rows = {{1, 0, 0.010, 1.0, 1.0, {t, t, t}}, {1, 10, 0.010, 1.0, 1.0, {t, t, t}}};
        RunRecord record = MakeRecord(rows, TwoZones);
        record.VaporPressure = c.Constants;
        const RunSummary s = Summarize(record, SummaryStatus::Finished, "");
        ASSERT_EQ(s.Blister.has_value(), c.Blisters) << c.SurfaceC << " degC, B = " << c.Constants.B;
        if (c.Blisters) {
            EXPECT_EQ(s.Blister->Node, 0);
            EXPECT_GE(s.Blister->PartialPressureAtm, 1.0);
        }
    }
}

// The bubble point of a node with solvent weight ratio w is where Ps(T) w exp(1 - w) reaches
// 1 atm: pure solvent boils at its boiling point, a leaner node higher, a dry one never.
TEST(Summary, BubblePointIsWhereTheNodesOwnSolventReachesOneAtmosphere)
{
    const VaporPressureConstants vp{4.18295, 1261.46, 221.982};
    EXPECT_NEAR(*BubblePointC(vp, 1.0), 1261.46 / 4.18295 - 221.982, 1e-9);
    double previous = -1e300;
    for (const double w : {1.0, 0.6, 0.3, 0.1, 0.01}) {
        const std::optional<double> t = BubblePointC(vp, w);
        ASSERT_TRUE(t) << w;
        const double pressure = std::pow(10.0, vp.A - vp.B / (*t + vp.C)) * w * std::exp(1.0 - w);
        EXPECT_NEAR(pressure, 1.0, 1e-12) << w;
        EXPECT_GT(*t, previous) << w;
        previous = *t;
    }
    EXPECT_FALSE(BubblePointC(vp, 0.0));
    EXPECT_FALSE(BubblePointC(vp, 1e-300));  // no temperature of the correlation gets there
}

// A run that leaves the range its vapour-pressure constants were fitted over says so, once
// for the coldest and once for the hottest excursion, naming the solvent, the range, the
// temperature and where; inside the range, or for a material without a known range, nothing.
TEST(Summary, WarnsWhenTheVapourPressureIsExtrapolated)
{
    RunRecord record = MakeRecord(DryingRows, TwoZones);
    record.Material.Name = "Test solvent";
    record.Material.VaporPressureValidFromC = 25.0;
    record.Material.VaporPressureValidToC = 60.0;
    std::vector<std::string> warnings = Summarize(record, SummaryStatus::Finished, "").Warnings;
    EXPECT_NE(
        std::find(warnings.begin(), warnings.end(),
                  "The vapour-pressure constants of Test solvent hold from 25.0 to 60.0 °C; the coating at 0.0 cm "
                  "(zone 1) reached 20.0 °C, below that range, where the vapour pressure is extrapolated."),
        warnings.end());
    // The hottest is the gas of zone 2 at 80 degC, above the coating's 79 degC at the exit.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "The vapour-pressure constants of Test solvent hold from 25.0 to 60.0 °C; the gas of zone 2 "
                        "reached 80.0 °C, above that range, where the vapour pressure is extrapolated."),
              warnings.end());
    record.Material.VaporPressureValidFromC = 0.0;
    record.Material.VaporPressureValidToC = 100.0;
    for (const std::string& w : Summarize(record, SummaryStatus::Finished, "").Warnings) {
        EXPECT_EQ(w.find("extrapolated"), std::string::npos) << w;
    }
    record.Material.VaporPressureValidFromC.reset();
    record.Material.VaporPressureValidToC.reset();
    for (const std::string& w : Summarize(record, SummaryStatus::Finished, "").Warnings) {
        EXPECT_EQ(w.find("extrapolated"), std::string::npos) << w;
    }
}

// The verdict says dry or wet at the exit, where it dried, the hottest web, and how far the
// wet coating stayed from the pure solvent's boiling point and from its bubble point at the
// local composition; a run that reached no exit has none.
TEST(Summary, VerdictLineSaysWhatBecameOfTheWeb)
{
    EXPECT_EQ(VerdictLine(Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Finished, "")),
              "Dry at the exit: mean weight ratio 0.0005, below 0.001, dry from 40.0 cm; hottest web 79.0 °C at "
              "40.0 cm; the wet coating stayed 13.6 °C below the pure solvent's boiling point (79.6 °C).");
    std::vector<Row> wet(DryingRows.begin(), DryingRows.begin() + 5);
    wet[4].TemperaturesC = {86, 85, 84};
    EXPECT_EQ(VerdictLine(Summarize(MakeRecord(wet, TwoZones), SummaryStatus::Finished, "")),
              "Wet at the exit: mean weight ratio 0.02, not below 0.001; hottest web 86.0 °C at 30.0 cm; the wet "
              "coating stayed 6.4 °C above the pure solvent's boiling point (79.6 °C).");
    RunRecord withPressure = MakeRecord(DryingRows, TwoZones);
    withPressure.VaporPressure = VaporPressureConstants{4.18295, 1261.46, 221.982};
    const RunSummary s = Summarize(withPressure, SummaryStatus::Finished, "");
    // Node 1 at 20 cm, w = 0.3 at 52 degC, is the closest to its bubble point.
    ASSERT_TRUE(s.BubblePointMarginC);
    EXPECT_NEAR(*s.BubblePointMarginC, *BubblePointC(*withPressure.VaporPressure, 0.3) - 52.0, 1e-12);
    EXPECT_NE(VerdictLine(s).find("13.6 °C below the pure solvent's boiling point (79.6 °C) and "
                                  + OneDecimal(*s.BubblePointMarginC)
                                  + " °C below its bubble point at the local composition."),
              std::string::npos)
        << VerdictLine(s);
    EXPECT_EQ(VerdictLine(Summarize(MakeRecord(DryingRows, TwoZones), SummaryStatus::Refused, "stop")), "");

    // A product target: the verdict says whether the exit meets it, and the exit is warned of
    // as wet only when it does not.
    RunRecord targeted = MakeRecord(wet, TwoZones);
    targeted.TargetResidual = 0.03;
    const RunSummary met = Summarize(targeted, SummaryStatus::Finished, "");
    EXPECT_NE(VerdictLine(met).find("not below 0.001; meets the product's target of 0.03; hottest web"),
              std::string::npos)
        << VerdictLine(met);
    for (const std::string& w : met.Warnings) {
        EXPECT_EQ(w.find("leaves the oven wet"), std::string::npos) << w;
    }
    targeted.TargetResidual = 0.01;
    const RunSummary missed = Summarize(targeted, SummaryStatus::Finished, "");
    EXPECT_NE(VerdictLine(missed).find("; does not meet the product's target of 0.01;"), std::string::npos)
        << VerdictLine(missed);
    EXPECT_NE(std::find(missed.Warnings.begin(), missed.Warnings.end(),
                        "The coating leaves the oven wet: its mean weight ratio at the exit is 0.02, above the "
                        "product's target 0.01."),
              missed.Warnings.end());
}

TEST(Summary, ARunStoppedBeforeItsFirstRowKeepsItsStatusAndMessageOnly)
{
    const RunSummary s = Summarize(RunRecord{}, SummaryStatus::Refused, "Zone length is wrong");
    EXPECT_EQ(s.Status, SummaryStatus::Refused);
    EXPECT_EQ(s.Message, "Zone length is wrong");
    EXPECT_EQ(s.ZonesRun, 0);
    EXPECT_FALSE(s.Exit);
    EXPECT_FALSE(s.Peak);
    EXPECT_FALSE(s.SolventBoilingPointC);
    EXPECT_FALSE(s.DryPointCm);
    const std::string json = SummaryJson(s);
    EXPECT_NE(json.find("\"status\": \"refused\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"message\": \"Zone length is wrong\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"exit\": null"), std::string::npos) << json;
    EXPECT_NE(json.find("\"zones\": []"), std::string::npos) << json;
}

TEST(Json, StringsAreEscapedAndNumbersReadBackExactly)
{
    EXPECT_EQ(JsonString("a\"b\\c\n\x01 °C"), "\"a\\\"b\\\\c\\n\\u0001 °C\"");
    EXPECT_EQ(ShortestNumber(0.1), "0.1");
    EXPECT_EQ(ShortestNumber(79.58955), "79.58955");
    EXPECT_EQ(ShortestNumber(1e-5), "1e-05");
    EXPECT_EQ(ShortestNumber(180.0), "180");
}

TEST(Json, NestsObjectsAndArraysAndWritesNullForWhatIsAbsent)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("a");
    json.BeginArray();
    json.Number(1.5);
    json.Number(std::optional<double>());
    json.EndArray();
    json.Key("pair");
    json.InlineNumbers(std::array<double, 2>{20, 0.5});
    json.Key("b");
    json.BeginObject();
    json.EndObject();
    json.Key("c");
    json.Number(std::numeric_limits<double>::infinity());
    json.EndObject();
    EXPECT_EQ(json.Text(),
              "{\n  \"a\": [\n    1.5,\n    null\n  ],\n  \"pair\": [20, 0.5],\n  \"b\": {},\n  \"c\": null\n}\n");
}

}  // namespace
}  // namespace velmora
