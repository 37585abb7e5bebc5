// The fit of the model's constants to measurements: it recovers constants the program itself
// made measurements at, says when the measurements cannot separate two constants, and
// refuses a bad measurements file by file and line before anything runs.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "app/Fit.h"
#include "app/Ranges.h"
#include "datafile/DataFile.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

// The defaults with a coarse increment of z, so that a fit's thousands of runs stay quick.
std::vector<FieldOverride> Coarse()
{
    return {ParseOverride("z_increment=20", "--set ")};
}

Measurement AtExit(std::vector<std::string> sets, int line)
{
    Measurement m;
    m.Line = line;
    m.Overrides = std::move(sets);
    m.AtExit = true;
    m.Quantity = MeasuredQuantity::MeanWeightRatio;
    return m;
}

Measurement Surface(double positionCm, int line)
{
    Measurement m;
    m.Line = line;
    m.PositionCm = positionCm;
    m.Quantity = MeasuredQuantity::SurfaceTemperatureC;
    return m;
}

// Fills in each measurement's value as the model gives it at the constants, with the noise
// of its sd (2 % of a weight ratio, 0.2 degC), drawn from a fixed seed.
void Measure(std::vector<Measurement>& measurements, const FieldValues& truth)
{
    std::mt19937 engine(30);
    std::normal_distribution<double> noise;
    for (const FitCase& c : LoadFitCases("made", measurements, Coarse())) {
        const RunResult run = RunCaseWith(c.Typed, truth);
        ASSERT_EQ(run.Outcome, RunOutcome::Finished);
        for (const std::size_t i : c.Measurements) {
            Measurement& m = measurements[i];
            const double exact = *Predict(run.Record, m).Value;
            m.Sd = m.Quantity == MeasuredQuantity::SurfaceTemperatureC ? 0.2 : 0.02 * exact;
            m.Value = exact + *m.Sd * noise(engine);
        }
    }
}

FieldValues Constants(double c1, double c2)
{
    return {{FieldOf(&CaseInputs::DiffusionC1), FieldValue::Of(c1)},
            {FieldOf(&CaseInputs::DiffusionC2), FieldValue::Of(c2)}};
}

FitSettings ArrheniusPair()
{
    FitSettings settings;
    settings.Parameters = {*DefaultFitBounds("diffusion_c1"), *DefaultFitBounds("diffusion_c2")};
    return settings;
}

