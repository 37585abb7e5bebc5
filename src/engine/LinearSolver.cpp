#include "engine/LinearSolver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include <emmintrin.h>

#include "engine/ArithmeticChecks.h"
#include "engine/DoublePair.h"

namespace velmora {

namespace {

// The updates of the rows above the pivot row run two rows at a time. An update whose
// multiplier m is exactly zero is skipped, as in the dense elimination, since
// target - 0 * p would turn -0.0 into +0.0 and an infinite p into a NaN. Where no
// multiplier is zero, nothing needs skipping; otherwise (Skip) the skip is made with bit
// masks instead of a branch: a skipped row multiplies by zero, which raises no flag,
// and keeps its value. Each value goes through exactly the operations written, one
// rounding each.
using Pair = DoublePair;
using PairMask = std::int64_t __attribute__((vector_size(16)));

inline Pair Select(PairMask mask, Pair yes, Pair no) noexcept
{
    return reinterpret_cast<Pair>((reinterpret_cast<PairMask>(yes) & mask) | (reinterpret_cast<PairMask>(no) & ~mask));
}

// old - m * p, and where Skip and m is +0.0 or -0.0, old.
template <bool Skip>
inline Pair Updated(Pair old, Pair m, Pair p) noexcept
{
    if constexpr (Skip) {
        const PairMask live = m != Pair{};
        return Select(live, old - m * Select(live, p, Pair{}), old);
    } else {
        return old - m * p;
    }
}

inline double UpdatedOne(bool skip, double old, double m, double p) noexcept
{
    return skip && m == 0.0 ? old : old - m * p;
}

// The rows above the pivot row, column by column: Columns[c][i] is the entry in column c
// of the row pivoted at step i. At step k, column k holds the multipliers of the rows above,
// and it is what a record keeps of the step (RecordedElimination::Above).
using AboveColumns = std::array<NodeVector, MaxUnknowns>;

// The pivot row of step k as normalised: F[d] for column k + d (d = 1 ... Reach), F[Reach + 1]
// the right-hand side. Live has bit d - 1 when column k + d was non-zero before the division
// (only those columns take part in the step's updates, even where the quotient underflowed),
// and bit Reach when the right-hand side was.
template <int Reach>
struct PivotRow
{
    std::array<double, Reach + 2> F;
    unsigned Live;
};

// A pivot row's entry v divided by the pivot, unless it is zero: then it keeps its value
// and its column stays out of the step's updates.
inline double Normalised(double v, double pivot, unsigned bit, unsigned& live) noexcept
{
    if (v != 0.0) {
        live |= bit;
        return v / pivot;
    }
    return v;
}

// Step k's update of the rows above the pivot row, the `count` rows pivoted before it: each
// takes its multiple of the pivot row in the live columns and the right-hand side. Column
// k + Reach lies beyond every earlier pivot row, so the rows above still hold +0.0 there:
// it is written, not read (0.0 - m * f where live, +0.0 elsewhere). A zero multiplier
// leaves its row as it is (Skip: some multiplier may be zero). Live is fixed at compile
// time, so that the rows run through exactly the step's operations, two at a time. Returns
// whether the new entries of column k + 1, the next step's multipliers, hold a zero.
template <int Reach, unsigned Live, bool Skip>
bool UpdateRowsAbove(AboveColumns& columns, NodeVector& aboveRhs, int k, int n, const PivotRow<Reach>& pivot, int count)
{
    constexpr unsigned RhsBit = 1U << Reach;
    const bool clearLast = k + Reach < n;
    const double* __restrict m = columns[k].data();
    std::array<double*, Reach + 1> column{};
    std::array<Pair, Reach + 2> factor;
    for (int d = 1; d <= Reach; ++d) {
        if ((Live & (1U << (d - 1))) != 0 || (d == Reach && clearLast)) {
            column[d] = columns[k + d].data();
        }
        factor[d] = Pair{pivot.F[d], pivot.F[d]};
    }
    factor[Reach + 1] = Pair{pivot.F[Reach + 1], pivot.F[Reach + 1]};
    double* __restrict r = aboveRhs.data();
    PairMask zero{};
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const Pair mm = LoadPair(m + i);
        for (int d = 1; d <= Reach; ++d) {
            if ((Live & (1U << (d - 1))) != 0) {
                const Pair old = d == Reach ? Pair{} : LoadPair(column[d] + i);
                const Pair updated = Updated<Skip>(old, mm, factor[d]);
                StorePair(column[d] + i, updated);
                if (d == 1) {
                    zero |= updated == Pair{};
                }
            } else if (d == Reach && clearLast) {
                StorePair(column[d] + i, Pair{});
            }
        }
        if constexpr ((Live & RhsBit) != 0) {
            StorePair(r + i, Updated<Skip>(LoadPair(r + i), mm, factor[Reach + 1]));
        }
    }
    bool zeroInTail = false;
    if (i < count) {
        const double mi = m[i];
        for (int d = 1; d <= Reach; ++d) {
            if ((Live & (1U << (d - 1))) != 0) {
                const double old = d == Reach ? 0.0 : column[d][i];
                column[d][i] = UpdatedOne(Skip, old, mi, pivot.F[d]);
                if (d == 1) {
                    zeroInTail = column[d][i] == 0.0;
                }
            } else if (d == Reach && clearLast) {
                column[d][i] = 0.0;
            }
        }
        if constexpr ((Live & RhsBit) != 0) {
            r[i] = UpdatedOne(Skip, r[i], mi, pivot.F[Reach + 1]);
        }
    }
    return (zero[0] | zero[1]) != 0 || zeroInTail;
}

template <int Reach>
using UpdateAbove = bool (*)(AboveColumns&, NodeVector&, int, int, const PivotRow<Reach>&, int);

template <int Reach, bool Skip, unsigned... Live>
constexpr std::array<UpdateAbove<Reach>, sizeof...(Live)> UpdatesAbove(std::integer_sequence<unsigned, Live...>)
{
    return {&UpdateRowsAbove<Reach, Live, Skip>...};
}

// The update of the rows above for each set of live columns, without and with the test of
// each multiplier.
template <int Reach>
struct UpdatesAboveByLive
{
    static constexpr auto Patterns = std::make_integer_sequence<unsigned, 2U << Reach>{};
    static constexpr std::array<UpdateAbove<Reach>, (2U << Reach)> Plain = UpdatesAbove<Reach, false>(Patterns);
    static constexpr std::array<UpdateAbove<Reach>, (2U << Reach)> Skipping = UpdatesAbove<Reach, true>(Patterns);
};

// True when one of the first `count` entries is zero.
inline bool AnyZero(const double* m, int count) noexcept
{
    PairMask zero{};
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        zero |= LoadPair(m + i) == Pair{};
    }
    return (zero[0] | zero[1]) != 0 || (i < count && m[i] == 0.0);
}

