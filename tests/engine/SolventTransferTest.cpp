#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "../support/RecordingListener.h"
#include "EngineTestSupport.h"
#include "engine/ArithmeticChecks.h"
#include "engine/DryingSteps.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::InitialisedState;
using testing::RecordingListener;
using testing::RelativeDifference;
using testing::SetLayers;
using testing::SetZone;

// The first solvent pass of a run, as the march would make it after the heat step.
TEST(SolventPass, UniformProfileLosesNothingToRounding)
{
    const TRunParameters p = DefaultRunParameters();
    auto s = InitialisedState(p);
    s->NewTemperatureProfile = s->TemperatureProfile;
    PrepareSolventIteration(p, *s);
    EXPECT_EQ(s->FluxResidual, s->EvaporationFlux);
    SolventTransferPass(p, *s);

    EXPECT_EQ(s->SystemSize, p.LayerCount);
    for (int k = 0; k <= p.LayerCount; ++k) {
        EXPECT_NEAR(s->NewWeightRatioProfile[k], 0.6, 1e-14) << k;
    }
    EXPECT_LT(RelativeDifference(s->NewCoatingThickness, p.InitialCoatingThickness), 1e-14);
    EXPECT_LT(std::fabs(s->StepEvaporatedThickness), 1e-16);
    EXPECT_GT(s->EvaporationFlux, 0.0);
    EXPECT_LT(RelativeDifference(s->FluxResidual, s->EvaporationFlux), 1e-12);

    // The gas takes solvent the coating has not lost yet: the next trial is 0.001 lower.
    EXPECT_EQ(RecordTrialAndChooseNext(*s), TrialUpdate::Stepped);
    EXPECT_EQ(s->SurfaceWeightRatio, 0.6 - 0.001);
}

struct TrialCase
{
    const char* name;
    double lastPositive;  // LastPositiveResidual before the pass
    double lastNegative;  // LastNegativeResidual before the pass
    double residual;      // FluxResidual of the pass
    double trial;         // SurfaceWeightRatio of the pass
    TrialUpdate update;
    double next;  // expected next trial value
};

void PrintTo(const TrialCase& c, std::ostream* out)
{
    *out << c.name;
}

// Bracket points left from before: positive residual 2e-7 at 0.40, negative -1e-7 at 0.43.
class NextTrial : public ::testing::TestWithParam<TrialCase>
{};

TEST_P(NextTrial, ChoosesAsTheSearchRequires)
{
    const TrialCase c = GetParam();
    const auto owner = std::make_unique<TSimulationState>();
    TSimulationState& s = *owner;
    s.PositiveBracketResidual = 2e-7;
    s.PositiveBracketWeightRatio = 0.40;
    s.NegativeBracketResidual = -1e-7;
    s.NegativeBracketWeightRatio = 0.43;
    s.LastPositiveResidual = c.lastPositive;
    s.LastNegativeResidual = c.lastNegative;
    s.FluxResidual = c.residual;
    s.SurfaceWeightRatio = c.trial;

    EXPECT_EQ(RecordTrialAndChooseNext(s), c.update);
    EXPECT_NEAR(s.SurfaceWeightRatio, c.next, 1e-15);
    EXPECT_EQ(s.SecantStepCount, c.update == TrialUpdate::FalsePosition ? 1 : 0);
    // A zero residual counts with the negative side.
    if (c.residual > 0) {
        EXPECT_EQ(s.PositiveBracketWeightRatio, c.trial);
        EXPECT_EQ(s.LastPositiveResidual, c.residual);
    } else {
        EXPECT_EQ(s.NegativeBracketWeightRatio, c.trial);
        EXPECT_EQ(s.LastNegativeResidual, c.residual);
    }
}

// False position through (0.40, 2e-7) and (0.42, -2e-7) crosses zero at 0.41.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextTrial,
    ::testing::Values(TrialCase{"PositiveStepsDown", -1.0, 1.0, 3e-7, 0.5, TrialUpdate::Stepped, 0.499},
                      TrialCase{"NegativeStepsUp", -1.0, 1.0, -3e-7, 0.5, TrialUpdate::Stepped, 0.501},
                      TrialCase{"StepBelowZeroStopsAtTinyRatio", -1.0, 1.0, 3e-7, 0.001, TrialUpdate::Stepped, 1e-10},
                      TrialCase{"StepJustAboveZeroGoesOn", -1.0, 1.0, 3e-7, 0.0015, TrialUpdate::Stepped, 0.0005},
                      TrialCase{"BothSignsSeenTakesFalsePosition", 2e-7, 1.0, -2e-7, 0.42, TrialUpdate::FalsePosition,
                                0.41},
                      TrialCase{"ZeroOnFirstPassKeepsTheTrial", -1.0, 1.0, 0.0, 0.37, TrialUpdate::Kept, 0.37},
                      TrialCase{"ZeroAfterBothSignsKeepsTheTrial", 2e-7, -1e-7, 0.0, 0.415, TrialUpdate::Kept, 0.415}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FluxTolerance, RelativeTestNeverDividesByAZeroFlux)
{
    struct Case
    {
        double residual, flux;
        bool met;
    };
    const Case cases[] = {
        {0.0, 0.0, true},      {1e-300, 0.0, false},   {-1e-20, 0.0, false},   {0.0, 2e-6, true},
        {1.9e-11, 2e-6, true}, {2.1e-11, 2e-6, false}, {-1.9e-11, 2e-6, true}, {1e-11, -2e-6, true},
    };
    for (const Case& c : cases) {
        ClearArithmeticFlags();
        EXPECT_EQ(FluxResidualWithinTolerance(c.residual, c.flux), c.met) << c.residual << " / " << c.flux;
        EXPECT_EQ(RaisedArithmeticFlags(), 0);
    }
}

