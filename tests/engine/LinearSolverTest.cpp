#include "engine/LinearSolver.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <utility>

#include "EngineTestSupport.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::InitialisedState;
using testing::SetLayers;
using testing::SetZone;

constexpr double Sentinel = -12345.678;

// The plain Gauss-Jordan elimination, with no skipping: an independent reference for
// the solver's bits. preferLater picks the later row on a tie in the pivot column,
// to show that the tie rule is observable.
NodeVector ReferenceSolve(const SystemMatrixType& a, const NodeVector& b, int n, bool preferLater = false)
{
    auto w = std::make_unique<SystemMatrixType>(a);
    std::array<int, MaxNodes> order{};
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        (*w)[i][n] = b[i];
    }
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int j = k + 1; j < n; ++j) {
            const double candidate = std::fabs((*w)[order[j]][k]);
            const double current = std::fabs((*w)[order[p]][k]);
            if (candidate > current || (preferLater && candidate == current)) {
                p = j;
            }
        }
        std::swap(order[k], order[p]);
        const int r = order[k];
        for (int j = k + 1; j <= n; ++j) {
            (*w)[r][j] = (*w)[r][j] / (*w)[r][k];
        }
        for (int i = 0; i < n; ++i) {
            if (i == k) {
                continue;
            }
            const int s = order[i];
            for (int j = k + 1; j <= n; ++j) {
                (*w)[s][j] = (*w)[s][j] - (*w)[s][k] * (*w)[r][j];
            }
        }
    }
    NodeVector x;
    x.fill(Sentinel);
    for (int i = 0; i < n; ++i) {
        x[i] = (*w)[order[i]][n];
    }
    return x;
}

NodeVector Solve(const SystemMatrixType& a, const NodeVector& b, int n)
{
    NodeVector x;
    x.fill(Sentinel);
    SolveLinearSystem(a, x, b, static_cast<std::uint8_t>(n));
    return x;
}

// Largest |A x - b| over the rows, relative to the size of the terms in each row.
double RelativeResidual(const SystemMatrixType& a, const NodeVector& x, const NodeVector& b, int n)
{
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        long double sum = 0.0L;
        long double scale = std::fabs(b[i]);
        for (int j = 0; j < n; ++j) {
            sum += static_cast<long double>(a[i][j]) * x[j];
            scale += std::fabs(static_cast<long double>(a[i][j]) * x[j]);
        }
        worst = std::fmax(worst, static_cast<double>(std::fabs(sum - b[i]) / scale));
    }
    return worst;
}

void ExpectSameBits(const NodeVector& actual, const NodeVector& expected, int n)
{
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(actual[i]), std::bit_cast<std::uint64_t>(expected[i]))
            << "unknown " << i << ": " << actual[i] << " vs " << expected[i];
    }
}

// The temperature system (2N + 1 unknowns) and the solvent system (N unknowns) that
// the engine builds, from a mid-run state of a hot zone so that nothing is uniform.
struct EngineSystem
{
    std::unique_ptr<SystemMatrixType> matrix = std::make_unique<SystemMatrixType>();
    NodeVector rhs{};
    int n = 0;
};

EngineSystem HeatSystem(int layers)
{
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, layers);
    SetZone(p, 100.0, 90.0, 70.0, 0.0, 40.0, 9.0);
    auto s = InitialisedState(p);
    for (int i = 0; i < p.NodeCount; ++i) {
        s->TemperatureProfile[i] = 20.0 + 0.7 * i + 0.01 * i * i;
    }
    HeatTransferStep(p, *s);
    EngineSystem system;
    *system.matrix = s->SystemMatrix;
    system.rhs = s->SystemRhs;
    system.n = s->SystemSize;
    return system;
}

