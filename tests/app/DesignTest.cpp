#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/RunCommand.h"
#include "app/Session.h"
#include "app/Summaries.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/SolventLibrary.h"
#include "input/TypedCase.h"
#include "report/Design.h"
#include "report/RecordCsv.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using Texts = std::vector<std::pair<std::string, std::string>>;

void FillSheet(MemorySheet& sheet, const Texts& texts)
{
    const SolventLibraryRead& installed = InstalledSolventLibrary();
    for (const auto& [key, text] : texts) {
        SetSheetField(sheet, *FieldByKey(key), text, installed.Library ? &*installed.Library : nullptr);
    }
}

RunResult RunTexts(const Texts& texts)
{
    MemorySheet sheet;
    FillSheet(sheet, texts);
    Session session;
    return RunCase(ConvertSheet(sheet), session);
}

// Zones 2 to 4 at 60, 90 and 120 degC with 2 cm increments: the coating dries in zone 4.
const Texts HotFourZones = {{"zone2_gas_temperature1", "60"},
                            {"zone2_gas_temperature2", "60"},
                            {"zone3_gas_temperature1", "90"},
                            {"zone3_gas_temperature2", "90"},
                            {"zone4_gas_temperature1", "120"},
                            {"zone4_gas_temperature2", "120"},
                            {"z_increment", "2"}};

struct DesignCase
{
    const char* name;
    Texts texts;
};

class DesignBalanceTest : public ::testing::TestWithParam<DesignCase>
{};

// The zones' evaporation adds up to the oven's, and the oven's is what was applied less
// what the web holds at the exit (the summary's removed share says the same).
TEST_P(DesignBalanceTest, ZonesAddUpToTheOvenWhichIsAppliedLessHeld)
{
    const RunResult run = RunTexts(GetParam().texts);
    const RunSummary s = SummarizeRun(run);
    ASSERT_TRUE(s.DesignTotal) << s.Message;
    double sum = 0;
    for (const ZoneSummary& zone : s.Zones) {
        ASSERT_TRUE(zone.Design);
        EXPECT_GE(zone.Design->EvaporatedGPerM2, 0.0) << "zone " << zone.Zone;
        sum += zone.Design->EvaporatedGPerM2;
    }
    const double total = s.DesignTotal->EvaporatedGPerM2;
    EXPECT_NEAR(sum, total, 1e-9 * total);

    const RunRecord& r = run.Record;
    const double appliedGPerM2 = r.AppliedSolventThicknessCm * r.Design.CoatingDensity * 1e4;
    const double heldGPerM2 = (s.Exit->CoatingThicknessCm - r.SolidThicknessCm) * r.Design.CoatingDensity * 1e4;
    EXPECT_NEAR(total, appliedGPerM2 - heldGPerM2, 1e-12 * appliedGPerM2);
    EXPECT_NEAR(total / appliedGPerM2 * 100.0, *s.SolventRemovedPercent, 1e-9);
}

// The heat per kg of dry coating is the oven's heat flow over the flow of the coating's
// solid, computed here from the inputs the record keeps; each zone's share adds up to it.
TEST_P(DesignBalanceTest, HeatPerKgOfDryCoatingIsTheHeatFlowOverTheDryFlow)
{
    const RunResult run = RunTexts(GetParam().texts);
    const RunSummary s = SummarizeRun(run);
    ASSERT_TRUE(s.DesignTotal) << s.Message;
    const RunRecord& r = run.Record;
    const double dryKgPerS = r.SolidThicknessCm * r.Design.CoatingDensity * 1e4 / 1000 * r.Design.LineSpeed / 60
                             * r.Design.WebWidth;
    ASSERT_GT(dryKgPerS, 0);
    const double total = *s.DesignTotal->HeatToWebKjPerKgDry;
    EXPECT_NEAR(total, s.DesignTotal->HeatToWebKw / dryKgPerS, 1e-12 * std::fabs(total));
    double sum = 0;
    for (const ZoneSummary& zone : s.Zones) {
        sum += *zone.Design->HeatToWebKjPerKgDry;
    }
    EXPECT_NEAR(sum, total, 1e-9 * std::fabs(total));
}

