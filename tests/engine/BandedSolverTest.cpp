#include "engine/LinearSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "EngineTestSupport.h"
#include "engine/ArithmeticChecks.h"
#include "engine/DryingSteps.h"
#include "support/RecordingListener.h"

namespace velmora {
namespace {

using testing::DefaultRunParameters;
using testing::InitialisedState;
using testing::SetLayers;

constexpr double Sentinel = -12345.678;

// What a solve leaves behind: every entry of the solution vector, the floating-point
// flags it raised, and the column of a zero pivot (-1 for none).
struct Outcome
{
    NodeVector solution;
    int flags = 0;
    int zeroPivotColumn = -1;
};

template <typename Solve>
Outcome Observe(Solve solve)
{
    Outcome outcome;
    outcome.solution.fill(Sentinel);
    std::feclearexcept(FE_ALL_EXCEPT);
    try {
        solve(outcome.solution);
    } catch (const ZeroPivotFault& fault) {
        outcome.zeroPivotColumn = fault.Column();
    }
    outcome.flags = std::fetestexcept(FE_ALL_EXCEPT);
    return outcome;
}

// Equal bits; with nanMatchesNan, a NaN may stand for a NaN of other bits.
bool SameValue(double a, double b, bool nanMatchesNan)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b)
           || (nanMatchesNan && std::isnan(a) && std::isnan(b));
}

int FirstDifference(const Outcome& a, const Outcome& b, bool nanMatchesNan)
{
    for (int i = 0; i < MaxNodes; ++i) {
        if (!SameValue(a.solution[i], b.solution[i], nanMatchesNan)) {
            return i;
        }
    }
    return -1;
}

// A random banded system: the generator fills the band entries of row i and the
// right-hand side; everything else is +0.0, as the engine leaves it.
struct RandomSystem
{
    std::unique_ptr<SystemMatrixType> matrix = std::make_unique<SystemMatrixType>();
    NodeVector rhs{};
};

using Random = std::mt19937_64;

double Uniform(Random& random, double low, double high)
{
    return std::uniform_real_distribution<double>(low, high)(random);
}

// A magnitude spread evenly over the decades from 10^low to 10^high.
double Decades(Random& random, double low, double high)
{
    return std::pow(10.0, Uniform(random, low, high));
}

bool Chance(Random& random, double p)
{
    return Uniform(random, 0.0, 1.0) < p;
}

double Signed(Random& random, double magnitude)
{
    return Chance(random, 0.5) ? magnitude : -magnitude;
}

// The solvent system: 1 + q on the diagonal, -q/2 beside it, -q on the last row, with
// the factors q = D dt / dx^2 of a coating from wet to nearly dry; weight ratios on
// the right. Dominant by rows, and yet rows are exchanged where q jumps.
void SolventLike(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        const double q = Decades(random, -4.0, 4.0);
        a[i][i] = 1 + q;
        if (i > 0) {
            a[i][i - 1] = i == n - 1 ? -q : -q / 2;
        }
        if (i < n - 1) {
            a[i][i + 1] = -q / 2;
        }
        s.rhs[i] = Chance(random, 0.05) ? 0.0 : Uniform(random, 0.0, 1.0);
    }
}

// Strictly dominant by rows, with entries of either sign and any size.
void DominantTridiagonal(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j : {i - 1, i + 1}) {
            if (j >= 0 && j < n) {
                a[i][j] = Signed(random, Decades(random, -6.0, 3.0));
                sum += std::fabs(a[i][j]);
            }
        }
        a[i][i] = Signed(random, (sum + Decades(random, -6.0, 0.0)) * Uniform(random, 1.0, 3.0));
        s.rhs[i] = Signed(random, Decades(random, -3.0, 3.0));
    }
}

// No dominance at all: rows are exchanged often, now and then a system is singular.
void GeneralTridiagonal(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        for (int j = std::max(i - 1, 0); j <= std::min(i + 1, n - 1); ++j) {
            a[i][j] = Chance(random, 0.08) ? 0.0 : Signed(random, Decades(random, -3.0, 3.0));
        }
        s.rhs[i] = Chance(random, 0.08) ? 0.0 : Signed(random, Decades(random, -3.0, 3.0));
    }
}