EngineSystem SolventSystem(int layers)
{
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, layers);
    auto s = InitialisedState(p);
    for (int k = 0; k <= layers; ++k) {
        s->WeightRatioProfile[k] = 0.2 + 0.35 * k / layers;
        s->NewTemperatureProfile[k] = 45.0 - k;
    }
    s->SurfaceWeightRatio = 0.18;
    PrepareSolventIteration(p, *s);
    SolventTransferPass(p, *s);
    EngineSystem system;
    *system.matrix = s->SystemMatrix;
    system.rhs = s->SystemRhs;
    system.n = s->SystemSize;
    return system;
}

TEST(LinearSolver, NoUnknownsLeavesTheSolutionAlone)
{
    const auto a = std::make_unique<SystemMatrixType>();
    NodeVector b;
    b.fill(1.0);
    const NodeVector x = Solve(*a, b, 0);
    for (double v : x) {
        EXPECT_EQ(v, Sentinel);
    }
}

TEST(LinearSolver, IdentityGivesTheRightHandSideAndTouchesNothingBeyondN)
{
    for (int n : {1, 2, 7, 21, 50}) {
        auto a = std::make_unique<SystemMatrixType>();
        NodeVector b;
        for (int i = 0; i < MaxNodes; ++i) {
            (*a)[i][i] = 1.0;
            b[i] = 0.125 * i - 3.0;
        }
        const NodeVector x = Solve(*a, b, n);
        for (int i = 0; i < MaxNodes; ++i) {
            EXPECT_EQ(x[i], i < n ? b[i] : Sentinel) << "n = " << n << ", entry " << i;
        }
    }
}

TEST(LinearSolver, ZeroInTheFirstCornerIsPivotedAway)
{
    // x = (1, 2, 3) for  0 x0 + 2 x1 + 1 x2 = 7,  3 x0 + 1 x1 + 0 x2 = 5,  1 x0 + 0 x1 + 4 x2 = 13.
    auto a = std::make_unique<SystemMatrixType>();
    (*a)[0] = {0.0, 2.0, 1.0};
    (*a)[1] = {3.0, 1.0, 0.0};
    (*a)[2] = {1.0, 0.0, 4.0};
    NodeVector b{7.0, 5.0, 13.0};
    const NodeVector x = Solve(*a, b, 3);
    EXPECT_NEAR(x[0], 1.0, 1e-15);
    EXPECT_NEAR(x[1], 2.0, 1e-15);
    EXPECT_NEAR(x[2], 3.0, 1e-15);
    EXPECT_EQ(x[3], Sentinel);
}

TEST(LinearSolver, EarliestRowWinsATieInThePivotColumn)
{
    // Column 0 holds 3 and -3; the two choices round differently.
    auto a = std::make_unique<SystemMatrixType>();
    (*a)[0] = {3.0, 1.1, 0.7};
    (*a)[1] = {-3.0, 0.3, 1.9};
    (*a)[2] = {0.1, 2.3, 0.9};
    NodeVector b{1.0 / 3.0, 0.7, 1.3};
    const NodeVector earliest = ReferenceSolve(*a, b, 3);
    const NodeVector latest = ReferenceSolve(*a, b, 3, true);
    ASSERT_NE(std::memcmp(earliest.data(), latest.data(), 3 * sizeof(double)), 0)
        << "the case must tell the two tie rules apart";
    ExpectSameBits(Solve(*a, b, 3), earliest, 3);
}

TEST(LinearSolver, CallersMatrixAndRightHandSideStayUnchanged)
{
    const EngineSystem system = HeatSystem(10);
    const auto matrixBefore = std::make_unique<SystemMatrixType>(*system.matrix);
    const NodeVector rhsBefore = system.rhs;
    static_cast<void>(Solve(*system.matrix, system.rhs, system.n));
    EXPECT_EQ(std::memcmp(system.matrix.get(), matrixBefore.get(), sizeof(SystemMatrixType)), 0);
    EXPECT_EQ(std::memcmp(system.rhs.data(), rhsBefore.data(), sizeof(NodeVector)), 0);
}