// The rows already pivoted. Each step's pivot row joins them as soon as it is normalised
// (Join; an elimination that keeps no record joins them all only if it takes the steps by
// columns); the rows above take their multiples of the later pivot rows afterwards, step by
// step (TakeSteps, or TakeAllStepsByRows): a pivot row depends only on the rows at and below
// its position, so this makes every operation of the dense elimination, each value's in its
// order. Row i ends with its right-hand side in Rhs()[i]. Common is the set of live columns of
// most steps, whose update is made in line.
template <int Reach, unsigned Common>
class RowsAbove
{
public:
    explicit RowsAbove(AboveColumns& columns) noexcept
        : columns_(columns)
    {
    }

    // Step k's pivot row, to be normalised in place and then joined.
    PivotRow<Reach>& Next(int k) noexcept { return pivots_[k]; }

    void Join(int k, int n) noexcept
    {
        const PivotRow<Reach>& f = pivots_[k];
        if (k + Reach < n) {
            for (int d = 1; d <= Reach; ++d) {
                columns_[k + d][k] = f.F[d];
            }
        } else {
            for (int d = 1; k + d < n; ++d) {
                columns_[k + d][k] = f.F[d];
            }
        }
        rhs_[k] = f.F[Reach + 1];
    }

    // The updates of steps 1 ... steps - 1 of the rows above each.
    void TakeSteps(int steps, int n)
    {
        // Whether a multiplier of step k (column k above it) is zero; column 1 has only
        // row 0's own entry.
        bool zeroHere = steps > 1 && pivots_[0].F[1] == 0.0;
        for (int k = 1; k < steps; ++k) {
            const PivotRow<Reach>& f = pivots_[k];
            if (!zeroHere && f.Live == Common) {
                // Column k + 1 is live: its new entries hold the next step's multipliers.
                zeroHere = CommonStep(k, n, f) || (k + 1 < n && f.F[1] == 0.0);
                continue;
            }
            anyZero_ = anyZero_ || zeroHere;
            const auto& updates = zeroHere ? UpdatesAboveByLive<Reach>::Skipping : UpdatesAboveByLive<Reach>::Plain;
            bool zeroNext = updates[f.Live](columns_, rhs_, k, n, f, k);
            if ((f.Live & 1U) == 0) {
                // Column k + 1 keeps its entries where the pivot row has none there.
                zeroNext = k + 1 < n && AnyZero(columns_[k + 1].data(), k);
            }
            zeroHere = zeroNext || (k + 1 < n && f.F[1] == 0.0);
        }
    }

    // Join for each of steps 0 ... steps - 1, when they were not joined as they were made.
    void JoinAll(int steps, int n) noexcept
    {
        for (int k = 0; k < steps; ++k) {
            Join(k, n);
        }
    }

    // All n steps' updates of the rows above, for an elimination that keeps no record, with
    // each row's right-hand side written to solution. Each row above takes its updates on its
    // own, from its pivot row to the last step: its entries in the columns still to come travel
    // in registers from step to step, four rows at a time, instead of through the columns
    // (StepsByRows). Where that cannot be shown to give every bit of TakeSteps, the flags go
    // back to what they were and the steps are taken by columns.
    void TakeAllStepsByRows(int n, NodeVector& solution)
    {
        const int flags = RaisedArithmeticFlags();
        if (flags == 0 && StepsByRows(n, solution) && RaisedArithmeticFlags() == 0) {
            return;
        }
        RestoreArithmeticFlags(flags);
        JoinAll(n, n);
        TakeSteps(n, n);
        for (int i = 0; i < n; ++i) {
            solution[i] = rhs_[i];
        }
    }

    const NodeVector& Rhs() const noexcept { return rhs_; }
    bool AnyZeroMultiplier() const noexcept { return anyZero_; }

private:
    // Columns k + 1 ... k + Lead and the right-hand side live, column k + Reach cleared.
    static constexpr int Lead = std::countr_one(Common);
    static_assert(Lead < Reach && Common == ((1U << Reach) | ((1U << Lead) - 1U)));

    // UpdateRowsAbove for the common live columns with no zero multiplier, written out:
    // column k + d of the rows above is Stride * d entries on from column k.
    bool CommonStep(int k, int n, const PivotRow<Reach>& f) noexcept
    {
        constexpr int Stride = MaxNodes;
        double* __restrict base = columns_[k].data();
        double* __restrict r = rhs_.data();
        std::array<Pair, Lead + 1> factor;
        for (int d = 1; d <= Lead; ++d) {
            factor[d] = Pair{f.F[d], f.F[d]};
        }
        const Pair rhsFactor = {f.F[Reach + 1], f.F[Reach + 1]};
        const bool clearLast = k + Reach < n;
        PairMask zero{};
        int i = 0;
        for (; i + 2 <= k; i += 2) {
            const Pair m = LoadPair(base + i);
            for (int d = 1; d <= Lead; ++d) {
                const Pair updated = LoadPair(base + d * Stride + i) - m * factor[d];
                StorePair(base + d * Stride + i, updated);
                if (d == 1) {
                    zero |= updated == Pair{};
                }
            }
            StorePair(r + i, LoadPair(r + i) - m * rhsFactor);
            if (clearLast) {
                StorePair(base + Reach * Stride + i, Pair{});
            }
        }
        bool zeroInTail = false;
        if (i < k) {
            const double m = base[i];
            for (int d = 1; d <= Lead; ++d) {
                base[d * Stride + i] = base[d * Stride + i] - m * f.F[d];
            }
            zeroInTail = base[Stride + i] == 0.0;
            r[i] = r[i] - m * f.F[Reach + 1];
            if (clearLast) {
                base[Reach * Stride + i] = 0.0;
            }
        }
        return (zero[0] | zero[1]) != 0 || zeroInTail;
    }