// The temperature system: Crank-Nicolson rows in coating and film, and the three
// balances of the faces and the interface that reach two nodes to either side, with
// conductances k/dx, gas coefficients h, Fourier numbers r and temperatures in degC.
void HeatLike(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    const int layers = (n - 1) / 2;
    const double g1 = Decades(random, -2.0, 3.0);  // k1 / dx1
    const double g2 = Decades(random, -2.0, 3.0);  // k2 / dx2
    const double r1 = Decades(random, -3.0, 4.0);
    const double r2 = Decades(random, -3.0, 4.0);
    const double h1 = Decades(random, -5.0, -1.0);
    const double h2 = Decades(random, -5.0, -1.0);
    const auto temperature = [&] { return Uniform(random, -20.0, 300.0); };
    for (int i = 0; i < n; ++i) {
        const bool coating = i < layers;
        const double r = coating ? r1 : r2;
        if (i == 0 || i == n - 1 || i == layers) {
            continue;
        }
        a[i][i - 1] = -r / 2;
        a[i][i] = 1 + r;
        a[i][i + 1] = -r / 2;
        s.rhs[i] = temperature();
    }
    const auto set = [&](int i, int j, double v) {
        if (j >= 0 && j < n) {
            a[i][j] = v;
        }
    };
    set(0, 0, -(1.5 * g1 + h1));
    set(0, 1, 2 * g1);
    set(0, 2, -g1 / 2);
    s.rhs[0] = Signed(random, Decades(random, -2.0, 3.0));
    if (layers > 0) {
        set(layers, layers - 2, g1 / 2);
        set(layers, layers - 1, -2 * g1);
        set(layers, layers, 1.5 * g1 + 1.5 * g2);
        set(layers, layers + 1, -2 * g2);
        set(layers, layers + 2, g2 / 2);
        s.rhs[layers] = 0.0;
    }
    if (n > 1) {
        set(n - 1, n - 3, g2 / 2);
        set(n - 1, n - 2, -2 * g2);
        set(n - 1, n - 1, 1.5 * g2 + h2);
        s.rhs[n - 1] = h2 * temperature();
    }
}

// Any entries inside two diagonals either side.
void GeneralPentadiagonal(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        for (int j = std::max(i - 2, 0); j <= std::min(i + 2, n - 1); ++j) {
            a[i][j] = Chance(random, 0.15) ? 0.0 : Signed(random, Decades(random, -3.0, 3.0));
        }
        s.rhs[i] = Signed(random, Decades(random, -3.0, 3.0));
    }
}

// The values where skipping an update and making it differ: signed zeros, ties,
// products that underflow to zero or overflow, subnormals and infinities. The NaNs
// they make all have the same bits; with NaNs of other bits in the system, an
// operation that meets two NaNs passes on one of them by operand position, which the
// compiler orders freely in a product, so those systems only need a NaN to match a NaN.
double Awkward(Random& random, bool withNaN)
{
    static const double palette[] = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        2.0,
        0.5,
        -3.0,
        1e-300,
        -1e-300,
        1e-170,
        1e300,
        -1e300,
        1e170,
        std::numeric_limits<double>::denorm_min(),
        -std::numeric_limits<double>::min(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    constexpr int count = sizeof palette / sizeof palette[0];
    if (Chance(random, 0.4)) {
        return Signed(random, Decades(random, -3.0, 3.0));
    }
    return palette[std::uniform_int_distribution<int>(0, withNaN ? count - 1 : count - 2)(random)];
}

template <int Width, bool WithNaN>
void AwkwardBand(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        for (int j = std::max(i - Width, 0); j <= std::min(i + Width, n - 1); ++j) {
            a[i][j] = Awkward(random, WithNaN);
        }
        s.rhs[i] = Awkward(random, WithNaN);
    }
}

// The temperature system's shape (tridiagonal rows, and the two faces' and the interface's
// rows reaching two nodes either side) with the awkward values: the short steps, which
// rely on the shape, meet signed zeros, infinities and vanishing pivots.
void AwkwardHeatShape(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    const int layers = (n - 1) / 2;
    for (int i = 0; i < n; ++i) {
        const int reach = i == 0 || i == layers || i == n - 1 ? 2 : 1;
        for (int j = std::max(i - reach, 0); j <= std::min(i + reach, n - 1); ++j) {
            a[i][j] = Awkward(random, false);
        }
        s.rhs[i] = Awkward(random, false);
    }
}

// Dominant rows whose neighbours are tiny: the fill that the elimination spreads
// upwards shrinks by orders of magnitude a row and underflows to exact zeros, which
// must then be skipped as multipliers.
void VanishingFill(Random& random, RandomSystem& s, int n)
{
    auto& a = *s.matrix;
    for (int i = 0; i < n; ++i) {
        for (int j : {i - 1, i + 1}) {
            if (j >= 0 && j < n) {
                a[i][j] = Signed(random, Decades(random, -160.0, -20.0));
            }
        }
        a[i][i] = Signed(random, Decades(random, 0.0, 3.0));
        s.rhs[i] = Chance(random, 0.1) ? -0.0 : Signed(random, Decades(random, -3.0, 3.0));
    }
}