TEST(Fit, RecoversTheArrheniusPairFromExitResidualsAndSurfaceTemperatures)
{
    // Three speeds, two other oven temperatures, surface temperatures at three positions.
    std::vector<Measurement> measurements = {
        AtExit({"speed=0.6"}, 2),
        AtExit({"speed=0.8"}, 3),
        AtExit({"speed=1.0"}, 4),
        AtExit({"zone2_gas_temperature=50", "zone3_gas_temperature=60", "zone4_gas_temperature=70"}, 5),
        AtExit({"zone2_gas_temperature=35", "zone3_gas_temperature=45", "zone4_gas_temperature=55"}, 6),
        Surface(100, 7),
        Surface(250, 8),
        Surface(450, 9),
    };
    const double c1 = 0.0025;
    const double c2 = -2300;
    Measure(measurements, Constants(c1, c2));
    const std::vector<FitCase> cases = LoadFitCases("made", measurements, Coarse());
    const FitResult fit = FitMeasurements(cases, measurements, ArrheniusPair());

    ASSERT_TRUE(fit.Found) << fit.Problem;
    EXPECT_TRUE(fit.Figures.NotIdentifiable.empty());
    const double truth[] = {c1, c2};
    for (std::size_t i = 0; i < 2; ++i) {
        const FittedParameter& p = fit.Figures.Parameters[i];
        ASSERT_TRUE(p.Interval95) << p.Key;
        EXPECT_LT((*p.Interval95)[0], truth[i]) << p.Key;
        EXPECT_GT((*p.Interval95)[1], truth[i]) << p.Key;
    }
    // What the data hold is the diffusivity inside their temperatures and C2, each to a few
    // per cent; C1 is that diffusivity carried to 1/T = 0, and so wider.
    const FittedParameter& c2Fitted = fit.Figures.Parameters[1];
    EXPECT_LT((*c2Fitted.Interval95)[1] - (*c2Fitted.Interval95)[0], 0.5 * std::abs(c2));
    ASSERT_TRUE(fit.Figures.ReferenceDiffusivityError);
    EXPECT_LT(*fit.Figures.ReferenceDiffusivityError, 0.1 * *fit.Figures.ReferenceDiffusivity);
    // The raw pair is correlated near -1; that is no reason to refuse the answer.
    EXPECT_LT(*fit.Figures.Correlation[0][1], -0.9);
    ASSERT_TRUE(fit.Figures.ReducedChiSquare);
    EXPECT_LT(*fit.Figures.ReducedChiSquare, 3.0);

    // The refitted model predicts the exit at a fourth speed within the noise (2 %).
    const TypedCase fourth = CaseWith(cases.front().Typed, {{SpeedField, FieldValue::Of(0.7)}});
    const double expected = RunCaseWith(fourth, Constants(c1, c2)).Record.Rows.back().MeanWeightRatio;
    const double predicted = RunCaseWith(fourth, fit.Fitted).Record.Rows.back().MeanWeightRatio;
    EXPECT_NEAR(predicted, expected, 0.02 * expected);

    // The fitted case written as a data file and loaded again predicts the same, to the bit.
    const testing::TempDir dir;
    const std::string path = dir.Write("fitted.dat", DataFileText(SheetOf(CaseWith(cases.front().Typed, fit.Fitted))));
    Case reloaded;
    reloaded.SetDataFile(path);
    MemorySheet sheet;
    Session session;
    ASSERT_EQ(reloaded.Load(sheet, session).Status, DataFileLoad::Loaded);
    Session runSession;
    const RunResult rerun = RunCase(ConvertSheet(sheet), runSession);
    EXPECT_EQ(*Predict(rerun.Record, measurements.front()).Value, fit.Figures.Measurements.front().Predicted);
}

TEST(Fit, RecoversTheDiffusivityAndCriticalRatioFromALaboratoryDryingCurve)
{
    // A sample's mean weight ratio every 20 s in an oven at 45 degC: by time, converted with
    // the case's speed. One temperature holds the diffusivity there, not C2, which stays.
    const std::vector<std::string> oven = {"zone2_gas_temperature=45", "zone3_gas_temperature=45",
                                           "zone4_gas_temperature=45"};
    std::vector<Measurement> measurements;
    for (int t = 20; t <= 360; t += 20) {
        Measurement m = AtExit(oven, static_cast<int>(measurements.size()) + 2);
        m.AtExit = false;
        m.TimeS = t;
        measurements.push_back(m);
    }
    const double c1 = 0.0025;
    const double critical = 0.2;
    const FieldValues truth = {{FieldOf(&CaseInputs::DiffusionC1), FieldValue::Of(c1)},
                               {FieldOf(&CaseInputs::CriticalWeightRatio), FieldValue::Of(critical)}};
    Measure(measurements, truth);
    FitSettings settings;
    settings.Parameters = {*DefaultFitBounds("diffusion_c1"), *DefaultFitBounds("critical_weight_ratio")};
    const FitResult fit = FitMeasurements(LoadFitCases("made", measurements, Coarse()), measurements, settings);

    ASSERT_TRUE(fit.Found) << fit.Problem;
    EXPECT_TRUE(fit.Figures.NotIdentifiable.empty());
    const double expected[] = {c1, critical};
    for (std::size_t i = 0; i < 2; ++i) {
        const FittedParameter& p = fit.Figures.Parameters[i];
        ASSERT_TRUE(p.Interval95) << p.Key;
        EXPECT_LT((*p.Interval95)[0], expected[i]) << p.Key;
        EXPECT_GT((*p.Interval95)[1], expected[i]) << p.Key;
    }
    // Each measurement is charted where along the web its time puts it: later, farther.
    for (std::size_t i = 1; i < measurements.size(); ++i) {
        EXPECT_GT(fit.Figures.Measurements[i].DistanceCm, fit.Figures.Measurements[i - 1].DistanceCm);
    }
}