    // A settled row above before step k: its entries in columns k (the step's multiplier M)
    // and k + 1 (C), +0.0 in the columns past them, and its right-hand side R. V is double for
    // one row, Pair for two side by side.
    template <class V>
    struct Settled
    {
        V M, C, R;
    };

    // The factors of a step side by side: F[1], F[2] and the right-hand side.
    using StepFactors = std::array<Pair, 3>;

    static double Lane(const Pair& v, double) noexcept { return v[0]; }
    static Pair Lane(const Pair& v, Pair) noexcept { return v; }
    static void NoteZero(bool& zero, double v) noexcept { zero = zero || v == 0.0; }
    static void NoteZero(Pair& zero, Pair v) noexcept
    {
        zero = reinterpret_cast<Pair>(_mm_or_pd(zero, _mm_cmpeq_pd(v, Pair{})));
    }

    // Step k of a settled row: column k + 1 takes m F[1], column k + 2 (+0.0 before) m F[2].
    template <class V, class Mask>
    static void SettledStep(Settled<V>& w, const StepFactors& f, Mask& zero) noexcept
    {
        const V m = w.M;
        NoteZero(zero, m);
        w.M = w.C - m * Lane(f[0], V{});
        w.C = V{} - m * Lane(f[1], V{});
        w.R = w.R - m * Lane(f[2], V{});
    }

    // Steps k and k + 1 of a settled row (f and g their factors): the entry that becomes the
    // multiplier and the one that becomes the next column change places in between, so that
    // neither is copied.
    template <class V, class Mask>
    static void TwoSettledSteps(Settled<V>& w, const StepFactors& f, const StepFactors& g, Mask& zero) noexcept
    {
        V m = w.M;
        V c = w.C;
        V r = w.R;
        NoteZero(zero, m);
        const V t1 = m * Lane(f[0], V{});
        const V t2 = m * Lane(f[1], V{});
        r = r - m * Lane(f[2], V{});
        c = c - t1;    // the multiplier of step k + 1
        m = V{} - t2;  // its next column
        NoteZero(zero, c);
        const V u1 = c * Lane(g[0], V{});
        const V u2 = c * Lane(g[1], V{});
        r = r - c * Lane(g[2], V{});
        w = {m - u1, V{} - u2, r};
    }

    // Steps `from` ... n - 1 of a settled row.
    template <class V, class Mask>
    static void SettledSteps(Settled<V>& w, const StepFactors* factors, int from, int n, Mask& zero) noexcept
    {
        int k = from;
        for (; k + 2 <= n; k += 2) {
            TwoSettledSteps(w, factors[k], factors[k + 1], zero);
        }
        if (k < n) {
            SettledStep(w, factors[k], zero);
        }
    }

    // Row i as its pivot row leaves it; false where an entry past column i + 2 is not +0.0
    // (its bits, not only its value).
    bool StartOfRow(int i, Settled<double>& w) const noexcept
    {
        const PivotRow<Reach>& f = pivots_[i];
        w = {f.F[1], f.F[2], f.F[Reach + 1]};
        std::uint64_t past = 0;
        for (int d = 3; d <= Reach; ++d) {
            past |= std::bit_cast<std::uint64_t>(f.F[d]);
        }
        return past == 0;
    }

    // TakeAllStepsByRows, where the flags were clear before it; false where it cannot give the
    // bits of TakeSteps: a row above that is not settled from its pivot row on, a step that
    // does not suit settled rows, a pivot row's entry that is not finite, a zero multiplier.
    // The caller then tests the flags: still clear, every multiplier was finite.
    //
    // Every step suits settled rows whose live columns are F[1], F[2] and the right-hand side,
    // or fewer where a missing one is F[2] or lies past the last column (a settled pivot row
    // has no other: its entries past column k + 2 are +0.0). Such a step's update
    // of a settled row is then the one the step makes, or one more that takes m * (+-0.0), no
    // flag while m is finite: past the last column nothing reads the entry, and in column
    // k + 2 the entry is +0.0 - (+-0.0), which is +0.0, the entry the step leaves there.
    bool StepsByRows(int n, NodeVector& solution) const noexcept
    {
        constexpr unsigned SecondColumn = 2U;                 // the live bit of F[2]
        constexpr unsigned StepColumns = (1U << Reach) - 1U;  // the live bits of F[1] ... F[Reach]
        static_assert(Reach == 4 && Common == (1U | SecondColumn | (1U << Reach)));
        std::array<StepFactors, MaxUnknowns> factors;
        unsigned unsuited = 0;  // columns a settled row needs that a step leaves out
        // F[1] and F[2] of every pivot row times zero: +-0.0 while they are finite (a NaN
        // among them would reach a multiplier without raising a flag).
        Pair finite = Pair{pivots_[0].F[1], pivots_[0].F[2]} * Pair{};
        // Step k, where beyond has the columns past the last one among its four.
        const auto plan = [&](int k, unsigned beyond) {
            const PivotRow<Reach>& f = pivots_[k];
            unsuited |= Common & ~(f.Live | beyond | SecondColumn);
            factors[k] = {Pair{f.F[1], f.F[1]}, Pair{f.F[2], f.F[2]}, Pair{f.F[Reach + 1], f.F[Reach + 1]}};
            finite = finite + Pair{f.F[1], f.F[2]} * Pair{};
        };
        const int reachAll = std::max(1, n - Reach);  // the first step whose columns pass the last one
        for (int k = 1; k < reachAll; ++k) {
            plan(k, 0U);
        }
        for (int k = reachAll; k < n; ++k) {
            plan(k, (StepColumns << (n - 1 - k)) & StepColumns);
        }
        if (unsuited != 0 || !(finite[0] == 0.0 && finite[1] == 0.0)) {
            return false;
        }
        bool zeroOne = false;
        Pair zeroTwo{};
        // Rows i and i + 1 side by side from step i + 2 on, row i alone at step i + 1.
        const auto startPair = [&](int i, Settled<Pair>& pair) {
            Settled<double> first;
            Settled<double> second;
            const bool firstSettled = StartOfRow(i, first);
            const bool settled = StartOfRow(i + 1, second) && firstSettled;
            SettledStep(first, factors[i + 1], zeroOne);
            pair = {Pair{first.M, second.M}, Pair{first.C, second.C}, Pair{first.R, second.R}};
            return settled;
        };
        int i = 0;
        // Four rows at a time: two chains of steps side by side.
        for (; i + 4 < n; i += 4) {
            Settled<Pair> upper;
            Settled<Pair> lower;
            if (!startPair(i, upper) || !startPair(i + 2, lower)) {
                return false;
            }
            TwoSettledSteps(upper, factors[i + 2], factors[i + 3], zeroTwo);
            int k = i + 4;
            for (; k + 2 <= n; k += 2) {
                TwoSettledSteps(upper, factors[k], factors[k + 1], zeroTwo);
                TwoSettledSteps(lower, factors[k], factors[k + 1], zeroTwo);
            }
            if (k < n) {
                SettledStep(upper, factors[k], zeroTwo);
                SettledStep(lower, factors[k], zeroTwo);
            }
            solution[i] = upper.R[0];
            solution[i + 1] = upper.R[1];
            solution[i + 2] = lower.R[0];
            solution[i + 3] = lower.R[1];
        }
        for (; i + 2 < n; i += 2) {
            Settled<Pair> pair;
            if (!startPair(i, pair)) {
                return false;
            }
            SettledSteps(pair, factors.data(), i + 2, n, zeroTwo);
            solution[i] = pair.R[0];
            solution[i + 1] = pair.R[1];
        }
        for (; i < n; ++i) {
            Settled<double> row;
            if (!StartOfRow(i, row)) {
                return false;
            }
            SettledSteps(row, factors.data(), i + 1, n, zeroOne);
            solution[i] = row.R;
        }
        return !zeroOne && _mm_movemask_pd(zeroTwo) == 0;
    }