struct RandomCase
{
    const char* name;
    void (*generate)(Random&, RandomSystem&, int);
    int bandWidth;  // the widest band the generator fills
    // systemsTimesSize / n systems of n unknowns: the dense reference costs about n^2
    // a system, and the small systems hold most of the edge cases.
    int systemsTimesSize;
    bool nanMatchesNan = false;
};

void PrintTo(const RandomCase& c, std::ostream* out)
{
    *out << c.name;
}

// A seed of its own for each case, the same on every platform (FNV-1a of the name).
std::uint64_t CaseSeed(const char* name)
{
    std::uint64_t seed = 14695981039346656037ULL;
    for (const char* ch = name; *ch != '\0'; ++ch) {
        seed = (seed ^ static_cast<unsigned char>(*ch)) * 1099511628211ULL;
    }
    return seed;
}

class BandedAgainstDense : public ::testing::TestWithParam<RandomCase>
{};

// Every size from 1 to 50 unknowns: the banded path must leave the same bits in the
// whole solution vector, raise the same flags and stop at the same zero pivot as the
// dense elimination. Tridiagonal systems are also solved as pentadiagonal ones.
TEST_P(BandedAgainstDense, GivesTheSameBitsFlagsAndFaults)
{
    const RandomCase c = GetParam();
    Random random(CaseSeed(c.name));
    for (int n = 1; n <= MaxUnknowns; ++n) {
        for (int rep = 0; rep < c.systemsTimesSize / n; ++rep) {
            RandomSystem s;
            c.generate(random, s, n);
            const Outcome dense = Observe([&](NodeVector& x) { SolveLinearSystem(*s.matrix, x, s.rhs, n); });
            for (int width = c.bandWidth; width <= SystemBandWidth; ++width) {
                // The short steps against the general ones, and each against the dense elimination.
                const Outcome general = Observe([&](NodeVector& x) {
                    SolveBandedSystem(*s.matrix, x, s.rhs, n, width, width, nullptr, EliminationSteps::General);
                });
                const Outcome banded =
                    Observe([&](NodeVector& x) { SolveBandedSystem(*s.matrix, x, s.rhs, n, width, width); });
                for (const auto& [reference, what] : {std::pair{&general, "general steps"}, {&dense, "dense"}}) {
                    const int unknown = FirstDifference(banded, *reference, c.nanMatchesNan);
                    if (unknown >= 0 || banded.flags != reference->flags
                        || banded.zeroPivotColumn != reference->zeroPivotColumn) {
                        const int shown = std::max(unknown, 0);
                        FAIL() << c.name << ": n = " << n << ", system " << rep << ", band " << width << ", against "
                               << what << ": unknown " << unknown << " " << banded.solution[shown] << " vs "
                               << reference->solution[shown] << ", flags " << banded.flags << " vs " << reference->flags
                               << ", zero pivot " << banded.zeroPivotColumn << " vs " << reference->zeroPivotColumn;
                    }
                }
            }
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// The solvent passes of an increment solve one matrix for many right-hand sides and
// record its elimination once: replaying it for another right-hand side must leave
// the bits of a whole dense solve, and raise its flags but those of the matrix alone,
// which the recording solve raised.
TEST_P(BandedAgainstDense, ReplaysARecordedEliminationWithTheSameBits)
{
    const RandomCase c = GetParam();
    Random random(CaseSeed(c.name) + 1);
    for (int n = 1; n <= MaxUnknowns; ++n) {
        for (int rep = 0; rep < c.systemsTimesSize / (4 * n); ++rep) {
            RandomSystem s;
            c.generate(random, s, n);
            RandomSystem other;
            c.generate(random, other, n);
            for (int variant = 0; variant < 2 * (SystemBandWidth + 1 - c.bandWidth); ++variant) {
                const int width = c.bandWidth + variant / 2;
                const EliminationSteps steps = variant % 2 == 0 ? EliminationSteps::Short : EliminationSteps::General;
                auto record = std::make_unique<RecordedElimination>();
                const Outcome recorded = Observe([&](NodeVector& x) {
                    SolveBandedSystem(*s.matrix, x, s.rhs, n, width, width, record.get(), steps);
                });
                if (recorded.zeroPivotColumn >= 0) {
                    continue;
                }
                ASSERT_EQ(record->Size, n);
                // The replay leaves out the test of each multiplier where the record says
                // that none is zero: the record must say so exactly.
                bool hasZero = false;
                for (int k = 0; k < n; ++k) {
                    for (int i = 0; i < k; ++i) {
                        hasZero = hasZero || record->Above[k][i] == 0.0;
                    }
                }
                ASSERT_EQ(record->AboveHasZero, hasZero) << c.name << ": n = " << n;
                const Outcome dense = Observe([&](NodeVector& x) { SolveLinearSystem(*s.matrix, x, other.rhs, n); });
                const Outcome replayed = Observe([&](NodeVector& x) { SolveRecordedSystem(*record, x, other.rhs); });
                const int unknown = FirstDifference(replayed, dense, c.nanMatchesNan);
                if (unknown >= 0 || (replayed.flags & ~dense.flags) != 0
                    || (dense.flags & ~(replayed.flags | recorded.flags)) != 0) {
                    const int shown = std::max(unknown, 0);
                    FAIL() << c.name << ": n = " << n << ", system " << rep << ", band " << width << ": unknown "
                           << unknown << " " << replayed.solution[shown] << " vs " << dense.solution[shown]
                           << ", flags " << replayed.flags << " vs " << dense.flags << " (recording " << recorded.flags
                           << ")";
                }
            }
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

INSTANTIATE_TEST_SUITE_P(Systems, BandedAgainstDense,
                         ::testing::Values(RandomCase{"SolventLike", SolventLike, 1, 40000},
                                           RandomCase{"DominantTridiagonal", DominantTridiagonal, 1, 40000},
                                           RandomCase{"GeneralTridiagonal", GeneralTridiagonal, 1, 40000},
                                           RandomCase{"VanishingFill", VanishingFill, 1, 20000},
                                           RandomCase{"AwkwardTridiagonal", AwkwardBand<1, false>, 1, 20000},
                                           RandomCase{"HeatLike", HeatLike, 2, 40000},
                                           RandomCase{"GeneralPentadiagonal", GeneralPentadiagonal, 2, 40000},
                                           RandomCase{"AwkwardPentadiagonal", AwkwardBand<2, false>, 2, 20000},
                                           RandomCase{"AwkwardHeatShape", AwkwardHeatShape, 2, 20000},
                                           RandomCase{"NaNsInTheSystem", AwkwardBand<1, true>, 1, 10000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault flag the caller left raised stays raised through a solve, and the solve gives the
// bits it gives with the flags clear: the march relies on both, sending an increment with a
// flag up through its tested steps.
TEST(BandedAgainstDense, AFlagRaisedBeforeASolveStaysAndChangesNoBit)
{
    Random random(CaseSeed("FlagRaisedBefore"));
    for (int n = 1; n <= MaxUnknowns; ++n) {
        RandomSystem s;
        HeatLike(random, s, n);
        const auto solve = [&](NodeVector& x) { SolveBandedSystem(*s.matrix, x, s.rhs, n, 2, 2); };
        const Outcome clear = Observe(solve);
        for (const int flag : {FE_OVERFLOW, FE_INVALID, FE_DIVBYZERO}) {
            const Outcome raised = Observe([&](NodeVector& x) {
                std::feraiseexcept(flag);
                solve(x);
            });
            ASSERT_LT(FirstDifference(raised, clear, false), 0) << "n = " << n << ", flag " << flag;
            ASSERT_EQ(raised.flags & ArithmeticFaultFlags, (clear.flags | flag) & ArithmeticFaultFlags)
                << "n = " << n << ", flag " << flag;
        }
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// The systems of real runs: every increment's temperature system, and the solvent
// system of its last pass, in zones from cool to hot on 10 to 24 layers, solved by the
// banded elimination with its short steps and with the general ones only (and the solvent
// ones replayed for another right-hand side) and by the dense one: the same bits and the
// same flags.
TEST(BandedAgainstDense, SystemsRecordedFromRunsGiveTheSameBits)
{
    struct RunCase
    {
        int layers;
        double zIncrement, gas, heatCoeff;
    };
    const RunCase runs[] = {{10, 5.0, 60.0, 40.0},
                            {24, 2.0, 90.0, 60.0},
                            {12, 10.0, 120.0, 9.0},
                            {10, 1.0, 40.0, 200.0},
                            {17, 0.5, 150.0, 30.0}};
    int systems = 0;
    for (const RunCase& run : runs) {
        TRunParameters p = DefaultRunParameters();
        SetLayers(p, run.layers);
        p.ZIncrement = run.zIncrement;
        testing::SetZone(p, 180.0, run.gas, run.gas, 0.0, run.heatCoeff, run.heatCoeff);
        auto s = InitialisedState(p);
        s->StepIndex = 0;
        s->ZPosition = 0.0;
        testing::RecordingListener listener;
        const auto compare = [&](int n, int width, const char* what) {
            const auto matrix = std::make_unique<SystemMatrixType>(s->SystemMatrix);
            const NodeVector rhs = s->SystemRhs;
            const Outcome dense = Observe([&](NodeVector& x) { SolveLinearSystem(*matrix, x, rhs, n); });
            auto record = std::make_unique<RecordedElimination>();
            const Outcome banded =
                Observe([&](NodeVector& x) { SolveBandedSystem(*matrix, x, rhs, n, width, width, record.get()); });
            ASSERT_EQ(FirstDifference(banded, dense, false), -1) << what << " at z = " << s->ZPosition;
            ASSERT_EQ(banded.flags, dense.flags) << what << " at z = " << s->ZPosition;
            const Outcome general = Observe([&](NodeVector& x) {
                SolveBandedSystem(*matrix, x, rhs, n, width, width, nullptr, EliminationSteps::General);
            });
            ASSERT_EQ(FirstDifference(banded, general, false), -1)
                << what << " (general steps) at z = " << s->ZPosition;
            ASSERT_EQ(banded.flags, general.flags) << what << " (general steps) at z = " << s->ZPosition;
            NodeVector otherRhs = rhs;
            otherRhs[0] = otherRhs[0] * 0.75;
            const Outcome denseOther = Observe([&](NodeVector& x) { SolveLinearSystem(*matrix, x, otherRhs, n); });
            const Outcome replayed = Observe([&](NodeVector& x) { SolveRecordedSystem(*record, x, otherRhs); });
            ASSERT_EQ(FirstDifference(replayed, denseOther, false), -1) << what << " replayed at z = " << s->ZPosition;
            ++systems;
        };
        // A run that ends in a fault (the hot zone with the long increment) has given its
        // systems up to there.
        for (bool going = true; going;) {
            HeatTransferStep(p, *s);  // assembles this increment's temperature system
            compare(p.NodeCount, 2, "temperature system");
            try {
                going = MarchIncrement(p, *s, 1, listener) == IncrementOutcome::Accepted;
            } catch (const EngineFault&) {
                going = false;
            }
            compare(p.LayerCount, 1, "solvent system");
        }
    }
    EXPECT_GT(systems, 500);  // the runs went far enough to matter
    std::feclearexcept(FE_ALL_EXCEPT);
}

// The temperature system reaches two nodes to either side in rows the solvent system
// shares; a solvent pass after a heat step must leave nothing of it in its block, so
// that the matrix the engine keeps is the system it solved.
TEST(SystemBand, SolventPassKeepsNoEntryOfTheTemperatureSystem)
{
    TRunParameters p = DefaultRunParameters();
    SetLayers(p, 12);
    auto s = InitialisedState(p);
    HeatTransferStep(p, *s);
    ASSERT_NE(s->SystemMatrix[0][2], 0.0);
    for (int i = 0; i < p.NodeCount; ++i) {
        s->NewTemperatureProfile[i] = s->SystemSolution[i];
    }
    PrepareSolventIteration(p, *s);
    SolventTransferPass(p, *s);
    const int n = s->SystemSize;
    ASSERT_EQ(n, p.LayerCount);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (std::abs(i - j) > 1) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(s->SystemMatrix[i][j]), 0U) << i << ", " << j;
            }
        }
    }
}

TEST(SystemBand, ClearsTheBandOfTheLeadingBlockAndNothingElse)
{
    for (int n : {1, 2, 3, 4, 5, 6, 17, MaxUnknowns}) {
        auto a = std::make_unique<SystemMatrixType>();
        for (auto& row : *a) {
            row.fill(-1.0);
        }
        ClearSystemBand(*a, n);
        for (int i = 0; i < MaxNodes; ++i) {
            for (int j = 0; j < MaxNodes; ++j) {
                const bool inBand = i < n && j < n && std::abs(i - j) <= SystemBandWidth;
                EXPECT_EQ(std::bit_cast<std::uint64_t>((*a)[i][j]), std::bit_cast<std::uint64_t>(inBand ? 0.0 : -1.0))
                    << "n = " << n << ": " << i << ", " << j;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
