#include "engine/PhysicalBounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "support/DefaultInputs.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double Below(double x)
{
    return std::nextafter(x, -INFINITY);
}
double Above(double x)
{
    return std::nextafter(x, INFINITY);
}

struct BoundCase
{
    const char* name;
    std::function<void(TSimulationState&)> change;
    std::optional<BoundQuantity> broken;  // nothing: the state passes
    int node;
};

void PrintTo(const BoundCase& c, std::ostream* out)
{
    *out << c.name;
}

// A plausible mid-run state of ten layers; the hottest source is 60 degC, so the web may
// read up to 160 degC.
class PhysicalBoundsTest : public ::testing::TestWithParam<BoundCase>
{
protected:
    PhysicalBoundsTest()
    {
        params.HottestSource = 60.0;
        state->SurfaceGasMolarRatio = 0.5;
        state->TemperatureProfile.fill(40.0);
        state->WeightRatioProfile.fill(0.3);
        state->CurrentCoatingThickness = 0.01;
    }

    TRunParameters params = DefaultRunParameters();
    std::unique_ptr<TSimulationState> state = std::make_unique<TSimulationState>();
};

TEST_P(PhysicalBoundsTest, FindsTheFirstBoundBrokenAndLetsItsEdgePass)
{
    const BoundCase& c = GetParam();
    c.change(*state);
    const auto violation = FindBoundViolation(params, *state);
    if (!c.broken) {
        EXPECT_FALSE(violation.has_value());
        return;
    }
    ASSERT_TRUE(violation.has_value());
    EXPECT_EQ(violation->Quantity, *c.broken);
    EXPECT_EQ(violation->Node, c.node);
}