    AboveColumns& columns_;
    std::array<PivotRow<Reach>, MaxUnknowns> pivots_;
    NodeVector rhs_;
    bool anyZero_ = false;  // a multiplier of some step was zero
};

// The general step of the banded elimination on a window of Lower + 1 rows: row q holds
// the entries of position k + q in columns k ... k + Reach, then its right-hand side.
// Pivot search, exchange, normalisation, the updates of the rows below, and the move to
// step k + 1: column k + 1 + Reach comes in as +0.0 for the rows staying, and row
// k + 1 + Lower comes in with its band (+0.0 past column n - 1, and all +0.0 past position
// n - 1). Returns the normalised pivot row.
template <int Lower, int Upper>
struct GeneralWindow
{
    static constexpr int Reach = Lower + Upper;
    static constexpr int Rhs = Reach + 1;
    using Row = std::array<double, Reach + 2>;
    std::array<Row, Lower + 1> W;   // set by the caller before the first step
    bool LastRowUntouched = false;  // the step left the window's last row as the matrix holds it

    PivotRow<Reach> Step(const SystemMatrixType& matrix, const NodeVector& rhs, int n, int k,
                         RecordedElimination* record)
    {
        // The pivot search compares exactly the candidates that the dense search can
        // find non-zero, so that a NaN raises the same flag.
        const int below = std::min(Lower, n - 1 - k);
        int p = 0;
        double largest = std::fabs(W[0][0]);
        for (int q = 1; q <= Lower; ++q) {
            if (q <= below) {
                const double magnitude = std::fabs(W[q][0]);
                if (magnitude > largest) {
                    p = q;
                    largest = magnitude;
                }
            }
        }
        if (p != 0) {
            std::swap(W[0], W[p]);
        }
        const double pivot = W[0][0];
        if (pivot == 0.0) {
            throw ZeroPivotFault(k, n);
        }
        if (record != nullptr) {
            RecordedElimination::Step& step = record->Steps[k];
            step.Exchange = p;
            step.Pivot = pivot;
            for (int q = 1; q <= Lower; ++q) {
                step.Below[q] = W[q][0];
            }
        }
        LastRowUntouched = p != Lower && W[Lower][0] == 0.0;
        PivotRow<Reach> f;
        f.Live = 0;
        for (int d = 1; d <= Rhs; ++d) {
            f.F[d] = Normalised(W[0][d], pivot, 1U << (d - 1), f.Live);
        }
        for (int q = 1; q <= Lower; ++q) {
            Row& row = W[q];
            const double multiplier = row[0];
            if (multiplier == 0.0) {
                continue;
            }
            for (int d = 1; d <= Rhs; ++d) {
                if ((f.Live & (1U << (d - 1))) != 0) {
                    row[d] = row[d] - multiplier * f.F[d];
                }
            }
        }
        for (int q = 0; q < Lower; ++q) {
            for (int c = 0; c < Reach; ++c) {
                W[q][c] = W[q + 1][c + 1];
            }
            W[q][Reach] = 0.0;
            W[q][Rhs] = W[q + 1][Rhs];
        }
        const int s = k + 1 + Lower;
        Row& incoming = W[Lower];
        incoming = {};
        if (s < n) {
            for (int c = 0; c <= Reach && k + 1 + c < n; ++c) {
                incoming[c] = matrix[s][k + 1 + c];
            }
            incoming[Rhs] = rhs[s];
        }
        return f;
    }
};

// Whether a recorded tridiagonal elimination is Plain (RecordedElimination::Plain).
bool PlainSteps(const RecordedElimination& record, int n) noexcept
{
    bool plain = true;
    for (int k = 0; k < n; ++k) {
        plain = plain && record.Steps[k].Exchange == 0 && (k + 1 == n || record.Steps[k].Below[1] != 0.0);
    }
    return plain;
}

// The right-hand side's part of a recorded tridiagonal elimination (ReplayElimination<1>).
void ReplayTridiagonal(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs, int n);

// The replay of a Plain record whose pivot rows' values x are made (live: none was zero);
// otherwise the whole replay.
void FinishPlainReplay(const RecordedElimination& record, const NodeVector& x, bool live, NodeVector& solution,
                       const NodeVector& rhs, int n);

