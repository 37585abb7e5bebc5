#include "app/Uncertainty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "app/Ranges.h"
#include "app/Studies.h"
#include "input/FieldTable.h"
#include "report/Numbers.h"

namespace velmora {
namespace {

// The estimators on functions whose indices are known in closed form, no runs: a sum with
// one input that does nothing, and Ishigami's function, whose third input acts only
// together with the first (first-order 0, total 0.244).
TEST(UncertaintyStatistics, JansenIndicesMatchKnownFunctions)
{
    struct Known
    {
        const char* Name;
        double (*F)(const std::vector<double>&);
        std::vector<double> First;
        std::vector<double> Total;
    };
    const double pi = std::numbers::pi;
    const auto ishigami = [](const std::vector<double>& x) {
        const double pi = std::numbers::pi;
        const double a = -pi + 2 * pi * x[0];
        const double b = -pi + 2 * pi * x[1];
        const double c = -pi + 2 * pi * x[2];
        return std::sin(a) + 7 * std::sin(b) * std::sin(b) + 0.1 * std::pow(c, 4) * std::sin(a);
    };
    // Ishigami (a = 7, b = 0.1): V = a^2/8 + b pi^4/5 + b^2 pi^8/18 + 1/2.
    const double v = 49.0 / 8 + 0.1 * std::pow(pi, 4) / 5 + 0.01 * std::pow(pi, 8) / 18 + 0.5;
    const double v1 = 0.5 * std::pow(1 + 0.1 * std::pow(pi, 4) / 5, 2);
    const double v2 = 49.0 / 8;
    const double v13 = 0.01 * std::pow(pi, 8) * (1.0 / 18 - 1.0 / 50);
    const std::vector<Known> cases = {
        {"3 x1 + x2 + 0 x3",
         [](const std::vector<double>& x) { return 3 * x[0] + x[1]; },
         {0.9, 0.1, 0},
         {0.9, 0.1, 0}},
        {"Ishigami", ishigami, {v1 / v, v2 / v, 0}, {(v1 + v13) / v, v2 / v, v13 / v}},
    };
    for (const Known& known : cases) {
        const std::size_t n = 8192;
        const auto points = SobolPoints(n, 6, 7);
        std::vector<double> fA, fB;
        std::vector<std::vector<double>> fAB(3);
        for (const auto& p : points) {
            const std::vector<double> a(p.begin(), p.begin() + 3);
            const std::vector<double> b(p.begin() + 3, p.end());
            fA.push_back(known.F(a));
            fB.push_back(known.F(b));
            for (std::size_t i = 0; i < 3; ++i) {
                std::vector<double> ab = a;
                ab[i] = b[i];
                fAB[i].push_back(known.F(ab));
            }
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const SobolIndices got = JansenIndices(fA, fB, fAB[i], 100, 3);
            SCOPED_TRACE(std::string(known.Name) + ", input " + std::to_string(i + 1));
            EXPECT_NEAR(got.First.Value, known.First[i], 0.02);
            EXPECT_NEAR(got.Total.Value, known.Total[i], 0.02);
            EXPECT_LE(got.Total.Low, got.Total.Value);
            EXPECT_GE(got.Total.High, got.Total.Value);
            EXPECT_LT(got.Total.High - got.Total.Low, 0.1);
        }
    }
}

// An output that does not vary beyond rounding has no variance to share out.
TEST(UncertaintyStatistics, AnOutputThatDoesNotVaryHasNoIndices)
{
    const std::vector<double> a = {63.1, 63.1 + 1e-14, 63.1, 63.1};
    const std::vector<double> b = {63.1, 63.1, 63.1 - 1e-14, 63.1};
    const SobolIndices got = JansenIndices(a, b, a, 20, 1);
    EXPECT_TRUE(std::isnan(got.First.Value));
    EXPECT_TRUE(std::isnan(got.Total.Value));
}

TEST(UncertaintyStatistics, SpreadsDrawTheirDistributions)
{
    // Mean and sd of each shape over Sobol' points against their closed forms.
    struct Shape
    {
        const char* Text;
        double Centre;
        double Mean;
        double Sd;
    };
    const double s = 0.3;
    const std::vector<Shape> shapes = {
        {"speed=normal:0.1", 2.0, 2.0, 0.1},
        {"speed=uniform:1:3", 0, 2.0, 2 / std::sqrt(12.0)},
        {"speed=triangular:1:1.5:4", 0, 6.5 / 3, std::sqrt((1 + 2.25 + 16 - 1.5 - 4 - 6) / 18)},
        {"speed=lognormal:0.3", 2.0, 2.0 * std::exp(s * s / 2),
         2.0 * std::sqrt((std::exp(s * s) - 1) * std::exp(s * s))},
    };
    for (const Shape& shape : shapes) {
        const Spread spread = ParseSpread(shape.Text);
        std::vector<double> values;
        for (const auto& p : SobolPoints(4096, 1, 11)) {
            values.push_back(spread.ValueAt(p[0], shape.Centre));
        }
        const OutputSpread got = SpreadOf("x", values);
        EXPECT_NEAR(*got.Mean, shape.Mean, 1e-3 * shape.Mean) << shape.Text;
        EXPECT_NEAR(*got.Sd, shape.Sd, 1e-2 * shape.Sd) << shape.Text;
    }
    for (const char* bad : {"speed", "speed=normal", "speed=normal:-1", "speed=uniform:2:1", "speed=triangular:1:5:3",
                            "speed=gamma:1", "speed=normal:x", "sped=normal:1", "layers=normal:1"}) {
        EXPECT_THROW(ParseSpread(bad), RangeError) << bad;
    }
    // A group key spreads both faces of the zone.
    EXPECT_EQ(ParseSpread("zone2_gas_temperature=normal:2").Fields.size(), 2u);

    // Percentiles between order statistics; Wilson's interval where nothing failed.
    const OutputSpread ramp = SpreadOf("ramp", {4, 0, 3, 1, 2});
    EXPECT_EQ(*ramp.P5, 0.2);
    EXPECT_EQ(*ramp.P50, 2);
    EXPECT_EQ(*ramp.P95, 3.8);
    // A figure every sample shares has no spread, whatever the rounding of its mean.
    const OutputSpread same = SpreadOf("same", std::vector<double>(1000, 63.100287));
    EXPECT_EQ(*same.Sd, 0.0);
    EXPECT_EQ(*same.P5, 63.100287);
    const IntervalEstimate none = FailureShare(0, 100);
    EXPECT_EQ(none.Value, 0);
    EXPECT_NEAR(none.High, 3.8415 / 103.8415, 1e-5);
}

// The histogram's bins: Freedman and Diaconis's count within 10 to 40, edges from the least
// to the greatest value, every value in the one bin whose edges hold it.
TEST(UncertaintyStatistics, HistogramBinsHoldEveryValueOnce)
{
    struct Case
    {
        const char* Name;
        std::vector<double> Values;
        std::size_t Bins;
    };
    std::vector<double> even(1000);  // IQR 500, n^(1/3) 10: width 100 over 999, so 10 bins
    std::vector<double> bunched;     // all but two at 0: no IQR, the finest bins
    std::vector<double> normal;      // 512 standard normal values, about -3.2 to 3.2: width 2 * 1.349 / 8
    for (std::size_t i = 0; i < even.size(); ++i) {
        even[i] = static_cast<double>(i);
    }
    bunched.assign(50, 0.0);
    bunched.push_back(-1);
    bunched.push_back(1);
    const Spread standard = ParseSpread("speed=normal:1");
    for (const auto& p : SobolPoints(512, 1, 3)) {
        normal.push_back(standard.ValueAt(p[0], 0));
    }
    const std::vector<Case> cases = {
        {"even", even, 10},
        {"bunched", bunched, 40},
        {"normal", normal, 20},
        {"constant", {2.5, 2.5, 2.5}, 1},
    };
    for (const Case& c : cases) {
        const Histogram h = HistogramOf(c.Values);
        ASSERT_EQ(h.Counts.size(), c.Bins) << c.Name;
        ASSERT_EQ(h.Edges.size(), c.Bins + 1) << c.Name;
        EXPECT_EQ(h.Edges.front(), *std::min_element(c.Values.begin(), c.Values.end())) << c.Name;
        EXPECT_EQ(h.Edges.back(), *std::max_element(c.Values.begin(), c.Values.end())) << c.Name;
        std::size_t total = 0;
        for (std::size_t k = 0; k < h.Counts.size(); ++k) {
            // Counted again by the edges as written: lower edge in, upper edge out (the last in).
            const bool last = k + 1 == h.Counts.size();
            const auto held = std::count_if(c.Values.begin(), c.Values.end(), [&](double v) {
                return v >= h.Edges[k] && (v < h.Edges[k + 1] || (last && v == h.Edges[k + 1]));
            });
            EXPECT_EQ(h.Counts[k], static_cast<std::size_t>(held)) << c.Name << " bin " << k;
            total += h.Counts[k];
        }
        EXPECT_EQ(total, c.Values.size()) << c.Name;
    }
    EXPECT_TRUE(HistogramOf({}).Edges.empty());
    // SpreadOf carries the same bins.
    EXPECT_EQ(SpreadOf("x", even).Bins.Counts, HistogramOf(even).Counts);
}

// A coarse case: a few runs a second on one core.
TypedCase Coarse()
{
    TypedCase base;
    base.Set(&CaseInputs::ZIncrement, 20);
    return base;
}

double ExitRatioAt(const TypedCase& base, double speed)
{
    const RunSummary summary =
        SummarizeRun(RunCaseWith(base, {{FieldOf(&CaseInputs::LineSpeed), FieldValue::Of(speed)}}));
    return summary.Exit->MeanWeightRatio;
}

// The line speed alone spread evenly over 0.6 ... 1.0 m/min: each sample is the single run
// at its speed, and as the exit ratio rises with speed the chance of leaving more than the
// ratio at 0.9 m/min is the share of speeds above it, a quarter.
TEST(Uncertainty, SpeedAloneMatchesSingleRunsAndItsKnownFailureShare)
{
    const TypedCase base = Coarse();
    ASSERT_LT(ExitRatioAt(base, 0.7), ExitRatioAt(base, 0.9));
    UncertaintySettings settings;
    settings.Spreads = {ParseSpread("speed=uniform:0.6:1.0")};
    settings.Samples = 64;
    settings.Limits.MaxExitWeightRatio = ExitRatioAt(base, 0.9);
    const UncertaintyOutcome outcome = RunUncertainty(base, settings);
    ASSERT_EQ(outcome.Summary.Run, 64u);
    for (std::size_t s = 0; s < outcome.Samples.size(); s += 9) {
        EXPECT_EQ(outcome.Samples[s].Values[0], ExitRatioAt(base, outcome.Inputs[s][0])) << "sample " << s;
    }
    ASSERT_EQ(outcome.Summary.Failures.size(), 1u);
    const FailureEstimate& failure = outcome.Summary.Failures[0];
    EXPECT_EQ(failure.Judged, 64u);
    EXPECT_NEAR(failure.Probability.Value, 0.25, 1.0 / 64);
    EXPECT_LT(failure.Probability.Low, 0.25);
    EXPECT_GT(failure.Probability.High, 0.25);
}

TEST(Uncertainty, SameSeedSameSummaryWhateverTheCores)
{
    const TypedCase base = Coarse();
    UncertaintySettings settings;
    settings.Spreads = {ParseSpread("speed=normal:0.05"), ParseSpread("zone1_gas_temperature=triangular:70:80:95")};
    settings.Samples = 24;
    settings.Seed = 5;
    settings.Limits.MaxExitWeightRatio = 0.02;
    settings.Jobs = 1;
    const std::string one = UncertaintyJson(RunUncertainty(base, settings).Summary);
    settings.Jobs = 2;
    EXPECT_EQ(UncertaintyJson(RunUncertainty(base, settings).Summary), one);
    settings.Seed = 6;
    EXPECT_NE(UncertaintyJson(RunUncertainty(base, settings).Summary), one);
}

// A spread wide enough to draw speeds below 0, which the speed's check refuses: every such
// sample is counted as refused, has no figures and is judged for no limit.
TEST(Uncertainty, RefusedSamplesAreCountedNotDropped)
{
    const TypedCase base = Coarse();
    UncertaintySettings settings;
    settings.Spreads = {ParseSpread("speed=normal:1")};
    settings.Samples = 32;
    settings.Limits.MaxExitWeightRatio = 0.02;
    const UncertaintyOutcome outcome = RunUncertainty(base, settings);
    std::size_t notPositive = 0;
    for (std::size_t s = 0; s < outcome.Samples.size(); ++s) {
        const bool refused = outcome.Samples[s].Status == SummaryStatus::Refused;
        EXPECT_EQ(refused, outcome.Inputs[s][0] <= 0) << "speed " << outcome.Inputs[s][0];
        notPositive += outcome.Inputs[s][0] <= 0 ? 1 : 0;
    }
    EXPECT_GT(notPositive, 0u);
    EXPECT_EQ(outcome.Summary.Run, 32u);
    EXPECT_EQ(outcome.Summary.Refused, notPositive);
    EXPECT_EQ(outcome.Summary.Outputs[0].Count, 32 - notPositive);
    EXPECT_EQ(outcome.Summary.Failures[0].Judged, 32 - notPositive);
}

// The speed drives the exit ratio; the product's target is read by no zone, so its total
// index is 0. The A runs of Saltelli's design are the samples a study without it draws.
TEST(Uncertainty, SensitivityRanksTheInputThatMattersAndLeavesTheSpreadUnchanged)
{
    const TypedCase base = Coarse();
    UncertaintySettings settings;
    settings.Spreads = {ParseSpread("speed=uniform:0.6:1.0"), ParseSpread("target_residual=uniform:0.01:0.03")};
    settings.Samples = 32;
    settings.Bootstrap = 50;
    const UncertaintySummary plain = RunUncertainty(base, settings).Summary;
    settings.Sensitivity = true;
    const UncertaintySummary with = RunUncertainty(base, settings).Summary;
    ASSERT_EQ(with.Sensitivity.size(), 2u * UncertaintyOutputNames().size());
    const SensitivityIndex& speed = with.Sensitivity[0];
    const SensitivityIndex& target = with.Sensitivity[1];
    ASSERT_EQ(speed.Output, "exit_mean_weight_ratio");
    EXPECT_EQ(speed.Input, "speed");
    EXPECT_GT(speed.First.Value, 0.9);
    EXPECT_GT(speed.Total.Value, 0.9);
    EXPECT_EQ(target.Total.Value, 0);
    EXPECT_EQ(with.Ranking[0].second, std::vector<std::string>{"speed"});
    for (std::size_t k = 0; k < plain.Outputs.size(); ++k) {
        EXPECT_EQ(with.Outputs[k].Mean, plain.Outputs[k].Mean) << plain.Outputs[k].Name;
        EXPECT_EQ(with.Outputs[k].P95, plain.Outputs[k].P95) << plain.Outputs[k].Name;
    }
}

// A study whose wide speed spread has refused samples (a message with commas to carry), run
// whole and in three shards: the shards' samples tables merge to the whole study's summary to
// the byte, each shard's runs streamed in sample order with every run of a Saltelli row.
// Tables of another study, or a run missing or given twice, are refused with file and line.
TEST(Uncertainty, ShardsTablesMergeToTheOneMachineSummary)
{
    TypedCase base = Coarse();
    base.SetNumber(ZoneFieldOf(2, &ZoneInputs::GasTemperature2), 45.0);
    UncertaintySettings settings;
    settings.Spreads = {ParseSpread("speed=normal:0.6"), ParseSpread("zone2_gas_temperature=normal:3")};
    settings.Samples = 20;
    settings.Sensitivity = true;
    settings.Bootstrap = 20;
    settings.Limits.MaxExitWeightRatio = 0.02;
    const UncertaintySummary whole = RunUncertainty(base, settings).Summary;
    ASSERT_GT(whole.Refused, 0u);
    std::vector<std::pair<std::string, std::string>> tables;
    std::vector<UncertaintyRun> firsts;
    for (int i = 1; i <= 3; ++i) {
        UncertaintySettings share = settings;
        share.Share = {i, 3};
        std::string table = UncertaintyCsvHeader(share);
        std::vector<std::pair<std::size_t, std::size_t>> order;
        UncertaintyHooks hooks;
        hooks.Run = [&](const UncertaintyRun& run) {
            order.emplace_back(run.Sample, run.Matrix);
            if (order.size() == 1) {
                firsts.push_back(run);
            }
            table += UncertaintyCsvRow(share, run);
        };
        EXPECT_EQ(RunUncertainty(base, share, hooks).Summary.Run, share.Share.CasesOf(20));
        std::vector<std::pair<std::size_t, std::size_t>> expected;
        for (std::size_t sample = static_cast<std::size_t>(i); sample <= 20; sample += 3) {
            for (std::size_t matrix = 0; matrix < 4; ++matrix) {
                expected.emplace_back(sample, matrix);
            }
        }
        EXPECT_EQ(order, expected) << "shard " << i;
        tables.emplace_back("s" + std::to_string(i) + ".csv", table);
    }
    EXPECT_EQ(UncertaintyJson(MergeUncertainty(base, settings, {tables[2], tables[0], tables[1]}).Summary),
              UncertaintyJson(whole));
    // A run's line holds what it ran: its inputs set by their columns' keys (each face of the
    // group key, whose faces differ) give its figures.
    const std::vector<std::string> columns = UncertaintyInputColumns(settings);
    EXPECT_EQ(columns, (std::vector<std::string>{"speed", "zone2_gas_temperature1", "zone2_gas_temperature2"}));
    for (const UncertaintyRun& run : firsts) {
        FieldValues values;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            values.emplace_back(VariedFields(columns[c], Study::Optimize).at(0), FieldValue::Of(run.Inputs[c]));
        }
        EXPECT_EQ(FiguresOf(SummarizeRun(RunCaseWith(base, values))).Values, run.Figures.Values)
            << "sample " << run.Sample;
    }

