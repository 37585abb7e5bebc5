#include "engine/LinearSolver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmora {

namespace {

// The updates of the rows above the pivot row run two rows at a time. An update whose
// multiplier m is exactly zero is skipped, as in the dense elimination, since
// target - 0 * p would turn -0.0 into +0.0 and an infinite p into a NaN. Where no
// multiplier is zero, nothing needs skipping; otherwise (Skip) the skip is made with bit
// masks instead of a branch: a skipped row multiplies by zero, which raises no flag,
// and keeps its value. Each value goes through exactly the operations written, one
// rounding each.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

inline Pair LoadPair(const double* from) noexcept
{
    Pair v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void StorePair(double* to, Pair v) noexcept
{
    std::memcpy(to, &v, sizeof v);
}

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

// target[i] = target[i] - mult[i] * p for the rows i in [first, last) (with
// mult[i] != 0 where Skip).
template <bool Skip>
void UpdateRows(double* __restrict target, const double* __restrict mult, double p, int first, int last) noexcept
{
    const Pair pp = {p, p};
    int i = first;
    for (; i + 2 <= last; i += 2) {
        StorePair(target + i, Updated<Skip>(LoadPair(target + i), LoadPair(mult + i), pp));
    }
    if (i < last) {
        target[i] = UpdatedOne(Skip, target[i], mult[i], p);
    }
}

// After step k the window moves one position down and one column right: column
// k + 1 + Reach comes in as +0.0 for the rows already in it, and row k + 1 + Lower comes
// in with its band (+0.0 past column n - 1, and all +0.0 past position n - 1).
template <int Lower, int Reach, typename Window>
[[gnu::always_inline]] inline void MoveWindowOn(Window& window, const SystemMatrixType& matrix, const NodeVector& rhs,
                                                int n, int k) noexcept
{
    constexpr int Rhs = Reach + 1;
    for (int q = 0; q < Lower; ++q) {
        for (int c = 0; c < Reach; ++c) {
            window[q][c] = window[q + 1][c + 1];
        }
        window[q][Reach] = 0.0;
        window[q][Rhs] = window[q + 1][Rhs];
    }
    const int s = k + 1 + Lower;
    auto& incoming = window[Lower];
    if (k + 1 + Reach < n) {
        for (int c = 0; c <= Reach; ++c) {
            incoming[c] = matrix[s][k + 1 + c];
        }
        incoming[Rhs] = rhs[s];
        return;
    }
    incoming = {};
    if (s < n) {
        for (int c = 0; c < n - k - 1; ++c) {
            incoming[c] = matrix[s][k + 1 + c];
        }
        incoming[Rhs] = rhs[s];
    }
}

// The pivot rows of the banded elimination as each was normalised at its step k:
// Row[k][d] for column k + d (d = 1 ... Reach), Row[k][Reach + 1] the right-hand side.
// Live[k] has bit d - 1 when column k + d was non-zero before the division (only those
// columns take part in the step's updates, even where the quotient underflowed), and
// bit Reach when the right-hand side was.
template <int Reach>
struct PivotRows
{
    std::array<std::array<double, Reach + 2>, MaxUnknowns> Row;
    std::array<unsigned, MaxUnknowns> Live;
};

// Step k's update of rows above the pivot row: e holds their entries of columns k ...
// k + Reach (e[0] the multipliers), r their right-hand sides; Value is one row (double)
// or two (Pair). A zero multiplier leaves its row as it is, as in the dense elimination
// (Skip: some multiplier may be zero). The usual steps (one column, or two, and the
// right-hand side) are written out.
template <typename Value, bool Skip, int Reach>
[[gnu::always_inline]] inline void TakeMultipleOfPivotRow(std::array<Value, Reach + 1>& e, Value& r,
                                                          const std::array<double, Reach + 2>& pivotRow, unsigned live)
{
    constexpr unsigned RhsBit = 1U << Reach;
    const Value m = e[0];
    const auto update = [&m](Value& target, double factor) {
        if constexpr (std::is_same_v<Value, double>) {
            target = target - m * factor;
        } else {
            target = Updated<Skip>(target, m, Pair{factor, factor});
        }
    };
    if (live == (RhsBit | 1U)) {
        update(e[1], pivotRow[1]);
        update(r, pivotRow[Reach + 1]);
    } else if (live == (RhsBit | 3U)) {
        update(e[1], pivotRow[1]);
        update(e[2], pivotRow[2]);
        update(r, pivotRow[Reach + 1]);
    } else {
        for (int d = 1; d <= Reach; ++d) {
            if ((live & (1U << (d - 1))) != 0) {
                update(e[d], pivotRow[d]);
            }
        }
        if ((live & RhsBit) != 0) {
            update(r, pivotRow[Reach + 1]);
        }
    }
}

// The entries a row above holds as it leaves step k: columns k + 1 ... k + 1 + Reach.
template <typename Value, int Reach>
[[gnu::always_inline]] inline void MoveColumnsOn(std::array<Value, Reach + 1>& e) noexcept
{
    for (int d = 0; d < Reach; ++d) {
        e[d] = e[d + 1];
    }
    e[Reach] = Value{};
}

// Row i, pivoted at step i: its entries of columns i + 1 ... i + 1 + Reach and its
// right-hand side as it joins the rows above.
template <int Reach>
[[gnu::always_inline]] inline void StartRowAbove(const std::array<double, Reach + 2>& own,
                                                 std::array<double, Reach + 1>& e, double& r) noexcept
{
    for (int d = 0; d < Reach; ++d) {
        e[d] = own[d + 1];
    }
    e[Reach] = 0.0;
    r = own[Reach + 1];
}

// Row i alone takes the multiple of pivot row k.
template <bool Record, int Reach>
[[gnu::always_inline]] inline void OneRowStep(const PivotRows<Reach>& pivots, int i, int k,
                                              std::array<double, Reach + 1>& e, double& r, RecordedElimination* record)
{
    if constexpr (Record) {
        record->Above[k][i] = e[0];
    }
    if (e[0] != 0.0) {
        TakeMultipleOfPivotRow<double, false, Reach>(e, r, pivots.Row[k], pivots.Live[k]);
    }
    MoveColumnsOn<double, Reach>(e);
}

// The part of the elimination's steps 0 ... steps - 1 that falls on the rows already
// pivoted, made row by row: row i, pivoted at step i, takes the multiple of each later
// pivot row in turn. Each entry goes through the very operations of the dense
// elimination in their order (the order of the rows does not matter, since a row's
// update reads only itself and the pivot row). Two rows go side by side, in the two
// lanes of a Pair. Row i's right-hand side ends in solution[i]; with `record`, its
// multiplier at step k is kept in Above[k][i].
template <bool Record, int Reach>
void EliminateAbove(const PivotRows<Reach>& pivots, int steps, NodeVector& solution, RecordedElimination* record)
{
    int i = 0;
    for (; i + 1 < steps; i += 2) {
        // Row i takes step i + 1 alone; from step i + 2 on, rows i and i + 1 go together.
        std::array<double, Reach + 1> first;
        double firstRhs;
        StartRowAbove<Reach>(pivots.Row[i], first, firstRhs);
        OneRowStep<Record, Reach>(pivots, i, i + 1, first, firstRhs, record);
        std::array<double, Reach + 1> second;
        double secondRhs;
        StartRowAbove<Reach>(pivots.Row[i + 1], second, secondRhs);

        std::array<Pair, Reach + 1> e;
        for (int d = 0; d <= Reach; ++d) {
            e[d] = Pair{first[d], second[d]};
        }
        Pair r = {firstRhs, secondRhs};
        for (int k = i + 2; k < steps; ++k) {
            if constexpr (Record) {
                StorePair(record->Above[k].data() + i, e[0]);
            }
            const PairMask live = e[0] != Pair{};
            if ((live[0] & live[1]) != 0) {
                TakeMultipleOfPivotRow<Pair, false, Reach>(e, r, pivots.Row[k], pivots.Live[k]);
            } else if ((live[0] | live[1]) != 0) {
                TakeMultipleOfPivotRow<Pair, true, Reach>(e, r, pivots.Row[k], pivots.Live[k]);
            }
            MoveColumnsOn<Pair, Reach>(e);
        }
        solution[i] = r[0];
        solution[i + 1] = r[1];
    }
    if (i < steps) {
        std::array<double, Reach + 1> e;
        double r;
        StartRowAbove<Reach>(pivots.Row[i], e, r);
        for (int k = i + 1; k < steps; ++k) {
            OneRowStep<Record, Reach>(pivots, i, k, e, r, record);
        }
        solution[i] = r;
    }
}

// The Gauss-Jordan elimination of SolveLinearSystem for a matrix with at most Lower
// diagonals below and Upper above the main one, in two sweeps. The pivot rows depend
// only on the rows at and below the pivot position, never on the rows above it; so
// the first sweep moves a window of Lower + 1 rows down the diagonal (pivot search,
// exchange, normalisation, the updates of the Lower rows below) and keeps each
// normalised pivot row, and the second gives each row above the multiples of the later
// pivot rows (EliminateAbove). Every value takes the same operations in the same order
// as in the dense elimination, so the bits and the flags are the same; at a zero pivot
// the second sweep is made for the steps before it, as the dense elimination made
// them, before the fault is thrown.
template <int Lower, int Upper>
void EliminateInTwoSweeps(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
                          RecordedElimination* record)
{
    if (record != nullptr) {
        record->Size = 0;  // until the elimination is through
        record->Lower = Lower;
    }
    if (n <= 0) {
        return;
    }
    constexpr int Reach = Lower + Upper;
    constexpr int Rhs = Reach + 1;
    constexpr unsigned RhsBit = 1U << Reach;
    using WindowRow = std::array<double, Reach + 2>;  // columns k ... k + Reach, then the right-hand side

    std::array<WindowRow, Lower + 1> window{};
    for (int q = 0; q <= Lower && q < n; ++q) {
        for (int c = 0; c <= Reach && c < n; ++c) {
            if (c <= q + Upper) {
                window[q][c] = matrix[q][c];
            }
        }
        window[q][Rhs] = rhs[q];
    }

    PivotRows<Reach> pivots;
    for (int k = 0; k < n; ++k) {
        // The pivot search compares exactly the candidates that the dense search can
        // find non-zero, so that a NaN raises the same flag.
        const int below = std::min(Lower, n - 1 - k);
        int p = 0;
        double largest = std::fabs(window[0][0]);
        for (int q = 1; q <= Lower; ++q) {
            if (q <= below) {
                const double magnitude = std::fabs(window[q][0]);
                if (magnitude > largest) {
                    p = q;
                    largest = magnitude;
                }
            }
        }
        if (p != 0) {
            std::swap(window[0], window[p]);
        }
        const WindowRow& pivotRow = window[0];
        const double pivot = pivotRow[0];
        if (pivot == 0.0) {
            NodeVector unused;
            EliminateAbove<false, Reach>(pivots, k, unused, nullptr);
            throw ZeroPivotFault(k, n);
        }
        if (record != nullptr) {
            RecordedElimination::Step& step = record->Steps[k];
            step.Exchange = p;
            step.Pivot = pivot;
            for (int q = 1; q <= Lower; ++q) {
                step.Below[q] = window[q][0];
            }
        }

        // Normalisation: a zero entry keeps its value and its column is left out of
        // every update of this step.
        WindowRow& f = pivots.Row[k];
        unsigned live = 0;
        for (int d = 1; d <= Rhs; ++d) {
            const double v = pivotRow[d];
            const bool nonZero = v != 0.0;
            f[d] = nonZero ? v / pivot : v;
            live |= static_cast<unsigned>(nonZero) << (d - 1);
        }
        pivots.Live[k] = live;

        for (int q = 1; q <= Lower; ++q) {
            WindowRow& row = window[q];
            const double multiplier = row[0];
            if (multiplier == 0.0) {
                continue;
            }
            for (int d = 1; d <= Reach; ++d) {
                if ((live & (1U << (d - 1))) != 0) {
                    row[d] = row[d] - multiplier * f[d];
                }
            }
            if ((live & RhsBit) != 0) {
                row[Rhs] = row[Rhs] - multiplier * f[Rhs];
            }
        }

        MoveWindowOn<Lower, Reach>(window, matrix, rhs, n, k);
    }

    if (record == nullptr) {
        EliminateAbove<false, Reach>(pivots, n, solution, nullptr);
    } else {
        EliminateAbove<true, Reach>(pivots, n, solution, record);
        // The replay updates the positions from the first with a multiplier on, and
        // tests each multiplier only where one of them is zero.
        for (int k = 0; k < n; ++k) {
            RecordedElimination::Step& step = record->Steps[k];
            const double* multipliers = record->Above[k].data();
            int first = 0;
            while (first < k && multipliers[first] == 0.0) {
                ++first;
            }
            bool hasZero = false;
            for (int i = first; i < k; ++i) {
                hasZero = hasZero || multipliers[i] == 0.0;
            }
            step.FirstAbove = first;
            step.AboveHasZero = hasZero;
        }
        record->Size = n;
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
                       int lower, int upper, RecordedElimination* record)
{
    const int width = std::max(lower, upper);
    if (n <= MaxUnknowns && width <= 1) {
        EliminateInTwoSweeps<1, 1>(matrix, solution, rhs, n, record);
    } else if (n <= MaxUnknowns && width == 2) {
        EliminateInTwoSweeps<2, 2>(matrix, solution, rhs, n, record);
    } else {
        if (record != nullptr) {
            record->Size = 0;
        }
        SolveLinearSystem(matrix, solution, rhs, n);
    }
}

namespace {

// The right-hand side's part of each step of the banded elimination: the pivot row's
// is divided by the pivot unless it is zero, and then the rows below and above with a
// multiplier take their multiple of it. A step whose multipliers above hold no zero
// updates every position there, as the elimination did.
template <int Lower>
void ReplayElimination(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs, int n)
{
    // window[q]: the right-hand side of position k + q; +0.0 past position n - 1.
    std::array<double, Lower + 1> window{};
    for (int q = 0; q <= Lower && q < n; ++q) {
        window[q] = rhs[q];
    }
    NodeVector above;
    for (int k = 0; k < n; ++k) {
        const RecordedElimination::Step& step = record.Steps[k];
        if (step.Exchange != 0) {
            std::swap(window[0], window[step.Exchange]);
        }
        double x = window[0];
        if (x != 0.0) {
            x = x / step.Pivot;
            for (int q = 1; q <= Lower; ++q) {
                if (step.Below[q] != 0.0) {
                    window[q] = window[q] - step.Below[q] * x;
                }
            }
            if (step.AboveHasZero) {
                UpdateRows<true>(above.data(), record.Above[k].data(), x, step.FirstAbove, k);
            } else {
                UpdateRows<false>(above.data(), record.Above[k].data(), x, step.FirstAbove, k);
            }
        }
        above[k] = x;
        for (int q = 0; q < Lower; ++q) {
            window[q] = window[q + 1];
        }
        window[Lower] = k + 1 + Lower < n ? rhs[k + 1 + Lower] : 0.0;
    }
    for (int i = 0; i < n; ++i) {
        solution[i] = above[i];
    }
}

}  // namespace

void SolveRecordedSystem(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs)
{
    const int n = record.Size;
    if (n <= 0) {
        throw EngineFault("no elimination is recorded for this system");
    }
    if (record.Lower == 1) {
        ReplayElimination<1>(record, solution, rhs, n);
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