// The matrix's part of the tridiagonal elimination, recorded, for the systems the march
// builds: no step exchanges rows, and each step's pivot, its multiplier for the row below and
// its pivot row's entry right of the pivot are non-zero and the normalised entry finite. Then
// the pivot row of step k is row k as the step before left it, its normalised entry
// f_k = a[k][k+1] / pivot is all the rows above take from it besides the right-hand side, and
// the multipliers of the rows above follow column by column: position k's own f_k at step
// k + 1, and 0.0 - m f_k for the multiplier m of an earlier row at step k: exactly what the
// elimination computes, where a zero multiplier's skipped update would leave the same +0.0.
// The right-hand side's operations are the replay's; the pivot rows' values, the first part of
// them, are made here beside the pivots into x (live: no value was zero, so that none of
// their divisions was skipped; the replay makes them again otherwise). Returns false, having
// recorded nothing to rely on, for a system that is not of this kind; every operation made up
// to then is one that the elimination makes as well, so the flags it raised are raised there
// too.
bool RecordPlainTridiagonal(const SystemMatrixType& matrix, int n, RecordedElimination& record, const NodeVector& rhs,
                            NodeVector& x, bool& live)
{
    auto& above = record.Above;
    double pivot = matrix[0][0];
    PairMask zero{};
    bool zeroInTail = false;
    double here = rhs[0];
    live = true;
    for (int k = 0; k + 1 < n; ++k) {
        const double below = matrix[k + 1][k];
        const double right = matrix[k][k + 1];
        if (std::fabs(below) > std::fabs(pivot) || pivot == 0.0 || below == 0.0 || right == 0.0) {
            return false;
        }
        const double f = right / pivot;
        if (!std::isfinite(f)) {
            return false;
        }
        RecordedElimination::Step& step = record.Steps[k];
        step.Exchange = 0;
        step.Pivot = pivot;
        step.Below[1] = below;
        // The replay's value of pivot row k, made as soon as its pivot is known, so that its
        // chain of divisions runs beside the pivots' own.
        if (live) {
            if (here == 0.0) {
                live = false;
            } else {
                here = here / pivot;
                x[k] = here;
                here = rhs[k + 1] - below * here;
            }
        }
        pivot = matrix[k + 1][k + 1] - below * f;
        // Step k's update of the rows above (their multipliers in column k), then position
        // k's own entry: column k + 1.
        const double* __restrict m = above[k].data();
        double* __restrict next = above[k + 1].data();
        const Pair factor = {f, f};
        for (int i = 0; i + 2 <= k; i += 2) {
            const Pair updated = Pair{} - LoadPair(m + i) * factor;
            StorePair(next + i, updated);
            zero |= updated == Pair{};
        }
        if (k % 2 == 1) {
            next[k - 1] = 0.0 - m[k - 1] * f;
            zeroInTail = zeroInTail || next[k - 1] == 0.0;
        }
        next[k] = f;
        zeroInTail = zeroInTail || f == 0.0;
    }
    if (pivot == 0.0) {
        return false;
    }
    RecordedElimination::Step& last = record.Steps[n - 1];
    last.Exchange = 0;
    last.Pivot = pivot;
    last.Below[1] = 0.0;
    if (live) {
        live = here != 0.0;
        if (live) {
            x[n - 1] = here / pivot;
        }
    }
    record.AboveHasZero = (zero[0] | zero[1]) != 0 || zeroInTail;
    record.Plain = true;
    return true;
}

// The banded elimination of a tridiagonal system (one diagonal either side). The window is
// two rows: position k's row, with its entries in columns k ... k + 2 (the third filled in
// by an exchange), and row k + 1 as the matrix holds it.
template <bool Record, bool Short>
void EliminateTridiagonal(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
                          RecordedElimination* record)
{
    if constexpr (Short) {
        RecordedElimination own;
        RecordedElimination& plain = Record ? *record : own;
        NodeVector x;
        bool live = false;
        if (RecordPlainTridiagonal(matrix, n, plain, rhs, x, live)) {
            FinishPlainReplay(plain, x, live, solution, rhs, n);
            return;
        }
    }
    AboveColumns local;
    RowsAbove<2, 5U> above(Record ? record->Above : local);
    if constexpr (!Short) {
        GeneralWindow<1, 1> general;
        general.W = {};
        for (int q = 0; q <= 1 && q < n; ++q) {
            for (int c = 0; c <= q + 1 && c < n; ++c) {
                general.W[q][c] = matrix[q][c];
            }
            general.W[q][3] = rhs[q];
        }
        for (int k = 0; k < n; ++k) {
            try {
                above.Next(k) = general.Step(matrix, rhs, n, k, Record ? record : nullptr);
            } catch (const ZeroPivotFault&) {
                above.TakeSteps(k, n);
                throw;
            }
            above.Join(k, n);
        }
        above.TakeSteps(n, n);
        for (int i = 0; i < n; ++i) {
            solution[i] = above.Rhs()[i];
        }
        if constexpr (Record) {
            record->AboveHasZero = above.AnyZeroMultiplier();
            record->Plain = PlainSteps(*record, n);
        }
        return;
    }
    double a0 = matrix[0][0];
    double a1 = n > 1 ? matrix[0][1] : 0.0;
    double a2 = 0.0;
    double ar = rhs[0];
    for (int k = 0; k < n; ++k) {
        double b0 = 0.0;
        double b1 = 0.0;
        double b2 = 0.0;
        double br = 0.0;
        int p = 0;
        if (k + 1 < n) {
            b0 = matrix[k + 1][k];
            b1 = matrix[k + 1][k + 1];
            b2 = k + 2 < n ? matrix[k + 1][k + 2] : 0.0;
            br = rhs[k + 1];
            if (std::fabs(b0) > std::fabs(a0)) {
                p = 1;
                std::swap(a0, b0);
                std::swap(a1, b1);
                std::swap(a2, b2);
                std::swap(ar, br);
            }
        }
        const double pivot = a0;
        if (pivot == 0.0) {
            above.TakeSteps(k, n);
            throw ZeroPivotFault(k, n);
        }
        if constexpr (Record) {
            RecordedElimination::Step& step = record->Steps[k];
            step.Exchange = p;
            step.Pivot = pivot;
            step.Below[1] = b0;
        }
        PivotRow<2>& f = above.Next(k);
        f.Live = 0;
        f.F[1] = Normalised(a1, pivot, 1U, f.Live);
        f.F[2] = Normalised(a2, pivot, 2U, f.Live);
        f.F[3] = Normalised(ar, pivot, 4U, f.Live);
        if (b0 != 0.0) {
            if ((f.Live & 1U) != 0) {
                b1 = b1 - b0 * f.F[1];
            }
            if ((f.Live & 2U) != 0) {
                b2 = b2 - b0 * f.F[2];
            }
            if ((f.Live & 4U) != 0) {
                br = br - b0 * f.F[3];
            }
        }
        above.Join(k, n);
        a0 = b1;
        a1 = b2;
        a2 = 0.0;
        ar = br;
    }
    above.TakeSteps(n, n);
    for (int i = 0; i < n; ++i) {
        solution[i] = above.Rhs()[i];
    }
    if constexpr (Record) {
        record->AboveHasZero = above.AnyZeroMultiplier();
        record->Plain = PlainSteps(*record, n);
    }
}