INSTANTIATE_TEST_SUITE_P(Runs, DesignBalanceTest,
                         ::testing::Values(DesignCase{"Defaults", {}}, DesignCase{"HotFourZones", HotFourZones},
                                           DesignCase{"Toluene", {{"solvent", "toluene"}}},
                                           DesignCase{"TwelveLayersWideWeb", {{"layers", "12"}, {"web_width", "2.4"}}},
                                           DesignCase{"FastTwoZones",
                                                      {{"speed", "3"}, {"zone3_length", ""}, {"zone4_length", ""}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One zone's exhaust recomputed by hand from the summary, as README shows the sum: the
// evaporation rate in mol/min, its volume as an ideal gas at the zone's gas temperature, over
// the allowed share of the flammable limit corrected to that temperature by the linear rule;
// and the dilution formula of the ventilation manuals, over the allowed share of the
// room-temperature limit times B (0.7 above 121 degC). The design figure is the larger, and
// the zone says which rule set it: the formula in a cool zone and above 121 degC (at 150 degC it
// asks 30 % more air than the linear rule), the corrected limit between.
TEST(Design, ExhaustIsTheLargerOfTheCorrectedLimitAndTheDilutionFormula)
{
    const RunSummary s = SummarizeRun(RunTexts({{"solvent", "ethyl_acetate"},
                                                {"lfl_fraction", "50"},
                                                {"zone4_gas_temperature1", "150"},
                                                {"zone4_gas_temperature2", "150"}}));
    ASSERT_EQ(s.Zones.size(), 4u) << s.Message;
    std::vector<ExhaustRule> rules;
    for (const ZoneSummary& zone : s.Zones) {
        SCOPED_TRACE(zone.Zone);
        const DesignFigures& d = *zone.Design;
        const double t = zone.GasTemperatureC[0];
        const double molPerMin = d.EvaporationKgPerH * 1000.0 / 60.0 / 88.11;
        const double vapour = molPerMin * 8.314462618 * (t + 273.15) / 101325.0;
        const double corrected = vapour / (0.50 * (2.0 * (1.0 - 0.000721 * (t - 25.0))) / 100.0);
        const double dilution = vapour / (0.50 * 2.0 / 100.0 * (t > 121.0 ? 0.7 : 1.0));
        const double exhaust = std::max(corrected, dilution);
        EXPECT_NEAR(d.VapourM3PerMin, vapour, 1e-12 * vapour);
        EXPECT_NEAR(*d.CorrectedLimitExhaustM3PerMin, corrected, 1e-12 * corrected);
        EXPECT_NEAR(*d.DilutionExhaustM3PerMin, dilution, 1e-12 * dilution);
        EXPECT_NEAR(*d.MinExhaustM3PerMin, exhaust, 1e-12 * exhaust);
        EXPECT_NEAR(*d.MinExhaustM3PerMinAt20C, exhaust * 293.15 / (t + 273.15), 1e-12 * exhaust);
        rules.push_back(*d.ExhaustSetBy);
    }
    // Zones at 20, 40, 50 and 150 degC.
    EXPECT_EQ(rules, (std::vector<ExhaustRule>{ExhaustRule::DilutionFormula, ExhaustRule::TemperatureCorrectedLimit,
                                               ExhaustRule::TemperatureCorrectedLimit, ExhaustRule::DilutionFormula}));
    const DesignFigures& hot = *s.Zones[3].Design;
    EXPECT_NEAR(*hot.DilutionExhaustM3PerMin / *hot.CorrectedLimitExhaustM3PerMin, (1 - 0.000721 * 125) / 0.7, 1e-12);
    double sum = 0;
    for (const ZoneSummary& zone : s.Zones) {
        sum += *zone.Design->MinExhaustM3PerMin;
    }
    EXPECT_NEAR(*s.DesignTotal->MinExhaustM3PerMin, sum, 1e-12 * sum);
    EXPECT_NE(ZoneDesignCsv(RunTexts({{"solvent", "ethyl_acetate"}}).Record).find(",dilution formula,0\r\n"),
              std::string::npos);
}

// Without a flammable limit the exhaust is not defined, and the summary says why.
TEST(Design, NoFlammableLimitLeavesTheExhaustEmptyAndSaysWhy)
{
    struct Case
    {
        Texts texts;
        std::string why;
    };
    for (const Case& c : {Case{{{"solvent", "water"}}, "the solvent library marks Water as not flammable"},
                          Case{{{"solvent_lfl", ""}}, "the material (builtin) has no lower flammable limit"},
                          Case{{{"vapor_pressure_a", "4.2"}, {"solvent_lfl", ""}}, "the material (custom)"}}) {
        const RunSummary s = SummarizeRun(RunTexts(c.texts));
        ASSERT_EQ(s.Status, SummaryStatus::Finished) << s.Message;
        EXPECT_FALSE(s.DesignTotal->MinExhaustM3PerMin);
        EXPECT_FALSE(s.Zones[0].Design->MinExhaustM3PerMinAt20C);
        EXPECT_GT(s.Zones[0].Design->VapourM3PerMin, 0.0);
        ASSERT_FALSE(s.Warnings.empty());
        EXPECT_NE(s.Warnings.back().find(c.why), std::string::npos) << s.Warnings.back();
    }
    for (const std::string& warning : SummarizeRun(RunTexts({})).Warnings) {
        EXPECT_EQ(warning.find("exhaust"), std::string::npos) << warning;
    }
}

// The heat to the web is summed from what each increment's heat step applies: the gas at
// the new face temperatures, the latent heat of the flux the step holds, the capacity terms.
// In those terms heat in = latent + sensible holds to rounding in every zone and for the
// oven at every increment of z (what is left is the linear solver's own rounding in the
// stiff coating rows, about 1e-10 here). The figure itself converges to first order as the
// increment shrinks: halving it halves the change.
TEST(Design, HeatToTheWebIsLatentPlusSensibleAtEveryIncrement)
{
    const Texts toluene = {{"solvent", "toluene"}};
    for (const DesignCase& c :
         {DesignCase{"Defaults", {}}, DesignCase{"HotFourZones", HotFourZones}, DesignCase{"Toluene", toluene}}) {
        std::vector<double> heat;
        for (const char* dz : {"5", "2", "1", "0.5", "0.25"}) {
            SCOPED_TRACE(std::string(c.name) + " at z increment " + dz);
            Texts texts = c.texts;
            texts.push_back({"z_increment", dz});
            const RunSummary s = SummarizeRun(RunTexts(texts));
            ASSERT_TRUE(s.DesignTotal) << s.Message;
            const auto closes = [](const DesignFigures& d, const std::string& where) {
                EXPECT_GT(d.HeatToWebKw, 0.0) << where;
                EXPECT_LT(std::fabs(d.HeatToWebKw - d.LatentKw - d.SensibleKw), 1e-9 * d.HeatToWebKw) << where;
            };
            for (const ZoneSummary& zone : s.Zones) {
                closes(*zone.Design, "zone " + std::to_string(zone.Zone));
            }
            closes(*s.DesignTotal, "oven");
            heat.push_back(s.DesignTotal->HeatToWebKw);
        }
        // 1, 0.5 and 0.25 cm: the change from 0.5 to 0.25 is about half that from 1 to 0.5.
        const double coarseStep = heat[2] - heat[3];
        const double fineStep = heat[3] - heat[4];
        EXPECT_NEAR(coarseStep / fineStep, 2.0, 0.3) << c.name;
        EXPECT_LT(std::fabs(fineStep), 0.005 * heat[4]) << c.name;
    }
}

// Per kg of dry coating the heat does not depend on how wide the web is; per web it does.
TEST(Design, HeatPerKgOfDryCoatingDoesNotDependOnTheWebWidth)
{
    const RunSummary narrow = SummarizeRun(RunTexts({{"web_width", "0.5"}}));
    const RunSummary wide = SummarizeRun(RunTexts({{"web_width", "2"}}));
    ASSERT_TRUE(narrow.DesignTotal && wide.DesignTotal);
    EXPECT_NEAR(wide.DesignTotal->HeatToWebKw, 4 * narrow.DesignTotal->HeatToWebKw,
                1e-12 * wide.DesignTotal->HeatToWebKw);
    const double perKg = *narrow.DesignTotal->HeatToWebKjPerKgDry;
    EXPECT_GT(perKg, 0);
    EXPECT_NEAR(*wide.DesignTotal->HeatToWebKjPerKgDry, perKg, 1e-12 * perKg);
}

// HotFourZones dries 34 cm into zone 4 and halts; two zones follow: a hotter one and a cool one.
Texts HaltsBeforeTwoZones()
{
    Texts texts = HotFourZones;
    for (const auto& field : Texts{{"zone5_length", "100"},
                                   {"zone5_gas_temperature1", "140"},
                                   {"zone5_gas_temperature2", "140"},
                                   {"zone5_gas_molar_ratio", "0"},
                                   {"zone5_heat_coeff1", "40"},
                                   {"zone5_heat_coeff2", "9"},
                                   {"zone6_length", "80"},
                                   {"zone6_gas_temperature1", "30"},
                                   {"zone6_gas_temperature2", "30"},
                                   {"zone6_gas_molar_ratio", "0"},
                                   {"zone6_heat_coeff1", "20"},
                                   {"zone6_heat_coeff2", "20"}}) {
        texts.push_back(field);
    }
    return texts;
}

// After the halt the dried web is marched on for heat alone, so the design figures cover the
// whole oven: the rest of the halting zone and each later zone, with no solvent taken off, the
// heat flowing from the hotter of gas and web, and heat in = latent + sensible (latent 0).
TEST(Design, AHaltedRunsFiguresCoverTheWholeOven)
{
    const RunResult run = RunTexts(HaltsBeforeTwoZones());
    const RunSummary s = SummarizeRun(run);
    ASSERT_EQ(s.Status, SummaryStatus::Halted) << s.Message;
    ASSERT_EQ(s.ZonesRun, 4);
    ASSERT_EQ(s.Zones.size(), 4u);
    ASSERT_EQ(s.ZonesAfterHalt.size(), 2u);
    std::vector<ZoneSummary> zones = s.Zones;
    zones.insert(zones.end(), s.ZonesAfterHalt.begin(), s.ZonesAfterHalt.end());
    const double haltCm = run.Record.Rows.back().DistanceCm;
    ASSERT_GT(haltCm, 480.0);
    ASSERT_LT(haltCm, 580.0);

    const auto closes = [](const DesignFigures& d, const std::string& where) {
        EXPECT_NE(d.HeatToWebKw, 0.0) << where;
        EXPECT_LT(std::fabs(d.HeatToWebKw - d.LatentKw - d.SensibleKw), 1e-9 * std::fabs(d.HeatToWebKw)) << where;
    };
    for (const ZoneSummary& zone : zones) {
        SCOPED_TRACE("zone " + std::to_string(zone.Zone));
        ASSERT_TRUE(zone.Design);
        closes(*zone.Design, "zone " + std::to_string(zone.Zone));
        const double expected = zone.Zone < 4 ? 0.0 : zone.Zone == 4 ? 580.0 - haltCm : zone.LengthCm;
        EXPECT_NEAR(zone.Design->AfterHaltCm, expected, 1e-9);
    }
    closes(*s.DesignTotal, "oven");
    EXPECT_NEAR(s.DesignTotal->AfterHaltCm, 760.0 - haltCm, 1e-9);

    // Zones 5 and 6 take no solvent off and ask no exhaust; the web keeps the ratio it halted at.
    for (std::size_t i = 4; i < 6; ++i) {
        const DesignFigures& d = *zones[i].Design;
        EXPECT_EQ(d.EvaporatedGPerM2, 0.0);
        EXPECT_EQ(d.LatentKw, 0.0);
        EXPECT_EQ(*d.MinExhaustM3PerMin, 0.0);
        EXPECT_EQ(zones[i].EntryMeanWeightRatio, run.Record.Rows.back().MeanWeightRatio);
    }
    // The web leaves zone 4 below 140 degC: zone 5 heats it, and it stays above zone 6's 30 degC,
    // which cools it.
    EXPECT_GT(zones[4].Design->HeatToWebKw, 0.0);
    EXPECT_GT(zones[4].PeakWebTemperatureC, zones[3].PeakWebTemperatureC);
    EXPECT_LT(zones[4].PeakWebTemperatureC, 140.0 + OvershootTolerance);
    EXPECT_LT(zones[5].Design->HeatToWebKw, 0.0);
    EXPECT_GT(zones[3].Design->EvaporatedGPerM2, 0.0);

    // The oven's evaporation is still what was applied less what the web holds at the halt.
    double sum = 0;
    for (const ZoneSummary& zone : zones) {
        sum += zone.Design->EvaporatedGPerM2;
    }
    EXPECT_NEAR(sum, s.DesignTotal->EvaporatedGPerM2, 1e-9 * sum);
    for (const std::string& warning : s.Warnings) {
        EXPECT_EQ(warning.find("design figures stop"), std::string::npos) << warning;
    }

    // The zone table has a row per zone of the oven, each saying how much of it lay after the halt.
    const std::string csv = ZoneDesignCsv(run.Record);
    EXPECT_NE(csv.find(",exhaust_rule,after_halt_cm\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\n5,100,140,0,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",100\r\n6,80,30,0,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",80\r\ntotal,"), std::string::npos) << csv;
}

// What comes after the halt changes the design figures only: the result file, the messages
// and the record's rows of a run with zones after its halt are those of the same run without
// them, byte for byte.
TEST(Design, TheMarchAfterAHaltLeavesTheResultFileAndTheRecord)
{
    testing::TempDir dir;
    const auto run = [&](const Texts& texts, const std::string& name, RunResult& result) {
        MemorySheet sheet;
        FillSheet(sheet, texts);
        sheet.setText(SaveFileNameField, dir.file(name));
        Session session;
        testing::RecordingHost host;
        result = RunCommand(ConvertSheet(sheet), session, host);
        return testing::ReadBytes(dir.file(name));
    };
    RunResult withLater;
    RunResult without;
    const std::string withLaterFile = run(HaltsBeforeTwoZones(), "later.txt", withLater);
    const std::string withoutFile = run(HotFourZones, "plain.txt", without);
    ASSERT_EQ(withLater.Outcome, RunOutcome::Finished);
    ASSERT_TRUE(withLater.Record.Halted);
    EXPECT_FALSE(withLaterFile.empty());
    EXPECT_TRUE(testing::SameText(withLaterFile, withoutFile));
    EXPECT_EQ(withLater.Messages, without.Messages);
    EXPECT_EQ(RecordCsv(withLater.Record), RecordCsv(without.Record));
    ASSERT_EQ(withLater.Record.Zones.size(), 4u);
    EXPECT_EQ(withLater.Record.Rows.size(), without.Record.Rows.size());

    // Both cover the rest of zone 4 alike; only the first also has zones 5 and 6.
    const OvenDesign a = DesignOf(withLater.Record);
    const OvenDesign b = DesignOf(without.Record);
    ASSERT_EQ(a.Zones.size(), 6u);
    ASSERT_EQ(b.Zones.size(), 4u);
    EXPECT_EQ(a.Zones[3].HeatToWebKw, b.Zones[3].HeatToWebKw);
    EXPECT_EQ(a.Zones[3].AfterHaltCm, b.Zones[3].AfterHaltCm);
}

// A later zone the run would refuse stops the march after the halt there, and a warning says
// the design figures stop short of the oven's end.
TEST(Design, AfterAHaltARefusedZoneStopsTheFiguresWithAWarning)
{
    Texts texts = HaltsBeforeTwoZones();
    texts.push_back({"zone6_heat_coeff1", "-5"});
    const RunSummary s = SummarizeRun(RunTexts(texts));
    ASSERT_EQ(s.Status, SummaryStatus::Halted) << s.Message;
    ASSERT_EQ(s.ZonesAfterHalt.size(), 1u);
    ASSERT_FALSE(s.Warnings.empty());
    EXPECT_EQ(s.Warnings.back().rfind("The design figures stop before zone 6: ", 0), 0u) << s.Warnings.back();
}

TEST(Design, ZoneCsvHasARowPerZoneAndATotal)
{
    const RunResult run = RunTexts({{"solvent", "water"}});
    const std::string csv = ZoneDesignCsv(run.Record);
    EXPECT_EQ(csv.rfind("zone,length_cm,gas_temperature_c,evaporated_g_per_m2,evaporation_g_per_min,", 0), 0u);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(csv.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].rfind("1,180,20,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[5].rfind("total,,,", 0), 0u) << lines[5];
    EXPECT_NE(lines[2].find(",,,"), std::string::npos) << "water has no exhaust: " << lines[2];
}

}  // namespace
}  // namespace velmora