TEST(SurfaceIteration, AnIncrementAtTheRootStillMakesFivePasses)
{
    const TRunParameters p = DefaultRunParameters();
    auto s = InitialisedState(p);
    RecordingListener listener;
    HeatTransferStep(p, *s);
    RecordHeatStep(p, *s);
    const int first = SurfaceEvaporationIteration(p, *s, 1, listener);
    EXPECT_GT(first, 5);
    // The iteration ends on an update after its last pass; the profile and the flux
    // belong to that pass, the surface value to the update.
    EXPECT_NE(s->SurfaceWeightRatio, s->NewWeightRatioProfile[0]);
    EXPECT_LT(RelativeDifference(s->SurfaceWeightRatio, s->NewWeightRatioProfile[0]), 1e-4);
    // Starting again from the value found, every residual is within the tolerance.
    EXPECT_EQ(SurfaceEvaporationIteration(p, *s, 1, listener), 5);
    EXPECT_TRUE(listener.nonConvergences.empty());
}

// A pass whose 1 - w is that of the pass before it takes the exponential kept from it: its
// results must have the bits of a pass that computes it, for the states of a march from wet
// to nearly dry.
TEST(SolventPass, KeptSurfaceExponentialGivesTheBitsOfAComputedOne)
{
    TRunParameters p = DefaultRunParameters();
    SetZone(p, 400.0, 90.0, 90.0, 0.0, 40.0, 9.0);
    auto s = InitialisedState(p);
    RecordingListener listener;
    int passes = 0;
    for (int increment = 0; increment < 60 && MarchIncrement(p, *s, 1, listener) == IncrementOutcome::Accepted;
         ++increment) {
        auto kept = std::make_unique<TSimulationState>(*s);
        HeatTransferStep(p, *kept);
        RecordHeatStep(p, *kept);
        PrepareSolventIteration(p, *kept);
        for (const double ws : {kept->SurfaceWeightRatio, kept->SurfaceWeightRatio * 0.5, 1e-10}) {
            kept->SurfaceWeightRatio = ws;
            kept->SolventElimination.Size = 0;
            auto computed = std::make_unique<TSimulationState>(*kept);
            kept->SurfaceExponent = 1 - ws;
            kept->SurfaceExponential = std::exp(1 - ws);
            computed->SurfaceExponent = std::nan("");
            SolventTransferPass(p, *kept);
            SolventTransferPass(p, *computed);
            for (const auto& [a, b] : {std::pair{kept->SurfaceGasMolarRatio, computed->SurfaceGasMolarRatio},
                                       {kept->EvaporationFlux, computed->EvaporationFlux},
                                       {kept->FluxResidual, computed->FluxResidual}}) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b))
                    << "increment " << increment << ", surface ratio " << ws;
            }
            ++passes;
        }
    }
    EXPECT_GT(passes, 100);
}