// The banded elimination of a system with two diagonals either side. The march's
// temperature system reaches that far only in the rows of the two faces and the interface;
// elsewhere its rows are tridiagonal, and there a step needs no more than the row at the
// pivot position (entries in columns k ... k + 2, +0.0 beyond) and row k + 1 as the matrix
// holds it, while row k + 2, zero in column k, is neither a pivot candidate that could win
// nor a row to update. Those steps are made on these two rows alone; the others, from the
// row whose column-k entry is not zero until the window holds only such rows again, by the
// general step on the whole window. Both make the same operations on the same values.
template <bool Record, bool Short>
void EliminatePentadiagonal(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
                            RecordedElimination* record)
{
    AboveColumns local;
    RowsAbove<4, 19U> above(Record ? record->Above : local);
    GeneralWindow<2, 2> general;
    // The row at the pivot position while the steps are the short ones: columns k ... k + 2
    // and the right-hand side (+0.0 in columns k + 3 and k + 4).
    double a0 = matrix[0][0];
    double a1 = n > 1 ? matrix[0][1] : 0.0;
    double a2 = n > 2 ? matrix[0][2] : 0.0;
    double ar = rhs[0];
    int k = 0;
    while (k < n) {
        for (; Short && k + 3 < n && matrix[k + 2][k] == 0.0; ++k) {
            double b0 = matrix[k + 1][k];
            double b1 = matrix[k + 1][k + 1];
            double b2 = matrix[k + 1][k + 2];
            double b3 = matrix[k + 1][k + 3];
            double br = rhs[k + 1];
            double a3 = 0.0;
            int p = 0;
            // Row k + 2's candidate is +0.0: comparing it can neither win nor raise a flag
            // that the comparison of row k + 1's did not.
            if (std::fabs(b0) > std::fabs(a0)) {
                p = 1;
                std::swap(a0, b0);
                std::swap(a1, b1);
                std::swap(a2, b2);
                std::swap(a3, b3);
                std::swap(ar, br);
            }
            const double pivot = a0;
            if (pivot == 0.0) {
                above.JoinAll(Record ? 0 : k, n);
                above.TakeSteps(k, n);
                throw ZeroPivotFault(k, n);
            }
            if constexpr (Record) {
                RecordedElimination::Step& step = record->Steps[k];
                step.Exchange = p;
                step.Pivot = pivot;
                step.Below[1] = b0;
                step.Below[2] = matrix[k + 2][k];
            }
            unsigned live = 0;
            const double f1 = Normalised(a1, pivot, 1U, live);
            const double f2 = Normalised(a2, pivot, 2U, live);
            const double f3 = Normalised(a3, pivot, 4U, live);
            const double fr = Normalised(ar, pivot, 16U, live);
            PivotRow<4>& f = above.Next(k);
            f.F = {0.0, f1, f2, f3, 0.0, fr};
            f.Live = live;
            if (b0 != 0.0) {
                if ((live & 1U) != 0) {
                    b1 = b1 - b0 * f1;
                }
                if ((live & 2U) != 0) {
                    b2 = b2 - b0 * f2;
                }
                if ((live & 4U) != 0) {
                    b3 = b3 - b0 * f3;
                }
                if ((live & 16U) != 0) {
                    br = br - b0 * fr;
                }
            }
            if constexpr (Record) {
                above.Join(k, n);
            }
            a0 = b1;
            a1 = b2;
            a2 = b3;
            ar = br;
        }
        if (k >= n) {
            break;
        }
        // The window of the general step, as the short steps leave it.
        auto& w = general.W;
        w[0] = {a0, a1, a2, 0.0, 0.0, ar};
        w[1] = {};
        w[2] = {};
        for (int q = 1; q <= 2 && k + q < n; ++q) {
            for (int c = 0; c <= 4 && k + c < n && c <= q + 2; ++c) {
                w[q][c] = matrix[k + q][k + c];
            }
            w[q][5] = rhs[k + q];
        }
        // General steps until row k + 2 is left as the matrix holds it and the row at the
        // next pivot position reaches no further than the short steps take.
        for (bool general_steps = true; general_steps && k < n; ++k) {
            try {
                above.Next(k) = general.Step(matrix, rhs, n, k, Record ? record : nullptr);
            } catch (const ZeroPivotFault&) {
                above.JoinAll(Record ? 0 : k, n);
                above.TakeSteps(k, n);
                throw;
            }
            if constexpr (Record) {
                above.Join(k, n);
            }
            general_steps = !(Short && general.LastRowUntouched && w[0][3] == 0.0 && w[0][4] == 0.0);
        }
        a0 = w[0][0];
        a1 = w[0][1];
        a2 = w[0][2];
        ar = w[0][5];
    }
    if constexpr (Record) {
        above.TakeSteps(n, n);
        for (int i = 0; i < n; ++i) {
            solution[i] = above.Rhs()[i];
        }
        record->AboveHasZero = above.AnyZeroMultiplier();
        record->Plain = false;
    } else {
        above.TakeAllStepsByRows(n, solution);
    }
}

}  // namespace

ZeroPivotFault::ZeroPivotFault(int column, int size)
    : EngineFault("zero pivot in column " + std::to_string(column) + " of a linear system of " + std::to_string(size)
                  + " unknowns (the system is singular)"),
      column_(column),
      size_(size)
{
}