    UncertaintySettings otherSeed = settings;
    otherSeed.Seed = 2;
    const std::string header = UncertaintyCsvHeader(settings);
    const struct
    {
        const char* Fault;
        UncertaintySettings Study;
        std::vector<std::pair<std::string, std::string>> Tables;
        std::string Said;
    } refused[] = {
        {"a shard missing",
         settings,
         {tables[0], tables[2]},
         "sample 2 (A) is in none of the tables: 28 of the study's 80 runs"},
        {"a shard twice",
         settings,
         {tables[0], tables[1], tables[2], tables[1]},
         "s2.csv, line 2: sample 2 (A) is also on line 2 of s2.csv"},
        {"another seed", otherSeed, tables, "s1.csv, line 2: sample 1 (A) has speed = "},
        {"no sensitivity",
         [&] {
             auto s = settings;
             s.Sensitivity = false;
             return s;
         }(),
         tables, "s1.csv, line 1: not a samples table"},
        {"a run cut off", settings, {{"s.csv", header + "1,A,1\r\n"}}, "s.csv, line 2: expected 13 fields, found 3"},
        {"a sample beyond",
         settings,
         {{"s.csv", header + tables[0].second.substr(header.size()).replace(0, 1, "21")}},
         "s.csv, line 2: sample '21' is not one of this study's 1 ... 20"},
    };
    for (const auto& r : refused) {
        try {
            MergeUncertainty(base, r.Study, r.Tables);
            ADD_FAILURE() << r.Fault << ": merged";
        } catch (const UncertaintyFileError& error) {
            EXPECT_NE(std::string(error.what()).find(r.Said), std::string::npos) << r.Fault << ": " << error.what();
        }
    }
}

// A fit report of two constants, correlated: the samples have the fit's estimates, standard
// errors and correlation; the fit is one input to the sensitivity. Reports that cannot be
// drawn from are refused with the reason.
TEST(Uncertainty, FromFitDrawsTheFittedConstantsTogether)
{
    const TypedCase base = Coarse();
    const double h = CaseNumber(base, FieldOf(&CaseInputs::HOverKx));
    const double c = CaseNumber(base, FieldOf(&CaseInputs::CriticalWeightRatio));
    const auto report = [&](const std::string& secondError, double rho, const char* identifiable) {
        return R"({"parameters": [{"key": "h_over_kx", "value": )" + ShortestNumber(h) + R"(, "standard_error": )"
               + ShortestNumber(0.05 * h) + R"(, "identifiable": true}, {"key": "critical_weight_ratio", "value": )"
               + ShortestNumber(c) + R"(, "standard_error": )" + secondError + R"(, "identifiable": )" + identifiable
               + R"(}], "correlation": [[1, )" + ShortestNumber(rho) + "], [" + ShortestNumber(rho)
               + R"(, 1]], "interrupted": false})";
    };
    UncertaintySettings settings;
    settings.FromFit = ReadFitDraw(report(ShortestNumber(0.1 * c), -0.6, "true"), "fit.json");
    settings.Samples = 512;
    const UncertaintyOutcome outcome = RunUncertainty(base, settings);
    std::vector<double> x, y;
    for (const auto& inputs : outcome.Inputs) {
        ASSERT_EQ(inputs.size(), 2u);
        x.push_back(inputs[0]);
        y.push_back(inputs[1]);
    }
    const OutputSpread sx = SpreadOf("h", x);
    const OutputSpread sy = SpreadOf("c", y);
    EXPECT_NEAR(*sx.Mean, h, 0.005 * h);
    EXPECT_NEAR(*sy.Mean, c, 0.01 * c);
    EXPECT_NEAR(*sx.Sd, 0.05 * h, 0.003 * h);
    EXPECT_NEAR(*sy.Sd, 0.1 * c, 0.006 * c);
    double covariance = 0;
    for (std::size_t s = 0; s < x.size(); ++s) {
        covariance += (x[s] - *sx.Mean) * (y[s] - *sy.Mean) / static_cast<double>(x.size() - 1);
    }
    EXPECT_NEAR(covariance / (*sx.Sd * *sy.Sd), -0.6, 0.05);
    EXPECT_EQ(outcome.Summary.Inputs, std::vector<std::string>{"from_fit=fit.json"});
    settings.Sensitivity = true;
    settings.Samples = 8;
    EXPECT_EQ(RunUncertainty(base, settings).Summary.Sensitivity[0].Input, "from_fit");

    for (const auto& [text, said] : std::vector<std::pair<std::string, std::string>>{
             {report("null", 0, "false"), "fit.json: the fit could not identify critical_weight_ratio"},
             {report(ShortestNumber(0.1 * c), 1, "true"), "not positive definite"},
             {"{\"parameters\": []}", "no fitted parameters"},
             {"{\"parameters\": [", "not a JSON document"},
             {"{\"parameters\": [{\"key\": \"h_over_kx\", \"value\": 1, \"identifiable\": \"yes\"}]}",
              "not the report of velmora fit --report"},
         }) {
        try {
            ReadFitDraw(text, "fit.json");
            ADD_FAILURE() << said;
        } catch (const UncertaintyFileError& error) {
            EXPECT_NE(std::string(error.what()).find(said), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace velmora
