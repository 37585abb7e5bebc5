#include "engine/ZoneMarch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "../support/RecordingListener.h"
#include "EngineTestSupport.h"
#include "engine/DryingSteps.h"
#include "engine/Faults.h"

// Every allocation of this test program is counted, so that a test can see that
// the march allocates nothing per increment.
namespace {
std::atomic<long> allocationCount{0};
}  // namespace

// Not inlined, so that the compiler does not pair a visible malloc with a delete.
__attribute__((noinline)) void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::RecordingListener;
using testing::SetLayers;
using testing::SetZone;

// An engine state on the given inputs, marched zone by zone as the run command does.
struct MarchFixture
{
    TRunParameters params;
    std::unique_ptr<TSimulationState> state = std::make_unique<TSimulationState>();
    RecordingListener listener;

    explicit MarchFixture(const TRunParameters& p)
        : params(p)
    {
    }

    TSimulationState& State() { return *state; }
    void MarchFirst() { MarchFirstZone(params, *state, listener); }

    // The driver's sequence for the zones after the first.
    void MarchZone(int zone, double length, double gas1, double gas2, double molarRatio, double heat1, double heat2)
    {
        SetZone(params, length, gas1, gas2, molarRatio, heat1, heat2);
        if (zone >= 3) {
            State().ZoneStartRow = State().ZoneEndRow;
        }
        MarchLaterZone(params, *state, zone, listener);
    }
};

TEST(ZoneMarch, DefaultZoneOneRecordsThirtySevenDryingRows)
{
    MarchFixture f(DefaultRunParameters());
    f.MarchFirst();
    const TSimulationState& s = f.State();

    EXPECT_FALSE(s.RunHalted);
    EXPECT_EQ(s.ZoneStartRow, 36);
    EXPECT_EQ(s.StepIndex, 36);
    EXPECT_EQ(s.ZPosition, 180.0);
    EXPECT_TRUE(f.listener.nonConvergences.empty());
    EXPECT_EQ(f.listener.zoneStarts, std::vector<int>{1});
    // Every row is told once, the last one by the increment that ended the zone.
    ASSERT_EQ(f.listener.rows.size(), 37u);
    for (int r = 0; r <= 36; ++r) {
        EXPECT_EQ(f.listener.rows[r].row, r);
        EXPECT_EQ(f.listener.rows[r].z, 5.0 * r);
        EXPECT_EQ(s.ZHistory[r], 5.0 * r) << r;
        EXPECT_NEAR(s.TimeHistory[r], r * 5.0 / s.LineSpeedCmPerSec, 1e-9) << r;
    }
    EXPECT_EQ(s.MeanWeightRatioHistory[0], 0.6);
    EXPECT_EQ(s.ThicknessHistory[0], 0.0143);
    for (int r = 1; r <= 36; ++r) {
        EXPECT_LT(s.MeanWeightRatioHistory[r], s.MeanWeightRatioHistory[r - 1]) << r;
        EXPECT_LT(s.ThicknessHistory[r], s.ThicknessHistory[r - 1]) << r;
    }
    // The state is that of row 36: the increment that would pass z = 180 was not accepted.
    EXPECT_EQ(s.MeanWeightRatio, s.MeanWeightRatioHistory[36]);
    EXPECT_EQ(s.CurrentCoatingThickness, s.ThicknessHistory[36]);
}