// The elimination is the plain Gauss-Jordan scheme: for each column k the pivot is the
// row of largest magnitude (earliest position on ties), the pivot row is divided by
// the pivot over columns k+1 ... n, and every other row subtracts its multiple of it.
// The engine's systems are banded, so most multipliers and most pivot-row entries
// are exactly zero; an update with a zero factor cannot change a value, so those are
// skipped, and the pivot row's non-zero columns are gathered once per k.
void SolveLinearSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, std::uint8_t n)
{
    if (n > MaxUnknowns) {
        throw EngineFault("a linear system of " + std::to_string(n) + " unknowns exceeds the solver's "
                          + std::to_string(MaxUnknowns) + " (at most 24 layers)");
    }

    // Working storage for this call only; just the leading n x (n + 1) block is used.
    SystemMatrixType work;
    std::array<std::uint8_t, MaxNodes> rowOrder;
    std::array<std::uint8_t, MaxNodes> pivotColumns;

    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            work[i][j] = matrix[i][j];
        }
        work[i][n] = rhs[i];
        rowOrder[i] = static_cast<std::uint8_t>(i);
    }

    for (int k = 0; k < n; ++k) {
        int p = k;
        double largest = std::fabs(work[rowOrder[k]][k]);
        for (int j = k + 1; j < n; ++j) {
            const double magnitude = std::fabs(work[rowOrder[j]][k]);
            if (magnitude > largest) {
                p = j;
                largest = magnitude;
            }
        }
        std::swap(rowOrder[k], rowOrder[p]);
        const int r = rowOrder[k];
        auto& pivotRow = work[r];
        const double pivot = pivotRow[k];
        if (pivot == 0.0) {
            throw ZeroPivotFault(k, n);
        }

        int columnCount = 0;
        for (int j = k + 1; j <= n; ++j) {
            if (pivotRow[j] != 0.0) {
                pivotRow[j] = pivotRow[j] / pivot;
                pivotColumns[columnCount++] = static_cast<std::uint8_t>(j);
            }
        }

        // Every row but the pivot row, before and after position k alike; the order
        // of the rows does not matter since each row's update reads only itself and
        // the pivot row.
        for (int s = 0; s < n; ++s) {
            if (s == r) {
                continue;
            }
            auto& row = work[s];
            const double multiplier = row[k];
            if (multiplier == 0.0) {
                continue;
            }
            for (int c = 0; c < columnCount; ++c) {
                const int j = pivotColumns[c];
                row[j] = row[j] - multiplier * pivotRow[j];
            }
        }
    }

    for (int i = 0; i < n; ++i) {
        solution[i] = work[rowOrder[i]][n];
    }
}

void SolveBandedSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, std::uint8_t n,
                       int lower, int upper, RecordedElimination* record, EliminationSteps steps)
{
    const int width = std::max(lower, upper);
    if (n > MaxUnknowns || width > 2) {
        if (record != nullptr) {
            record->Size = 0;
        }
        SolveLinearSystem(matrix, solution, rhs, n);
        return;
    }
    if (record != nullptr) {
        record->Size = 0;  // until the elimination is through
        record->Lower = width <= 1 ? 1 : 2;
    }
    if (n == 0) {
        return;
    }
    const auto eliminate = [&]<bool Short>() {
        if (width <= 1) {
            if (record != nullptr) {
                EliminateTridiagonal<true, Short>(matrix, solution, rhs, n, record);
            } else {
                EliminateTridiagonal<false, Short>(matrix, solution, rhs, n, record);
            }
        } else if (record != nullptr) {
            EliminatePentadiagonal<true, Short>(matrix, solution, rhs, n, record);
        } else {
            EliminatePentadiagonal<false, Short>(matrix, solution, rhs, n, record);
        }
    };
    if (steps == EliminationSteps::Short) {
        eliminate.template operator()<true>();
    } else {
        eliminate.template operator()<false>();
    }
    if (record != nullptr) {
        record->Size = n;
    }
}

