#include "engine/Correlations.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "EngineTestSupport.h"
#include "engine/ArithmeticChecks.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::InitialisedState;
using testing::RelativeDifference;

TEST(Correlations, WorkedFiguresWithTheSheetConstants)
{
    const TRunParameters p = DefaultRunParameters();
    // Ps = 10^(4.18295 - 1261.46 / 241.982) atm at 20 degC.
    EXPECT_NEAR(VaporPressure(p, 20.0), 0.093308, 5e-7);
    EXPECT_LT(RelativeDifference(VaporPressure(p, 20.0), std::pow(10.0, 4.18295 - 1261.46 / 241.982)), 1e-14);
    // D = 0.001 exp(-2000 / 293) above the critical ratio; the offset is 273, not 273.15.
    EXPECT_NEAR(DiffusivityAboveCritical(p, 20.0), 1.085e-6, 5e-10);
    EXPECT_DOUBLE_EQ(DiffusivityAboveCritical(p, 20.0), 0.001 * std::exp(-2000.0 / 293.0));
    // n = 2.92 - 0.0213 * 20 = 2.494, D = 1.085e-6 * 0.5^2.494.
    EXPECT_NEAR(DiffusivityBelowCritical(p, 20.0, 0.125), 1.93e-7, 5e-10);
    EXPECT_LT(RelativeDifference(DiffusivityBelowCritical(p, 20.0, 0.125),
                                 DiffusivityAboveCritical(p, 20.0) * std::pow(0.5, 2.494)),
              1e-13);
}

TEST(Correlations, DiffusivityIsContinuousAtTheCriticalRatio)
{
    const TRunParameters p = DefaultRunParameters();
    for (double t : {-20.0, 0.0, 20.0, 55.5, 120.0, 200.0}) {
        EXPECT_EQ(DiffusivityBelowCritical(p, t, p.CriticalWeightRatio), DiffusivityAboveCritical(p, t)) << t;
        // Below the critical ratio D goes as (w / wg)^n: it falls with the ratio while the
        // exponent n = 2.92 - 0.0213 T is positive, and rises once it turns negative.
        const bool positiveExponent = p.ExponentSlope * t + p.ExponentIntercept > 0;
        EXPECT_EQ(DiffusivityBelowCritical(p, t, 0.2) < DiffusivityBelowCritical(p, t, 0.24), positiveExponent) << t;
    }
}

TEST(Correlations, NonPositiveRatioBelowCriticalRaisesAFaultFlag)
{
    const TRunParameters p = DefaultRunParameters();
    for (double w : {0.0, -0.01}) {
        ClearArithmeticFlags();
        const double d = DiffusivityBelowCritical(p, 60.0, w);
        EXPECT_NE(RaisedArithmeticFlags(), 0) << w << " gave " << d;
    }
    ClearArithmeticFlags();
    static_cast<void>(DiffusivityBelowCritical(p, 60.0, 0.1));
    EXPECT_EQ(RaisedArithmeticFlags(), 0);
}

TEST(RunInitialisation, WorkedFiguresOfTheDefaultRun)
{
    const TRunParameters p = DefaultRunParameters();
    ClearArithmeticFlags();
    const auto s = InitialisedState(p);
    EXPECT_EQ(RaisedArithmeticFlags(), 0);

    EXPECT_DOUBLE_EQ(s->LineSpeedCmPerSec, 0.8 * 100 / 60);
    EXPECT_DOUBLE_EQ(s->CurrentCoatingThickness, 0.0143);
    EXPECT_DOUBLE_EQ(s->CoatingLayerThickness, 0.00143);
    EXPECT_DOUBLE_EQ(s->FilmLayerThickness, 0.001);
    EXPECT_DOUBLE_EQ(s->CoatingDiffusivityOverSpeed, 0.0009375);
    EXPECT_NEAR(s->FilmDiffusivityOverSpeed, 0.0012591, 5e-8);
    EXPECT_NEAR(s->CoatingFourierNumber, 2292.29, 5e-3);
    EXPECT_NEAR(s->FilmFourierNumber, 6295.62, 5e-3);
    EXPECT_NEAR(s->SurfaceVaporPressure, 0.093308, 5e-7);
    EXPECT_NEAR(s->SurfaceGasMolarRatio, 0.083519, 5e-7);
    EXPECT_DOUBLE_EQ(p.MassTransferCoeff, 2.5e-5);
    EXPECT_NEAR(s->EvaporationFlux, 2.2783e-6, 5e-11);
    EXPECT_DOUBLE_EQ(p.ZIncrement / s->LineSpeedCmPerSec, 3.75);  // seconds per increment

    EXPECT_EQ(s->SurfaceWeightRatio, 0.6);
    EXPECT_EQ(s->NewWeightRatioProfile[0], 0.6);
    EXPECT_EQ(s->MeanWeightRatio, 0.6);
    EXPECT_EQ(s->ElapsedTime, 0.0);
    for (int i = 0; i < p.NodeCount; ++i) {
        EXPECT_EQ(s->TemperatureProfile[i], 20.0) << i;
    }
    for (int i = 0; i <= p.LayerCount; ++i) {
        EXPECT_EQ(s->WeightRatioProfile[i], 0.6) << i;
    }
    EXPECT_EQ(s->MeanTemperature, 20.0);
}

TEST(RunInitialisation, GasAtTheSurfaceEquilibriumGivesZeroFlux)
{
    TRunParameters p = DefaultRunParameters();
    p.GasSolventMolarRatio = InitialisedState(p)->SurfaceGasMolarRatio;
    EXPECT_EQ(InitialisedState(p)->EvaporationFlux, 0.0);
}

TEST(RunInitialisation, OverwritesAnEarlierRun)
{
    TRunParameters p = DefaultRunParameters();
    auto s = InitialisedState(p);
    s->ElapsedTime = 99.0;
    s->TemperatureProfile.fill(80.0);
    s->WeightRatioProfile.fill(0.1);
    p.InitialTemperature = 25.0;
    InitialiseProfiles(p, *s);
    InitialiseCoefficients(p, *s);
    EXPECT_EQ(s->ElapsedTime, 0.0);
    EXPECT_EQ(s->TemperatureProfile[p.NodeCount - 1], 25.0);
    EXPECT_EQ(s->WeightRatioProfile[p.LayerCount], 0.6);
    EXPECT_EQ(s->MeanTemperature, 25.0);
}

}  // namespace
}  // namespace velmora
