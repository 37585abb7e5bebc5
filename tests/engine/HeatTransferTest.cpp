#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestSupport.h"
#include "engine/DryingSteps.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::InitialisedState;
using testing::SetLayers;
using testing::SetZone;

struct FlatCase
{
    int layers;
    double temperature;  // web and both gases
    double heatCoeff1;
    double heatCoeff2;
    double zIncrement;
};

class HeatStepAtEquilibrium : public ::testing::TestWithParam<FlatCase>
{};

// A web at the temperature of both gases, with no evaporation, has nothing to
// exchange: the step must return the profile it was given.
TEST_P(HeatStepAtEquilibrium, LeavesTheProfileUnchanged)
{
    const FlatCase c = GetParam();
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, c.layers);
    p.InitialTemperature = c.temperature;
    p.ZIncrement = c.zIncrement;
    SetZone(p, 180.0, c.temperature, c.temperature, 0.0, c.heatCoeff1, c.heatCoeff2);
    auto s = InitialisedState(p);
    s->EvaporationFlux = 0.0;

    HeatTransferStep(p, *s);
    EXPECT_EQ(s->SystemSize, p.NodeCount);
    for (int i = 0; i < p.NodeCount; ++i) {
        EXPECT_NEAR(s->SystemSolution[i], c.temperature, 1e-9 * std::fmax(1.0, std::fabs(c.temperature))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeatStepAtEquilibrium,
                         ::testing::Values(FlatCase{10, 20.0, 9.0, 9.0, 5.0}, FlatCase{10, 85.0, 40.0, 9.0, 5.0},
                                           FlatCase{13, -5.0, 9.0, 40.0, 0.5}, FlatCase{24, 140.0, 60.0, 20.0, 20.0}));

// A positive evaporation flux takes latent heat from the coating surface: starting
// at the gas temperature, the surface ends below it and is the coldest node, and the
// web warms from there towards the back face.
TEST(HeatStep, PositiveFluxCoolsTheSurface)
{
    for (int layers : {10, 24}) {
        TRunParameters p = DefaultRunParameters();
        SetLayers(p, layers);
        SetZone(p, 180.0, 20.0, 20.0, 0.0, 9.0, 9.0);
        auto s = InitialisedState(p);
        ASSERT_GT(s->EvaporationFlux, 0.0);

        HeatTransferStep(p, *s);
        const auto& t = s->SystemSolution;
        EXPECT_LT(t[0], p.OuterTemperature1) << layers;
        for (int i = 1; i < p.NodeCount; ++i) {
            EXPECT_GE(t[i], t[i - 1]) << "layers " << layers << ", node " << i;
            EXPECT_LT(t[i], p.OuterTemperature2) << "layers " << layers << ", node " << i;
        }
    }
}

// Hot gas on both faces heats the web; with no flux the coating surface and the back
// face, which meet the gas, are the warmest nodes of their layers.
TEST(HeatStep, HotGasWarmsTheWebFromBothFaces)
{
    TRunParameters p = DefaultRunParameters();
    SetZone(p, 100.0, 60.0, 60.0, 0.0, 40.0, 40.0);
    auto s = InitialisedState(p);
    s->EvaporationFlux = 0.0;
    HeatTransferStep(p, *s);
    const auto& t = s->SystemSolution;
    for (int i = 0; i < p.NodeCount; ++i) {
        EXPECT_GT(t[i], p.InitialTemperature) << i;
        EXPECT_LT(t[i], p.OuterTemperature1) << i;
    }
    EXPECT_GE(t[0], t[p.LayerCount]);
    EXPECT_GE(t[2 * p.LayerCount], t[p.LayerCount]);
}

}  // namespace
}  // namespace velmora