// The pass keeps the terms its passes share from the first and makes the two trapezoid means
// of the new profile side by side; the acceptance makes the coating's and the film's mean
// temperatures side by side and the mean weight ratio's terms two at a time. Each must have
// the bits of the formulas made one value at a time, for profiles of odd and even lengths,
// on the first pass and on the passes that replay its elimination.
TEST(IncrementMeans, PassAndAcceptanceGiveTheBitsOfTheScalarSums)
{
    const auto bits = [](double x) { return std::bit_cast<std::uint64_t>(x); };
    for (const int layers : {2, 3, 10, 24}) {
        TRunParameters p = DefaultRunParameters();
        SetLayers(p, layers);
        p.CoatingDensity = 1.17;  // a density of 1 would hide the order of the balance flux's products
        SetZone(p, 400.0, 90.0, 90.0, 0.0, 40.0, 9.0);
        auto s = InitialisedState(p);
        auto probe = std::make_unique<TSimulationState>();
        RecordingListener listener;
        const int n = layers;
        for (int increment = 0; increment < 40; ++increment) {
            static_cast<TMarchState&>(*probe) = *s;
            TSimulationState& q = *probe;
            HeatTransferStep(p, q);
            RecordHeatStep(p, q);
            PrepareSolventIteration(p, q);
            const auto& w = q.WeightRatioProfile;
            const double dx1 = q.CoatingLayerThickness;
            const double v = q.LineSpeedCmPerSec;
            const double q1 = q.DiffusionCoefficients[1] * p.ZIncrement / (dx1 * dx1 * v);
            for (const double ws : {s->SurfaceWeightRatio, s->SurfaceWeightRatio * 0.5, s->SurfaceWeightRatio + 1e-3}) {
                q.SurfaceWeightRatio = ws;
                SolventTransferPass(p, q);
                const auto& wNew = q.NewWeightRatioProfile;
                double meanSolid = 0.0;
                double meanRatio = 0.0;
                for (int k = 1; k <= n; ++k) {
                    meanSolid = meanSolid + ((1 - wNew[k - 1]) + (1 - wNew[k])) / (2 * n);
                    meanRatio = meanRatio + (wNew[k - 1] + wNew[k]) / (2 * n);
                }
                const double thickness = (1 - p.SolventWeightRatio) * p.InitialCoatingThickness / meanSolid;
                const double lost = p.InitialSolventThickness - q.EvaporatedThickness - thickness * meanRatio;
                const std::string where = std::to_string(layers) + " layers, increment " + std::to_string(increment);
                ASSERT_EQ(bits(q.SystemRhs[0]), bits(w[1] + (q1 / 2) * (w[0] - 2 * w[1] + w[2]) + (q1 / 2) * ws))
                    << where;
                ASSERT_EQ(bits(wNew[0]), bits(ws)) << where;
                ASSERT_EQ(bits(q.NewCoatingThickness), bits(thickness)) << where;
                ASSERT_EQ(bits(q.NewSolventThickness), bits(thickness * meanRatio)) << where;
                ASSERT_EQ(bits(q.StepEvaporatedThickness), bits(lost)) << where;
                ASSERT_EQ(bits(q.BalanceFlux),
                          bits(lost * v * p.CoatingDensity / (p.ZIncrement * p.SolventMolarWeight)))
                    << where;
            }

            AcceptIncrement(p, q);
            const auto& t = q.TemperatureProfile;
            const auto& wAccepted = q.WeightRatioProfile;
            double coating = 0.0;
            double film = 0.0;
            double ratio = 0.0;
            for (int i = 1; i <= n; ++i) {
                coating = coating + (t[i - 1] + t[i]) / 2;
                film = film + (t[n + i - 1] + t[n + i]) / 2;
                ratio = ratio + (1.0 / n) * (wAccepted[i - 1] + wAccepted[i]) / 2;
            }
            ASSERT_EQ(bits(q.CoatingMeanTemperature), bits(coating / n)) << layers << " layers";
            ASSERT_EQ(bits(q.FilmMeanTemperature), bits(film / n)) << layers << " layers";
            ASSERT_EQ(bits(q.MeanWeightRatio), bits(ratio)) << layers << " layers";

            if (MarchIncrement(p, *s, 1, listener) != IncrementOutcome::Accepted) {
                break;
            }
        }
        EXPECT_LT(s->MeanWeightRatio, 0.6) << layers << " layers";
    }
}

// Over zones from mild to hot, the march keeps the books on the solvent: what the coating
// still holds (its thickness times its mean weight ratio, from the profile) and what has
// evaporated (from the fluxes) add up to what was applied, and the thickness follows the
// balance of the solid.
class IncrementBalance : public ::testing::TestWithParam<std::array<double, 5>>
{};

TEST_P(IncrementBalance, SolventAppliedIsEvaporatedOrStillHeld)
{
    const auto [gas1, gas2, heat1, heat2, dz] = GetParam();
    TRunParameters p = DefaultRunParameters();
    p.ZIncrement = dz;
    SetZone(p, 180.0, gas1, gas2, 0.0, heat1, heat2);
    auto s = InitialisedState(p);
    RecordingListener listener;
    double worst = 0;
    int accepted = 0;
    while (accepted < 30 && MarchIncrement(p, *s, 1, listener) == IncrementOutcome::Accepted) {
        ++accepted;
        const double held = s->CurrentCoatingThickness * s->MeanWeightRatio;
        worst = std::max(worst, std::fabs(held + s->EvaporatedThickness - p.InitialSolventThickness)
                                    / p.InitialSolventThickness);
        EXPECT_LT(RelativeDifference(s->CurrentCoatingThickness, s->NewCoatingThickness), 1e-12) << accepted;
        EXPECT_GT(s->EvaporatedThickness, 0.0);
        EXPECT_LT(s->EvaporatedThickness, p.InitialSolventThickness);
    }
    EXPECT_GT(accepted, 0);
    // The surface iteration stops at a relative flux residual of 1e-5; the books close far tighter.
    EXPECT_LT(worst, 1e-6);
    EXPECT_TRUE(listener.nonConvergences.empty());
}

INSTANTIATE_TEST_SUITE_P(Zones, IncrementBalance,
                         ::testing::Values(std::array{20.0, 20.0, 9.0, 9.0, 5.0},
                                           std::array{40.0, 40.0, 40.0, 9.0, 5.0},
                                           std::array{80.0, 60.0, 40.0, 20.0, 2.0},
                                           std::array{120.0, 120.0, 60.0, 60.0, 1.0}));

}  // namespace
}  // namespace velmora
