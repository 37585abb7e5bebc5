#include "app/Studies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/RunStore.h"
#include "app/Session.h"
#include "input/FieldTable.h"
#include "input/TypedCase.h"
#include "report/Numbers.h"
#include "report/Summary.h"

namespace velmora {
namespace {

SweepAxis Axis(const char* name, const std::vector<std::string>& texts)
{
    SweepAxis axis{name, *FieldByKey(name), {}};
    for (const std::string& text : texts) {
        axis.Values.push_back(FieldValue::Written(text));
    }
    return axis;
}

std::vector<std::string> Shown(const std::vector<FieldValue>& values)
{
    std::vector<std::string> texts;
    for (const FieldValue& value : values) {
        texts.push_back(value.Shown('.'));
    }
    return texts;
}

TEST(Sweep, CasesRunFirstAxisSlowestAndRangesKeepTheirEnds)
{
    const std::vector<SweepAxis> axes = {Axis("speed", {"0.5", "1"}), Axis("layers", {"10", "12", "14"})};
    ASSERT_EQ(SweepSize(axes), 6u);
    EXPECT_EQ(SweepCaseTexts(axes, 1, '.'), (std::vector<std::string>{"0.5", "10"}));
    EXPECT_EQ(SweepCaseTexts(axes, 3, '.'), (std::vector<std::string>{"0.5", "14"}));
    EXPECT_EQ(SweepCaseTexts(axes, 4, '.'), (std::vector<std::string>{"1", "10"}));
    EXPECT_EQ(SweepCaseTexts(axes, 6, '.'), (std::vector<std::string>{"1", "14"}));

    EXPECT_EQ(Shown(EvenlySpaced(0.1, 0.3, 3)), (std::vector<std::string>{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(Shown(EvenlySpaced(20, 80, 4)), (std::vector<std::string>{"20", "40", "60", "80"}));
    EXPECT_EQ(EvenlySpaced(0.1, 0.7, 7).back().Number, 0.7);  // not 0.1 + 6 steps rounded past it
    EXPECT_EQ(Shown(EvenlySpaced(5, 9, 1)), (std::vector<std::string>{"5"}));
}

// Every case of a sweep is the run of its inputs on their own, to the bit, whichever
// thread ran it and whichever shard it fell in.
TEST(Sweep, CasesEqualSingleRunsInAnyThreadOrShard)
{
    TypedCase base;
    const std::vector<SweepAxis> axes = {Axis("speed", {"0.6", "0.8", "1.2"}),
                                         Axis("zone2_gas_temperature1", {"40", "70"})};
    const std::vector<SweepRow> rows = RunSweep(base, axes, {}, 2);
    ASSERT_EQ(rows.size(), 6u);
    for (const SweepRow& row : rows) {
        SCOPED_TRACE(row.Case);
        const RunSummary single = SummarizeRun(RunCaseWith(base, {{axes[0].Field, FieldValue::Written(row.Texts[0])},
                                                                  {axes[1].Field, FieldValue::Written(row.Texts[1])}}));
        EXPECT_EQ(SummaryJson(row.Summary), SummaryJson(single));  // shortest round-trip numbers: equal bits
        EXPECT_EQ(row.Summary.Status, SummaryStatus::Finished);
    }
    EXPECT_EQ(SweepCsv(axes, RunSweep(base, axes, {}, 1)), SweepCsv(axes, rows));

    std::vector<SweepRow> joined;
    for (int i = 1; i <= 4; ++i) {
        for (SweepRow& row : RunSweep(base, axes, {i, 4}, 0)) {
            EXPECT_EQ((row.Case - 1) % 4, static_cast<std::size_t>(i - 1));
            joined.push_back(std::move(row));
        }
    }
    std::sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.Case < b.Case; });
    EXPECT_EQ(SweepCsv(axes, joined), SweepCsv(axes, rows));
}

// A range's values reach the cases as numbers; a person giving the same values as texts (the
// shortest that read back to them, as the table shows them) runs the same cases to the bit.
TEST(Sweep, NumbersRunAsTheirTextsWould)
{
    TypedCase base;
    base.Set(&CaseInputs::ZIncrement, 10);
    const std::vector<SweepAxis> axes = {{"speed", SpeedField, EvenlySpaced(0.3, 1.7, 7)},
                                         {"zone3_gas_temperature1", ZoneField(3, 1), EvenlySpaced(40, 95, 3)}};
    for (const SweepRow& row : RunSweep(base, axes, {}, 0)) {
        SCOPED_TRACE(row.Case);
        MemorySheet sheet = SheetOf(base);
        sheet.setText(SpeedField, row.Texts[0]);
        sheet.setText(ZoneField(3, 1), row.Texts[1]);
        Session session;
        EXPECT_EQ(SummaryJson(row.Summary), SummaryJson(SummarizeRun(RunCase(ConvertSheet(sheet), session))));
    }
}

TEST(Sweep, RefusedCasesAreRowsAndTheSweepGoesOn)
{
    TypedCase base;
    const std::vector<SweepAxis> axes = {Axis("speed", {"0", "0.8"})};
    const std::vector<SweepRow> rows = RunSweep(base, axes, {}, 0);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Summary.Status, SummaryStatus::Refused);
    EXPECT_EQ(rows[0].Summary.Message, "Value of Spped is not correct");
    EXPECT_EQ(rows[1].Summary.Status, SummaryStatus::Finished);
    const std::string csv = SweepCsv(axes, rows);
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "case,speed,status,message,exit_mean_weight_ratio,dry_point_cm,critical_point_cm,"
              "peak_web_temperature_c,boiling_margin_c,bubble_point_margin_c,skin_onset_cm,residence_time_s,warnings,"
              "peak_zone_exhaust_m3_per_min,heat_to_web_kw");
    EXPECT_NE(csv.find("\r\n1,0,refused,Value of Spped is not correct,,,,,,,,,0,,\r\n"), std::string::npos) << csv;
}

// The speed found meets the target and a speed 1 % faster does not.
TEST(MaxSpeed, FindsTheFastestLineThatStillDries)
{
    TypedCase base;
    const SpeedSearch search = FindMaxSpeed(base, {0.02, std::nullopt});
    ASSERT_EQ(search.Outcome, SpeedSearch::Verdict::Found);
    EXPECT_LE(search.AtSpeed.Exit->MeanWeightRatio, 0.02);
    EXPECT_LE(search.FailingSpeed, search.Speed * 1.001);
    const auto exitAt = [&](double speed) {
        return SummarizeRun(RunCaseWith(base, {{SpeedField, FieldValue::Of(speed)}})).Exit->MeanWeightRatio;
    };
    EXPECT_EQ(exitAt(search.Speed), search.AtSpeed.Exit->MeanWeightRatio);
    EXPECT_GT(exitAt(search.Speed * 1.01), 0.02);

    // A margin to the boiling point is one more condition: never a faster line, and one
    // the wet coating cannot keep (within 10 degC of the room) is met by no speed.
    const SpeedSearch careful = FindMaxSpeed(base, {0.02, 19.0});
    ASSERT_EQ(careful.Outcome, SpeedSearch::Verdict::Found);
    EXPECT_LE(careful.Speed, search.Speed);
    EXPECT_GE(*careful.AtSpeed.BoilingMarginC, 19.0);
    EXPECT_EQ(FindMaxSpeed(base, {0.02, 70.0}).Outcome, SpeedSearch::Verdict::NoSpeedMeets);
}

// The default coating with zone 2 at 85 degC and zones 3 and 4 at 74.589: windows of speeds
// apart (see below).
TypedCase SpeedWindowsCase(const char* speed)
{
    TypedCase base;
    base.SetText(SpeedField, speed);
    for (const char* key : {"zone2_gas_temperature", "zone3_gas_temperature", "zone4_gas_temperature"}) {
        for (const int field : FieldsByKey(key)) {
            base.SetText(field, std::string(key) == "zone2_gas_temperature" ? "85" : "74.589");
        }
    }
    return base;
}

// Where a margin to the boiling point fails the middle speeds (slow lines stay in the hot
// zones long enough to dry, fast ones stay wet and cool by evaporation), the speeds that meet
// the target are apart: the search answers the fastest window's upper edge from any speed
// it starts at, as the short decimal it ran, and lists the windows.
TEST(MaxSpeed, FindsTheFastestWindowFromAnyStart)
{
    for (const char* start : {"0.1", "0.8", "2.5", "10"}) {
        SCOPED_TRACE(start);
        const TypedCase base = SpeedWindowsCase(start);
        const SpeedSearch search = FindMaxSpeed(base, {0.02, 5.0}, SpeedScan::MapWindows);
        ASSERT_EQ(search.Outcome, SpeedSearch::Verdict::Found);
        EXPECT_EQ(search.Speed, 2.585);
        EXPECT_EQ(SummarizeRun(RunCaseWith(base, {{SpeedField, FieldValue::Of(2.585)}})).Exit->MeanWeightRatio,
                  search.AtSpeed.Exit->MeanWeightRatio);
        EXPECT_GE(*search.AtSpeed.BoilingMarginC, 5.0);
        ASSERT_GE(search.Windows.size(), 2u);
        EXPECT_EQ(search.Windows[0].second, 2.585);
        EXPECT_NEAR(search.Windows[0].first, 2.55, 0.01);
        EXPECT_NEAR(search.Windows[1].second, 0.1426, 0.0002);  // the slow lines' window
    }
}

// A search told to stop runs no more and reports what its runs show. Stopped while it narrows
// the speed: the fastest speed run that met the target, with that run's figures, and the next
// faster run, which missed it; or, when none met it, the slowest speed run. Stopped while it
// lists the slower windows: the speed found and the windows listed before. Asked but never
// told to stop: the whole search.
TEST(MaxSpeed, AStoppedSearchReportsWhatItsRunsShow)
{
    const TypedCase base = SpeedWindowsCase("0.8");
    const SpeedTarget target{0.02, 5.0};
    RunStore store;  // the searches cut short share their runs: each stop costs no new run
    const SpeedSearch full = FindMaxSpeed(base, target, SpeedScan::MapWindows, &store);
    ASSERT_EQ(full.Outcome, SpeedSearch::Verdict::Found);
    const auto runAt = [&](double speed) {
        return SummarizeRun(RunCaseWith(base, {{SpeedField, FieldValue::Of(speed)}}));
    };
    const auto meets = [&](double speed) {
        const RunSummary s = runAt(speed);
        return s.Status == SummaryStatus::Finished && s.Exit->MeanWeightRatio <= 0.02 && *s.BoilingMarginC >= 5.0;
    };
    std::set<SpeedSearch::Stop> seen;
    for (int stopAt = 1; stopAt <= full.Runs; ++stopAt) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const SpeedSearch cut =
            FindMaxSpeed(base, target, SpeedScan::MapWindows, &store, [&] { return ++asked >= stopAt; });
        seen.insert(cut.Stopped);
        if (stopAt == full.Runs) {  // asked before each run after the first: never told
            EXPECT_EQ(asked, full.Runs - 1);
            EXPECT_EQ(cut.Stopped, SpeedSearch::Stop::No);
            EXPECT_EQ(cut.Speed, full.Speed);
            EXPECT_EQ(cut.Windows, full.Windows);
            continue;
        }
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(cut.Runs, stopAt);
        if (cut.Stopped == SpeedSearch::Stop::WhileListingWindows) {
            EXPECT_EQ(cut.Speed, full.Speed);
            EXPECT_EQ(cut.FailingSpeed, full.FailingSpeed);
            ASSERT_LE(cut.Windows.size(), full.Windows.size());
            EXPECT_TRUE(std::equal(cut.Windows.begin(), cut.Windows.end(), full.Windows.begin()));
            continue;
        }
        ASSERT_EQ(cut.Stopped, SpeedSearch::Stop::BeforeTheSpeed);
        EXPECT_TRUE(cut.Windows.empty());
        if (cut.Outcome == SpeedSearch::Verdict::NoSpeedMeets) {
            EXPECT_FALSE(meets(cut.FailingSpeed));
            EXPECT_EQ(cut.AtSpeed.Exit->MeanWeightRatio, runAt(0.8).Exit->MeanWeightRatio);
            continue;
        }
        EXPECT_TRUE(meets(cut.Speed));
        EXPECT_EQ(cut.AtSpeed.Exit->MeanWeightRatio, runAt(cut.Speed).Exit->MeanWeightRatio);
        EXPECT_LT(cut.Speed, full.FailingSpeed);  // no speed the whole search rules out
        if (cut.Outcome == SpeedSearch::Verdict::Found) {
            EXPECT_GT(cut.FailingSpeed, cut.Speed);
            EXPECT_FALSE(meets(cut.FailingSpeed));
        } else {
            EXPECT_EQ(cut.Outcome, SpeedSearch::Verdict::NoUpperBracket);
        }
    }
    EXPECT_EQ(seen.size(), 3u);  // every kind of stop was met
}