// The later zones continue the row numbering from the boundary row, and every zone's
// z starts again at 0 whatever the zone before left.
TEST(ZoneMarch, LaterZonesShareTheBoundaryRowAndRestartZ)
{
    MarchFixture f(DefaultRunParameters());
    f.MarchFirst();
    f.MarchZone(2, 100.0, 40.0, 40.0, 0.0, 40.0, 9.0);
    EXPECT_EQ(f.State().ZoneStartRow, 36);
    EXPECT_EQ(f.State().ZoneEndRow, 56);
    EXPECT_EQ(f.State().ZHistory[36], 0.0);
    EXPECT_EQ(f.State().ZHistory[56], 100.0);
    f.MarchZone(3, 200.0, 50.0, 50.0, 0.0, 40.0, 9.0);
    f.MarchZone(4, 100.0, 60.0, 60.0, 0.0, 40.0, 9.0);
    EXPECT_EQ(f.State().ZoneEndRow, 116);
    EXPECT_EQ(f.State().ZPosition, 100.0);
    EXPECT_EQ(f.listener.zoneStarts, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(f.listener.rows.back().zone, 4);
    EXPECT_TRUE(f.listener.nonConvergences.empty());
}

TEST(ZoneMarch, ListenerCancelsTheRun)
{
    MarchFixture f(DefaultRunParameters());
    f.listener.cancelAfterRows = 3;
    EXPECT_THROW(f.MarchFirst(), MarchCancelled);
    EXPECT_EQ(f.listener.rows.size(), 3u);
    EXPECT_EQ(f.State().StepIndex, 2);
}

TEST(ZoneMarch, ZoneShorterThanOneIncrementRecordsOnlyItsFirstRow)
{
    TRunParameters p = DefaultRunParameters();
    SetZone(p, 4.0, 20.0, 20.0, 0.0, 9.0, 9.0);
    MarchFixture f(p);
    f.MarchFirst();
    EXPECT_EQ(f.State().ZoneStartRow, 0);
    EXPECT_EQ(f.State().ZPosition, 0.0);
    EXPECT_EQ(f.State().MeanWeightRatio, 0.6);  // the computed increment was not accepted
}

TEST(ZoneMarch, DryCoatingHaltsOnRowZero)
{
    TRunParameters p = DefaultRunParameters();
    p.SolventWeightRatio = 0.0005;
    p.InitialSolventThickness = p.CoatingThickness * p.SolventWeightRatio;
    p.SolidThickness = (1 - p.SolventWeightRatio) * p.CoatingThickness;
    MarchFixture f(p);
    f.MarchFirst();
    const TSimulationState& s = f.State();
    EXPECT_TRUE(s.RunHalted);
    EXPECT_EQ(s.ZoneStartRow, 0);
    EXPECT_EQ(s.ZPosition, 0.0);
    EXPECT_EQ(s.MeanWeightRatioHistory[0], 0.0005);
    EXPECT_EQ(s.ElapsedTime, 0.0);
}

// With the gas already holding the surface's equilibrium ratio, the two fluxes are
// rounding noise and the relative test cannot be met: every increment gives up after
// its 11th false-position step with one notice, and the count starts again. With no
// drying and both gases at the web's temperature, nothing drives heat either: the
// profile stays flat.
TEST(ZoneMarch, NonConvergenceIsReportedOncePerIncrement)
{
    TRunParameters p = DefaultRunParameters();
    p.GasSolventMolarRatio = testing::InitialisedState(p)->SurfaceGasMolarRatio;
    SetZone(p, 20.0, 20.0, 20.0, p.GasSolventMolarRatio, 9.0, 9.0);
    MarchFixture f(p);
    f.MarchFirst();
    ASSERT_EQ(f.State().ZoneStartRow, 4);
    // Four accepted increments and the one past the zone end that was computed.
    ASSERT_EQ(f.listener.nonConvergences.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(f.listener.nonConvergences[i].zone, 1);
        EXPECT_EQ(f.listener.nonConvergences[i].z, 5.0 * static_cast<double>(i));
    }
    EXPECT_EQ(f.State().SecantStepCount, SecantStepLimit + 1);
    for (int r = 0; r <= 4; ++r) {
        for (int i = 0; i < p.NodeCount; ++i) {
            EXPECT_NEAR(f.State().TemperatureHistory[r][i], 20.0, 1e-6) << r << " " << i;
        }
    }

    // Directly: the iteration ends on the pass whose update was the 11th false-position step.
    auto s = testing::InitialisedState(p);
    RecordingListener listener;
    HeatTransferStep(p, *s);
    RecordHeatStep(p, *s);
    const int passes = SurfaceEvaporationIteration(p, *s, 1, listener);
    EXPECT_EQ(listener.nonConvergences.size(), 1u);
    EXPECT_EQ(s->SecantStepCount, 11);
    EXPECT_LT(passes, MaximumPasses);
    EXPECT_GE(passes, 11);
}

// A web in gas at 60 degC on both sides warms towards 60 degC and, with nothing hotter
// around, never passes it by more than the time discretisation's overshoot; that
// overshoot shrinks as the increment of z is refined.
TEST(ZoneMarch, WebWarmsTowardsItsGasAndOvershootShrinksWithTheStep)
{
    const auto hottestRow = [](double dz) {
        TRunParameters p = DefaultRunParameters();
        p.ZIncrement = dz;
        SetZone(p, 600.0, 60.0, 60.0, 0.0, 100.0, 100.0);
        MarchFixture f(p);
        f.MarchFirst();
        double hottest = -1e9;
        for (int r = 0; r <= f.State().ZoneStartRow; ++r) {
            for (int i = 0; i < p.NodeCount; ++i) {
                hottest = std::max(hottest, f.State().TemperatureHistory[r][i]);
            }
        }
        const double last = f.State().TemperatureHistory[f.State().ZoneStartRow][p.NodeCount - 1];
        return std::pair{hottest, last};
    };
    const auto [coarse, coarseLast] = hottestRow(10.0);
    const auto [fine, fineLast] = hottestRow(1.0);
    EXPECT_GT(coarseLast, 59.9);  // warmed all the way through to the film's back
    EXPECT_GT(fineLast, 59.9);
    EXPECT_GT(coarse, 60.1);  // a coarse step overshoots the gas ...
    EXPECT_LT(fine, 60.01);   // ... a fine one does not
    EXPECT_LT(coarse, 61.0);
}

bool HistoryIsFinite(const TSimulationState& s, const TRunParameters& p, int lastRow)
{
    for (int r = 0; r <= lastRow; ++r) {
        bool finite = std::isfinite(s.TimeHistory[r]) && std::isfinite(s.ZHistory[r])
                      && std::isfinite(s.ThicknessHistory[r]) && std::isfinite(s.MeanTemperatureHistory[r])
                      && std::isfinite(s.MeanWeightRatioHistory[r]);
        for (int i = 0; i < p.NodeCount; ++i) {
            finite = finite && std::isfinite(s.TemperatureHistory[r][i]);
        }
        for (int i = 0; i <= p.LayerCount; ++i) {
            finite = finite && std::isfinite(s.WeightRatioHistory[r][i]);
        }
        if (!finite) {
            return false;
        }
    }
    return true;
}

struct FaultCase
{
    const char* name;
    int zone;
    double gas, heat, zIncrement;
    int layers;
    const char* where;  // expected in the message
};

// A hot zone marched with a long increment drives the solvent ratio below the
// surface through zero (the next increment's diffusion coefficient would take the
// logarithm of it). The increment that does so is not let through: the run ends with a
// fault that says where and what to try, and nothing non-finite has been recorded.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

class MarchFault : public ::testing::TestWithParam<FaultCase>
{};

TEST_P(MarchFault, EndsWithAMessageForTheEngineer)
{
    const FaultCase c = GetParam();
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, c.layers);
    p.ZIncrement = c.zIncrement;
    SetZone(p, 180.0, c.gas, c.gas, 0.0, c.heat, c.heat);
    MarchFixture f(p);
    try {
        if (c.zone == 1) {
            f.MarchFirst();
        } else {
            InitialiseProfiles(f.params, f.State());
            InitialiseCoefficients(f.params, f.State());
            MarchLaterZone(f.params, f.State(), c.zone, f.listener);
        }
        FAIL() << "no fault";
    } catch (const EngineFault& fault) {
        const std::string message = fault.what();
        EXPECT_NE(message.find(c.where), std::string::npos) << message;
        EXPECT_NE(message.find("solvent weight ratio"), std::string::npos) << message;
        EXPECT_NE(message.find("smaller increment of z"), std::string::npos) << message;
        EXPECT_NE(message.find("node "), std::string::npos) << message;
    }
    EXPECT_TRUE(HistoryIsFinite(f.State(), p, f.State().StepIndex));
    EXPECT_TRUE(f.listener.nonConvergences.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MarchFault,
                         ::testing::Values(FaultCase{"HotZoneLongIncrement", 1, 100.0, 40.0, 20.0, 10,
                                                     "zone 1, in the increment from z = 20.00 cm"},
                                           FaultCase{"LaterZoneNumberIsNamed", 3, 150.0, 60.0, 10.0, 24,
                                                     "zone 3, in the increment from z = 10.00 cm"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ZoneMarch, RunNeedingMoreHistoryRowsThanHeldIsAFault)
{
    // 4006 increments of 0.05 cm fit in the zone, so the march would record row 4006.
    TRunParameters p = DefaultRunParameters();
    p.ZIncrement = 0.05;
    SetZone(p, 200.3, 20.0, 20.0, 0.0, 9.0, 9.0);
    MarchFixture f(p);
    try {
        f.MarchFirst();
        FAIL() << "no fault";
    } catch (const EngineFault& fault) {
        const std::string message = fault.what();
        EXPECT_NE(message.find("4006"), std::string::npos) << message;
        EXPECT_NE(message.find("zone 1"), std::string::npos) << message;
    }
    EXPECT_EQ(f.State().StepIndex, HistoryRows);
    EXPECT_TRUE(HistoryIsFinite(f.State(), p, HistoryRows - 1));
}

TEST(ZoneMarch, IncrementsAllocateNothing)
{
    MarchFixture f(DefaultRunParameters());
    InitialiseProfiles(f.params, f.State());
    InitialiseCoefficients(f.params, f.State());
    f.State().StepIndex = 0;
    f.listener.rows.reserve(64);
    const long before = allocationCount.load();
    int accepted = 0;
    while (MarchIncrement(f.params, f.State(), 1, f.listener) == IncrementOutcome::Accepted) {
        ++accepted;
    }
    const long allocations = allocationCount.load() - before;
    EXPECT_EQ(accepted, 36);
    EXPECT_EQ(allocations, 0);
}

TEST(ZoneMarch, RefusesMoreLayersThanTheArraysHold)
{
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, MaxLayers + 1);
    MarchFixture f(p);
    EXPECT_THROW(f.MarchFirst(), EngineFault);
    EXPECT_TRUE(f.listener.zoneStarts.empty());
}

// The dried web marched for heat alone through a long hot zone ends at the gas temperature,
// having taken in what its heat capacity asks for the rise, (rho c d) of coating and film
// times the rise: no latent heat, the solvent profile and the coating untouched, and the
// stretch ends where the zone's march would, at its end.
TEST(HeatOnlyMarch, ALongHotZoneTakesTheWebToTheGasWithItsHeatCapacity)
{
    TRunParameters p = testing::DefaultRunParameters();
    testing::SetZone(p, 1000.0, 80.0, 80.0, 0.0, 40.0, 20.0);
    auto s = testing::InitialisedState(p);
    const NodeVector ratios = s->WeightRatioProfile;
    const double thickness = s->CurrentCoatingThickness;
    const double start = s->TemperatureProfile[0];
    ASSERT_LT(start, 80.0);

    const AfterHaltZone stretch = MarchZoneHeatOnly(p, *s, 3, 10.0);
    EXPECT_EQ(stretch.Conditions.Zone, 3);
    EXPECT_EQ(stretch.FromZCm, 10.0);
    EXPECT_NEAR(stretch.LengthCm, 990.0, 1e-9);
    EXPECT_NEAR(stretch.TimeS, 990.0 / s->LineSpeedCmPerSec, 1e-9);
    EXPECT_EQ(stretch.LatentHeatCal, 0.0);
    // The Crank-Nicolson rows damp the stiffest modes of the thin coating layers only slowly:
    // the web settles to within a few thousandths of a degree, having overshot by as little.
    for (int i = 0; i < p.NodeCount; ++i) {
        EXPECT_NEAR(s->TemperatureProfile[i], 80.0, 1e-3) << "node " << i;
    }
    EXPECT_GT(stretch.PeakWebTemperatureC, 79.99);
    EXPECT_LT(stretch.PeakWebTemperatureC, 80.01);
    const double capacity =
        p.CoatingDensity * p.CoatingSpecificHeat * thickness + p.FilmDensity * p.FilmSpecificHeat * p.BaseFilmThickness;
    const double rise = capacity * (80.0 - start);
    EXPECT_NEAR(stretch.HeatInCal, rise, 1e-5 * rise);
    EXPECT_NEAR(stretch.SensibleHeatCal, stretch.HeatInCal, 1e-9 * rise);
    EXPECT_EQ(s->WeightRatioProfile, ratios);
    EXPECT_EQ(s->CurrentCoatingThickness, thickness);
}

}  // namespace
}  // namespace velmora