TEST(LinearSolver, RubbishOutsideTheLeadingBlockIsIgnored)
{
    EngineSystem system = HeatSystem(10);
    const NodeVector clean = Solve(*system.matrix, system.rhs, system.n);
    for (int i = 0; i < MaxNodes; ++i) {
        for (int j = 0; j < MaxNodes; ++j) {
            if (i >= system.n || j >= system.n) {
                (*system.matrix)[i][j] = 1e300;
            }
        }
        if (i >= system.n) {
            system.rhs[i] = std::nan("");
        }
    }
    ExpectSameBits(Solve(*system.matrix, system.rhs, system.n), clean, system.n);
}

// The engine's banded systems at the layer counts of the default, a middle and the
// largest run: the solution satisfies A x = b, and skipping the zero entries gives
// the same bits as the plain elimination.
class BandedSystem : public ::testing::TestWithParam<std::pair<const char*, int>>
{};

TEST_P(BandedSystem, SolvesAndMatchesThePlainEliminationBitForBit)
{
    const auto [kind, layers] = GetParam();
    const EngineSystem system = std::string(kind) == "heat" ? HeatSystem(layers) : SolventSystem(layers);
    ASSERT_EQ(system.n, std::string(kind) == "heat" ? 2 * layers + 1 : layers);
    const NodeVector x = Solve(*system.matrix, system.rhs, system.n);
    EXPECT_LT(RelativeResidual(*system.matrix, x, system.rhs, system.n), 1e-13);
    ExpectSameBits(x, ReferenceSolve(*system.matrix, system.rhs, system.n), system.n);
    EXPECT_EQ(x[system.n], Sentinel);
}

INSTANTIATE_TEST_SUITE_P(EngineShapes, BandedSystem,
                         ::testing::Values(std::pair{"heat", 10}, std::pair{"heat", 17}, std::pair{"heat", 24},
                                           std::pair{"solvent", 10}, std::pair{"solvent", 24}),
                         [](const auto& info) {
                             return std::string(info.param.first) + std::to_string(info.param.second);
                         });

TEST(LinearSolver, DenseRandomSystemsMatchThePlainElimination)
{
    std::mt19937_64 random(20240607);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (int n : {2, 5, 13, 50}) {
        auto a = std::make_unique<SystemMatrixType>();
        NodeVector b{};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Some exact zeros and ties, as in the engine's systems.
                const double v = value(random);
                (*a)[i][j] = v < -0.6 ? 0.0 : (v > 0.9 ? 1.0 : v);
            }
            b[i] = value(random);
        }
        const NodeVector x = Solve(*a, b, n);
        ExpectSameBits(x, ReferenceSolve(*a, b, n), n);
        EXPECT_LT(RelativeResidual(*a, x, b, n), 1e-10) << n;
    }
}

TEST(LinearSolver, SingularSystemIsAZeroPivotFault)
{
    auto a = std::make_unique<SystemMatrixType>();
    (*a)[0] = {1.0, 2.0, 0.0};
    (*a)[1] = {2.0, 4.0, 0.0};
    (*a)[2] = {0.0, 1.0, 1.0};
    const NodeVector b{1.0, 2.0, 3.0};
    NodeVector x;
    x.fill(Sentinel);
    try {
        SolveLinearSystem(*a, x, b, 3);
        FAIL() << "no fault";
    } catch (const ZeroPivotFault& fault) {
        EXPECT_EQ(fault.Size(), 3);
        EXPECT_EQ(fault.Column(), 2);
    }
    // An all-zero column stops at once.
    (*a)[0][0] = (*a)[1][0] = 0.0;
    EXPECT_THROW(SolveLinearSystem(*a, x, b, 3), ZeroPivotFault);
}

TEST(LinearSolver, RefusesMoreUnknownsThanTheWorkingRowsHold)
{
    const auto a = std::make_unique<SystemMatrixType>();
    NodeVector x{};
    const NodeVector b{};
    EXPECT_THROW(SolveLinearSystem(*a, x, b, MaxUnknowns + 1), EngineFault);
}

}  // namespace
}  // namespace velmora