using Q = BoundQuantity;
INSTANTIATE_TEST_SUITE_P(
    States, PhysicalBoundsTest,
    ::testing::Values(
        BoundCase{"Plausible", [](TSimulationState&) {}, std::nullopt, 0},
        BoundCase{"MolarRatioJustBelowOne", [](TSimulationState& s) { s.SurfaceGasMolarRatio = Below(1.0); },
                  std::nullopt, 0},
        BoundCase{"MolarRatioOne", [](TSimulationState& s) { s.SurfaceGasMolarRatio = 1.0; }, Q::SurfaceGasMolarRatio,
                  0},
        BoundCase{"MolarRatioNaN", [](TSimulationState& s) { s.SurfaceGasMolarRatio = NaN; }, Q::SurfaceGasMolarRatio,
                  0},
        BoundCase{"BoilingComesFirst",
                  [](TSimulationState& s) {
                      s.SurfaceGasMolarRatio = 2.0;
                      s.TemperatureProfile[3] = 1e9;
                      s.CurrentCoatingThickness = -1;
                  },
                  Q::SurfaceGasMolarRatio, 0},
        BoundCase{"AbsoluteZero", [](TSimulationState& s) { s.TemperatureProfile[20] = -273.15; }, std::nullopt, 0},
        BoundCase{"BelowAbsoluteZero", [](TSimulationState& s) { s.TemperatureProfile[20] = Below(-273.15); },
                  Q::Temperature, 20},
        BoundCase{"HottestPlusHundred", [](TSimulationState& s) { s.TemperatureProfile[0] = 160.0; }, std::nullopt, 0},
        BoundCase{"AboveHottestPlusHundred", [](TSimulationState& s) { s.TemperatureProfile[7] = Above(160.0); },
                  Q::Temperature, 7},
        BoundCase{"TemperatureNaN", [](TSimulationState& s) { s.TemperatureProfile[12] = NaN; }, Q::Temperature, 12},
        BoundCase{"NodesPastTheWebAreNotLookedAt", [](TSimulationState& s) { s.TemperatureProfile[21] = 1e9; },
                  std::nullopt, 0},
        BoundCase{"DryAndSolventOnly",
                  [](TSimulationState& s) {
                      s.WeightRatioProfile[0] = 0.0;
                      s.WeightRatioProfile[10] = 1.0;
                  },
                  std::nullopt, 0},
        BoundCase{"NegativeRatio", [](TSimulationState& s) { s.WeightRatioProfile[10] = Below(0.0); }, Q::WeightRatio,
                  10},
        BoundCase{"RatioAboveOne", [](TSimulationState& s) { s.WeightRatioProfile[0] = Above(1.0); }, Q::WeightRatio,
                  0},
        BoundCase{"RatioNaN", [](TSimulationState& s) { s.WeightRatioProfile[4] = NaN; }, Q::WeightRatio, 4},
        BoundCase{"FilmNodesHoldNoSolvent", [](TSimulationState& s) { s.WeightRatioProfile[11] = 5.0; }, std::nullopt,
                  0},
        BoundCase{"ThinnestCoating", [](TSimulationState& s) { s.CurrentCoatingThickness = 1e-300; }, std::nullopt, 0},
        BoundCase{"NoCoating", [](TSimulationState& s) { s.CurrentCoatingThickness = 0.0; }, Q::CoatingThickness, -1},
        BoundCase{"ThicknessNaN", [](TSimulationState& s) { s.CurrentCoatingThickness = NaN; }, Q::CoatingThickness,
                  -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound state's test looks at two values at a time: every node of webs whose profiles
// hold an odd and an even number of values is looked at, a NaN as much as a value just out of
// range, and the first broken one is named.
TEST(PhysicalBounds, EveryNodeOfOddAndEvenProfilesIsLookedAt)
{
    for (const int layers : {2, 3, 10, 24}) {
        TRunParameters params = DefaultRunParameters();
        params.LayerCount = layers;
        params.NodeCount = 2 * layers + 1;
        params.HottestSource = 60.0;
        const auto state = std::make_unique<TSimulationState>();
        state->SurfaceGasMolarRatio = 0.5;
        state->CurrentCoatingThickness = 0.01;
        const auto sound = [&] {
            state->TemperatureProfile.fill(40.0);
            state->WeightRatioProfile.fill(0.3);
        };
        sound();
        ASSERT_FALSE(FindBoundViolation(params, *state).has_value()) << layers;
        for (const double bad : {NaN, Above(160.0), Below(-273.15)}) {
            for (int i = 0; i < params.NodeCount; ++i) {
                sound();
                state->TemperatureProfile[i] = bad;
                state->TemperatureProfile[params.NodeCount - 1] = i + 1 < params.NodeCount ? NaN : bad;
                const auto violation = FindBoundViolation(params, *state);
                ASSERT_TRUE(violation.has_value()) << layers << " layers, node " << i;
                EXPECT_EQ(violation->Quantity, BoundQuantity::Temperature);
                EXPECT_EQ(violation->Node, i) << layers << " layers, " << bad;
            }
        }
        for (const double bad : {NaN, Above(1.0), Below(0.0)}) {
            for (int i = 0; i <= layers; ++i) {
                sound();
                state->WeightRatioProfile[i] = bad;
                const auto violation = FindBoundViolation(params, *state);
                ASSERT_TRUE(violation.has_value()) << layers << " layers, node " << i;
                EXPECT_EQ(violation->Quantity, BoundQuantity::WeightRatio);
                EXPECT_EQ(violation->Node, i) << layers << " layers, " << bad;
            }
        }
    }
}

TEST(PhysicalBounds, MessageSaysWhatWhereAndWhatToTry)
{
    TRunParameters params = DefaultRunParameters();
    params.HottestSource = 250.0;
    const std::string boiling = DescribeBoundViolation({BoundQuantity::SurfaceGasMolarRatio, 0, 1.5}, params, 2, 35.0);
    for (const char* piece :
         {"zone 2", "z = 35.00 cm", "node 0", "boiling point of the solvent (79.59 degC)", "1.5", "below 1", "boils",
          "lower gas temperature or heat-transfer coefficient in zone 2", "smaller increment of z"}) {
        EXPECT_NE(boiling.find(piece), std::string::npos) << piece << "\n" << boiling;
    }
    const std::string hot = DescribeBoundViolation({BoundQuantity::Temperature, 7, 712.5}, params, 3, 0.0);
    for (const char* piece : {"zone 3", "node 7", "712.5 degC", "-273.15 to 350 degC"}) {
        EXPECT_NE(hot.find(piece), std::string::npos) << piece << "\n" << hot;
    }
    const std::string thin = DescribeBoundViolation({BoundQuantity::CoatingThickness, -1, -2e-5}, params, 1, 5.0);
    EXPECT_EQ(thin.find("node"), std::string::npos) << thin;
    EXPECT_NE(thin.find("-2e-05 cm"), std::string::npos) << thin;
}

TEST(PhysicalBounds, BoilingPointIsWhereTheVapourPressureIsOneAtmosphere)
{
    const TRunParameters params = DefaultRunParameters();
    const double boiling = SolventBoilingPoint(params);
    EXPECT_NEAR(boiling, 79.5898, 1e-4);
    EXPECT_NEAR(params.VaporPressureA - params.VaporPressureB / (boiling + params.VaporPressureC), 0.0, 1e-12);
}

}  // namespace
}  // namespace velmora