namespace {

// The right-hand side's part of the banded elimination, in two parts. Each step's pivot
// row value x_k comes from the rows at and below the pivot position alone: exchanged as
// recorded, divided by the pivot unless zero, and then (unless zero) taken off the rows
// below with their recorded multipliers. The rows above then take, each in the order of
// the steps, x_i - m_i,i+1 x_i+1 - m_i,i+2 x_i+2 - ...: the operations the elimination
// makes on that row's right-hand side, skipping a step whose multiplier is zero or whose
// pivot row's right-hand side was zero before the division.
template <int Lower>
void ReplayElimination(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs, int n)
{
    // window[q]: the right-hand side of position k + q; +0.0 past position n - 1.
    std::array<double, Lower + 1> window;
    for (int q = 0; q <= Lower; ++q) {
        window[q] = q < n ? rhs[q] : 0.0;
    }
    NodeVector x;
    std::array<bool, MaxNodes> live;  // the pivot row's right-hand side was not zero
    bool allLive = true;
    if constexpr (Lower == 1) {
        // One row below the pivot row: the steps but the last take it from the
        // right-hand side as it comes; the last has no row below.
        double here = rhs[0];
        for (int k = 0; k + 1 < n; ++k) {
            const RecordedElimination::Step& step = record.Steps[k];
            double below = rhs[k + 1];
            if (step.Exchange != 0) {
                std::swap(here, below);
            }
            const bool l = here != 0.0;
            live[k] = l;
            allLive = allLive & l;
            if (l) {
                here = here / step.Pivot;
                if (step.Below[1] != 0.0) {
                    below = below - step.Below[1] * here;
                }
            }
            x[k] = here;
            here = below;
        }
        const bool l = here != 0.0;
        live[n - 1] = l;
        allLive = allLive & l;
        x[n - 1] = l ? here / record.Steps[n - 1].Pivot : here;
    }
    for (int k = 0; k < n && Lower > 1; ++k) {
        const RecordedElimination::Step& step = record.Steps[k];
        if (step.Exchange == 1) {
            std::swap(window[0], window[1]);
        } else if (Lower > 1 && step.Exchange == 2) {
            std::swap(window[0], window[Lower]);
        }
        double value = window[0];
        live[k] = value != 0.0;
        if (live[k]) {
            value = value / step.Pivot;
            for (int q = 1; q <= Lower; ++q) {
                if (step.Below[q] != 0.0) {
                    window[q] = window[q] - step.Below[q] * value;
                }
            }
        }
        allLive = allLive && live[k];
        x[k] = value;
        for (int q = 0; q < Lower; ++q) {
            window[q] = window[q + 1];
        }
        window[Lower] = k + 1 + Lower < n ? rhs[k + 1 + Lower] : 0.0;
    }

    const auto& above = record.Above;
    if (record.AboveHasZero || !allLive) {
        for (int i = 0; i < n; ++i) {
            double r = x[i];
            for (int k = i + 1; k < n; ++k) {
                const double m = above[k][i];
                if (live[k] && m != 0.0) {
                    r = r - m * x[k];
                }
            }
            solution[i] = r;
        }
        return;
    }
    // No zero anywhere: four rows side by side, two to a Pair, each row first taking alone
    // the steps that come before its neighbours' own.
    int i = 0;
    for (; i + 3 < n; i += 4) {
        double r0 = x[i] - above[i + 1][i] * x[i + 1];
        r0 = r0 - above[i + 2][i] * x[i + 2];
        double r1 = x[i + 1] - above[i + 2][i + 1] * x[i + 2];
        r0 = r0 - above[i + 3][i] * x[i + 3];
        r1 = r1 - above[i + 3][i + 1] * x[i + 3];
        double r2 = x[i + 2] - above[i + 3][i + 2] * x[i + 3];
        Pair low = {r0, r1};
        Pair high = {r2, x[i + 3]};
        for (int k = i + 4; k < n; ++k) {
            const Pair xk = {x[k], x[k]};
            low = low - LoadPair(above[k].data() + i) * xk;
            high = high - LoadPair(above[k].data() + i + 2) * xk;
        }
        StorePair(solution.data() + i, low);
        StorePair(solution.data() + i + 2, high);
    }
    for (; i < n; ++i) {
        double r = x[i];
        for (int k = i + 1; k < n; ++k) {
            r = r - above[k][i] * x[k];
        }
        solution[i] = r;
    }
}

// The rows above of a replay of a Plain record with no zero multiplier, of N unknowns, whose
// pivot rows' values x are all live, its loops laid out whole: row i takes
// x[i] - m_i,i+1 x[i+1] - m_i,i+2 x[i+2] - ..., in that order, two rows side by side, each pair
// first taking alone the step of its second row.
template <int N>
void SubtractPlainSteps(const RecordedElimination& record, const NodeVector& x, NodeVector& solution)
{
    const auto& above = record.Above;
#pragma GCC unroll 64
    for (int i = 0; i + 1 < N; i += 2) {
        Pair r = {x[i] - above[i + 1][i] * x[i + 1], x[i + 1]};
#pragma GCC unroll 64
        for (int k = i + 2; k < N; ++k) {
            r = r - LoadPair(above[k].data() + i) * Pair{x[k], x[k]};
        }
        StorePair(solution.data() + i, r);
    }
    if constexpr (N % 2 == 1) {
        solution[N - 1] = x[N - 1];
    }
}

// ReplayElimination<1> for a Plain record with no zero multiplier above, of N unknowns:
// nothing to test but whether a pivot row's value is zero (then its division and update are
// skipped), which sends the replay the long way; the operations made until then are ones it
// makes as well. Returns false then.
template <int N>
bool ReplayPlain(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs)
{
    NodeVector x;
    double here = rhs[0];
#pragma GCC unroll 64
    for (int k = 0; k + 1 < N; ++k) {
        if (here == 0.0) {
            return false;
        }
        const RecordedElimination::Step& step = record.Steps[k];
        here = here / step.Pivot;
        x[k] = here;
        here = rhs[k + 1] - step.Below[1] * here;
    }
    if (here == 0.0) {
        return false;
    }
    x[N - 1] = here / record.Steps[N - 1].Pivot;
    SubtractPlainSteps<N>(record, x, solution);
    return true;
}

template <int... N>
constexpr auto PlainReplays(std::integer_sequence<int, N...>)
{
    return std::array<bool (*)(const RecordedElimination&, NodeVector&, const NodeVector&), sizeof...(N)>{
        &ReplayPlain<N + 1>...};
}

template <int... N>
constexpr auto PlainSubtractions(std::integer_sequence<int, N...>)
{
    return std::array<void (*)(const RecordedElimination&, const NodeVector&, NodeVector&), sizeof...(N)>{
        &SubtractPlainSteps<N + 1>...};
}

// For 1 ... MaxLayers unknowns, the sizes of the solvent system.
constexpr auto PlainReplayOfSize = PlainReplays(std::make_integer_sequence<int, MaxLayers>{});
constexpr auto PlainSubtractionOfSize = PlainSubtractions(std::make_integer_sequence<int, MaxLayers>{});

void FinishPlainReplay(const RecordedElimination& record, const NodeVector& x, bool live, NodeVector& solution,
                       const NodeVector& rhs, int n)
{
    if (live && !record.AboveHasZero && n <= MaxLayers) {
        PlainSubtractionOfSize[n - 1](record, x, solution);
        return;
    }
    ReplayTridiagonal(record, solution, rhs, n);
}

void ReplayTridiagonal(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs, int n)
{
    if (record.Plain && !record.AboveHasZero && n <= MaxLayers && PlainReplayOfSize[n - 1](record, solution, rhs)) {
        return;
    }
    ReplayElimination<1>(record, solution, rhs, n);
}

}  // namespace

void SolveRecordedSystem(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs)
{
    const int n = record.Size;
    if (n <= 0) {
        throw EngineFault("no elimination is recorded for this system");
    }
    if (record.Lower == 1) {
        ReplayTridiagonal(record, solution, rhs, n);
    } else {
        ReplayElimination<SystemBandWidth>(record, solution, rhs, n);
    }
}

void ClearSystemBand(SystemMatrixType& matrix, int n) noexcept
{
    // Five entries a row, stored one by one: a call to memset per row would cost more.
    constexpr int Width = SystemBandWidth;
    for (int i = 0; i < n; ++i) {
        if (i >= Width && i + Width < n) {
            for (int d = -Width; d <= Width; ++d) {
                matrix[i][i + d] = 0.0;
            }
        } else {
            for (int j = std::max(i - Width, 0); j <= std::min(i + Width, n - 1); ++j) {
                matrix[i][j] = 0.0;
            }
        }
    }
}

}  // namespace velmora