TEST(MaxSpeed, SaysWhenNoSpeedMeetsTheTargetOrTheInputsAreRefused)
{
    TypedCase base;
    EXPECT_EQ(FindMaxSpeed(base, {-1.0, std::nullopt}).Outcome, SpeedSearch::Verdict::NoSpeedMeets);
    base.Set(&CaseInputs::CoatingThickness, 0);
    const SpeedSearch refused = FindMaxSpeed(base, {0.02, std::nullopt});
    EXPECT_EQ(refused.Outcome, SpeedSearch::Verdict::Refused);
    EXPECT_EQ(refused.Message, "Value of Coating Thickness is not correct");
}

TEST(CheckAccuracy, TellsWhenTheIncrementOfZMatters)
{
    TypedCase coarse;
    coarse.SetText(ZIncrementField, "20");  // 20 cm increments through a 180 cm first zone
    const AccuracyCheck check = CheckAccuracy(coarse);
    ASSERT_EQ(check.Runs.size(), 3u);
    EXPECT_EQ(check.Runs[1].Change, "increment of z 10 cm");
    EXPECT_NE(check.Verdict.find("The increment of z changes the exit solvent by"), std::string::npos) << check.Verdict;
    EXPECT_NE(check.Verdict.find("use 10 cm or less"), std::string::npos) << check.Verdict;

    // The defaults' 5 cm increment moves neither the exit solvent nor the peak much, but the
    // heat to the web by more than 2 %: a heater sized on it would be off, and it says so.
    const AccuracyCheck defaults = CheckAccuracy(TypedCase());
    EXPECT_EQ(defaults.Verdict.rfind("The increment of z changes the exit solvent by", 0), 0u) << defaults.Verdict;
    EXPECT_NE(defaults.Verdict.find("the heat to the web by 2."), std::string::npos) << defaults.Verdict;

    TypedCase fine;
    fine.SetText(ZIncrementField, "1");
    fine.SetText(LayerCountField, "24");  // the most layers: no run with more
    const AccuracyCheck held = CheckAccuracy(fine);
    EXPECT_EQ(held.Runs.size(), 2u);
    EXPECT_EQ(held.Verdict.rfind("The results hold", 0), 0u) << held.Verdict;
}

TEST(CheckAccuracy, ReportsARefinementThatIsRefused)
{
    TypedCase base;
    base.SetText(ZIncrementField, "0.2");  // 580 cm in 0.2 cm steps fits; half of it passes the increment limit
    const AccuracyCheck check = CheckAccuracy(base);
    ASSERT_GE(check.Runs.size(), 2u);
    EXPECT_EQ(check.Runs[1].Summary.Status, SummaryStatus::Refused);
    EXPECT_NE(check.Verdict.find("alf the increment of z does not run (refused: Number of increments"),
              std::string::npos)
        << check.Verdict;
}

}  // namespace
}  // namespace velmora