TEST(Fit, SaysWhenTheMeasurementsCannotSeparateTwoConstants)
{
    // One exit residual: any C1 with a C2 that keeps the diffusivity fits it as well.
    std::vector<Measurement> measurements = {AtExit({}, 2)};
    Measure(measurements, Constants(0.0025, -2300));
    const FitResult fit = FitMeasurements(LoadFitCases("made", measurements, Coarse()), measurements, ArrheniusPair());

    ASSERT_TRUE(fit.Found) << fit.Problem;
    EXPECT_EQ(fit.Figures.NotIdentifiable, (std::vector<std::string>{"diffusion_c1", "diffusion_c2"}));
    for (const FittedParameter& p : fit.Figures.Parameters) {
        EXPECT_FALSE(p.Interval95) << p.Key;
        EXPECT_FALSE(p.StandardError) << p.Key;
    }
}

TEST(Fit, ACaseThatIsRefusedIsTheAnswerWithItsLine)
{
    std::vector<Measurement> measurements = {AtExit({"speed=0.8"}, 2), AtExit({"zone2_length=-5"}, 3)};
    measurements[0].Value = measurements[1].Value = 0.02;
    const FitResult fit = FitMeasurements(LoadFitCases("made", measurements, Coarse()), measurements, ArrheniusPair());
    EXPECT_FALSE(fit.Found);
    EXPECT_NE(fit.Problem.find("(line 3)"), std::string::npos) << fit.Problem;
}

TEST(Measurements, BadRowsAreRefusedWithFileLineAndReason)
{
    const testing::TempDir dir;
    const std::string header = "case,set,position_cm,time_s,quantity,value,sd\n";
    const std::string good = ",,exit,,mean_weight_ratio,0.02,0.0004\n";
    struct Bad
    {
        std::string Row;
        std::string Reason;
    };
    const Bad bad[] = {
        {",sped=1,exit,,mean_weight_ratio,0.02,\n", "set: unknown field 'sped'"},
        {",solvent=kerosine,exit,,mean_weight_ratio,0.02,\n", "set: "},
        {"missing.dat,,exit,,mean_weight_ratio,0.02,\n", "case 'missing.dat': no such data file"},
        {",,-3,,mean_weight_ratio,0.02,\n", "position_cm '-3'"},
        {",,exit,12,mean_weight_ratio,0.02,\n", "give one of position_cm and time_s"},
        {",,,,mean_weight_ratio,0.02,\n", "give one of position_cm and time_s"},
        {",,,ten,mean_weight_ratio,0.02,\n", "time_s 'ten'"},
        {",,exit,,weight,0.02,\n", "unknown quantity 'weight'"},
        {",,exit,,mean_weight_ratio,two,\n", "value 'two' is not a number"},
        {",,exit,,mean_weight_ratio,0.02,0\n", "sd '0'"},
        {",,exit,,mean_weight_ratio,0.02\n", "6 fields where the header has 7"},
        {"\"open,,exit,,mean_weight_ratio,0.02,\n", "a quote is not closed"},
    };
    for (const Bad& b : bad) {
        const std::string path = dir.Write("m.csv", header + good + b.Row);
        try {
            ReadMeasurements(path);
            ADD_FAILURE() << "accepted: " << b.Row;
        } catch (const MeasurementsError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ", line 3: " + b.Reason, 0), 0u) << e.what();
        }
    }
    // A header without the columns a measurement needs.
    const std::string headless = dir.Write("h.csv", "case,position_cm,value\n,exit,0.02\n");
    EXPECT_THROW(ReadMeasurements(headless), MeasurementsError);
    // The rows that pass are read as written, the case found beside the file.
    dir.Write("line.dat", "");
    const auto read = ReadMeasurements(
        dir.Write("ok.csv", header + "line.dat,speed=1.2 layers=4,,90,surface_temperature_c,41.5,0.2\n"));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].Line, 2);
    EXPECT_EQ(*read[0].DataFile, dir.file("line.dat"));
    EXPECT_EQ(read[0].Overrides, (std::vector<std::string>{"speed=1.2", "layers=4"}));
    EXPECT_EQ(*read[0].TimeS, 90.0);
    EXPECT_EQ(read[0].Quantity, MeasuredQuantity::SurfaceTemperatureC);
}

}  // namespace
}  // namespace velmora
