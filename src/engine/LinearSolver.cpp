#include "engine/LinearSolver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

namespace velmora {

namespace {

// The updates of the rows above the pivot row run over contiguous values, two rows at
// a time. An update whose multiplier m is exactly zero is skipped, as in the dense
// elimination, since target - 0 * p would turn -0.0 into +0.0 and an infinite p into
// a NaN. While a column of multipliers is known to hold no zero, nothing needs
// skipping; otherwise (Skip) the skip is made with bit masks instead of a branch, so
// that the loops stay vectorised: a skipped row multiplies by zero, which raises no
// flag, and keeps its value. Each value goes through exactly the operations written,
// one rounding each. Every loop tells whether it wrote a zero, which keeps track of
// the columns that hold none.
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

// The same for an entry that is still +0.0: 0.0 - m * p, or +0.0.
template <bool Skip>
inline Pair Filled(Pair m, Pair p) noexcept
{
    if constexpr (Skip) {
        const PairMask live = m != Pair{};
        return Select(live, Pair{} - m * Select(live, p, Pair{}), Pair{});
    } else {
        return Pair{} - m * p;
    }
}

inline double UpdatedOne(bool skip, double old, double m, double p) noexcept
{
    return skip && m == 0.0 ? old : old - m * p;
}

inline double FilledOne(bool skip, double m, double p) noexcept
{
    return skip && m == 0.0 ? 0.0 : 0.0 - m * p;
}

inline bool AnyLane(PairMask mask) noexcept
{
    return (mask[0] | mask[1]) != 0;
}

// target[i] = target[i] - mult[i] * p for the rows i in [first, last) (with
// mult[i] != 0 where Skip). Returns true when it wrote a zero.
template <bool Skip>
bool UpdateRows(double* __restrict target, const double* __restrict mult, double p, int first, int last) noexcept
{
    const Pair pp = {p, p};
    PairMask zero = {};
    int i = first;
    for (; i + 2 <= last; i += 2) {
        const Pair v = Updated<Skip>(LoadPair(target + i), LoadPair(mult + i), pp);
        zero |= v == Pair{};
        StorePair(target + i, v);
    }
    bool wroteZero = AnyLane(zero);
    if (i < last) {
        target[i] = UpdatedOne(Skip, target[i], mult[i], p);
        wroteZero = wroteZero || target[i] == 0.0;
    }
    return wroteZero;
}

// target[i] = 0.0 - mult[i] * p (+0.0 where Skip and mult[i] is zero) for the rows
// i in [first, last) whose entry was never written. Returns true when it wrote a zero.
template <bool Skip>
bool FillRows(double* __restrict target, const double* __restrict mult, double p, int first, int last) noexcept
{
    const Pair pp = {p, p};
    PairMask zero = {};
    int i = first;
    for (; i + 2 <= last; i += 2) {
        const Pair v = Filled<Skip>(LoadPair(mult + i), pp);
        zero |= v == Pair{};
        StorePair(target + i, v);
    }
    bool wroteZero = AnyLane(zero);
    if (i < last) {
        target[i] = FilledOne(Skip, mult[i], p);
        wroteZero = wroteZero || target[i] == 0.0;
    }
    return wroteZero;
}

// One pass over the rows [first, last) for the usual step: the right-hand side and
// Updates columns are updated, then Fills columns that held nothing yet are filled.
// Returns, bit c for column c, which columns it wrote a zero into.
template <bool Skip, int Updates, int Fills>
[[gnu::always_inline]] inline unsigned UpdateAndFillRows(const std::array<double*, Updates + Fills>& columns,
                                                         const std::array<double, Updates + Fills>& factors,
                                                         double* __restrict rhs, double xk,
                                                         const double* __restrict mult, int first, int last) noexcept
{
    constexpr int Count = Updates + Fills;
    std::array<Pair, Count> pp;
    for (int c = 0; c < Count; ++c) {
        pp[c] = Pair{factors[c], factors[c]};
    }
    const Pair xx = {xk, xk};
    std::array<PairMask, Count> zero{};
    int i = first;
    for (; i + 2 <= last; i += 2) {
        const Pair m = LoadPair(mult + i);
        for (int c = 0; c < Count; ++c) {
            const Pair v = c < Updates ? Updated<Skip>(LoadPair(columns[c] + i), m, pp[c]) : Filled<Skip>(m, pp[c]);
            zero[c] |= v == Pair{};
            StorePair(columns[c] + i, v);
        }
        StorePair(rhs + i, Updated<Skip>(LoadPair(rhs + i), m, xx));
    }
    unsigned wroteZero = 0;
    for (int c = 0; c < Count; ++c) {
        if (AnyLane(zero[c])) {
            wroteZero |= 1U << c;
        }
    }
    if (i < last) {
        for (int c = 0; c < Count; ++c) {
            double& v = columns[c][i];
            v = c < Updates ? UpdatedOne(Skip, v, mult[i], factors[c]) : FilledOne(Skip, mult[i], factors[c]);
            if (v == 0.0) {
                wroteZero |= 1U << c;
            }
        }
        rhs[i] = UpdatedOne(Skip, rhs[i], mult[i], xk);
    }
    return wroteZero;
}

// The rows already pivoted, kept column by column (see EliminateBanded): column j is
// columns[j % Ring], stored from position top[j] on; nonZero[j] when no stored value is
// zero; aboveRhs[i] is the right-hand side of position i.
template <int Ring, int Capacity>
struct RowsAbove
{
    std::array<std::array<double, MaxUnknowns>, Ring> columns;
    std::array<double, MaxUnknowns> aboveRhs;
    std::array<int, Capacity> top;
    std::array<bool, Capacity> nonZero;
};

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

// Keeps what step k does that depends on the matrix alone: called once the pivot row
// is chosen (window[0]) and before any update; first is the first position above that
// may hold a multiplier.
template <int Lower, typename Window, typename Above>
inline void RecordStep(RecordedElimination* record, int k, int p, const Window& window, int first,
                       const Above& rows) noexcept
{
    if (record == nullptr) {
        return;
    }
    constexpr int RingMask = static_cast<int>(std::tuple_size_v<decltype(rows.columns)>) - 1;
    RecordedElimination::Step& step = record->Steps[k];
    step.Exchange = p;
    step.Pivot = window[0][0];
    for (int q = 1; q <= Lower; ++q) {
        step.Below[q] = window[q][0];
    }
    step.FirstAbove = first;
    const double* multipliers = rows.columns[k & RingMask].data();
    // The replay skips the update of a position whose multiplier is zero; with none
    // among them it needs no test at all.
    bool hasZero = false;
    double* kept = record->Above[k].data();
    for (int i = first; i < k; ++i) {
        kept[i] = multipliers[i];
        hasZero = hasZero || multipliers[i] == 0.0;
    }
    step.AboveHasZero = hasZero;
}

// The steps from k on for as long as each is one of the two usual steps of the engine's
// systems, whose rows hold three neighbouring entries: the pivot is the row at k, or
// the row below it (a row exchange), and the pivot row has, past its pivot, one
// column, or two, all non-zero, a non-zero right-hand side and nothing else within its
// reach; the rows further below have a zero multiplier; the rows above hold no zero
// multiplier, the column after the pivot is empty above (one column) or stored from
// the first row above or earlier (two columns), and the columns after it are empty.
// These steps make the operations of the general step with the window in registers
// and no other bookkeeping. window is the general step's window (Lower + 1 rows of
// columns k ... k + Reach, then the right-hand side); returns the first step that is
// not a usual one, or n.
template <int Lower, int Reach, typename Window, typename Above>
int UsualSteps(const SystemMatrixType& matrix, const NodeVector& rhs, int n, int k, Window& window, Above& rows,
               RecordedElimination* record)
{
    constexpr int Rhs = Reach + 1;
    constexpr int RingMask = static_cast<int>(std::tuple_size_v<decltype(rows.columns)>) - 1;
    Window w = window;
    while (k + 1 < n) {
        const int first = rows.top[k];
        const bool rowsAbove = first < k;  // else first == k: the first step, or nothing stored in column k
        // The pivot search of the general step: the rows further below cannot win.
        bool usual = !rowsAbove || rows.nonZero[k];
        for (int q = 2; q <= Lower; ++q) {
            usual = usual && w[q][0] == 0.0;
        }
        const int p = std::fabs(w[1][0]) > std::fabs(w[0][0]) ? 1 : 0;
        const auto& candidate = w[p];
        const bool twoColumns = std::bit_cast<std::uint64_t>(candidate[2]) != 0;
        usual = usual && candidate[0] != 0.0 && candidate[1] != 0.0 && candidate[Rhs] != 0.0
                && (!twoColumns ? rows.top[k + 1] >= k && rows.top[k + 2] == k + 2
                    : rowsAbove ? candidate[2] != 0.0 && rows.top[k + 1] <= first && rows.top[k + 2] >= k
                                : candidate[2] != 0.0 && rows.top[k + 1] == k + 1 && rows.top[k + 2] == k + 2);
        for (int d = 3; d <= Reach; ++d) {
            usual = usual && std::bit_cast<std::uint64_t>(candidate[d]) == 0 && rows.top[k + d] == k + d;
        }
        if (!usual) {
            break;
        }
        const double pivot = candidate[0];
        const double f1 = candidate[1] / pivot;
        const double f2 = twoColumns ? candidate[2] / pivot : 0.0;
        const double xk = candidate[Rhs] / pivot;
        if (!rowsAbove && (f1 == 0.0 || (twoColumns && f2 == 0.0))) {
            // A quotient that underflowed to zero with no rows above is left implicit;
            // the general step keeps that account (its divisions give the same bits).
            break;
        }
        if (p != 0) {
            std::swap(w[0], w[1]);
        }
        RecordStep<Lower>(record, k, p, w, first, rows);
        const double multiplier = w[1][0];
        if (multiplier != 0.0) {
            w[1][1] = w[1][1] - multiplier * f1;
            if (twoColumns) {
                w[1][2] = w[1][2] - multiplier * f2;
            }
            w[1][Rhs] = w[1][Rhs] - multiplier * xk;
        }

        // The rows above, then the pivot row joins them at position k.
        const double* multipliers = rows.columns[k & RingMask].data();
        double* column1 = rows.columns[(k + 1) & RingMask].data();
        if (!rowsAbove) {
            rows.top[k + 1] = k;
            rows.nonZero[k + 1] = true;
            if (twoColumns) {
                rows.columns[(k + 2) & RingMask][k] = f2;
                rows.top[k + 2] = k;
                rows.nonZero[k + 2] = true;
            }
        } else if (twoColumns) {
            double* column2 = rows.columns[(k + 2) & RingMask].data();
            const unsigned wroteZero =
                UpdateAndFillRows<false, 1, 1>(std::array<double*, 2>{column1, column2}, std::array<double, 2>{f1, f2},
                                               rows.aboveRhs.data(), xk, multipliers, first, k);
            rows.nonZero[k + 1] =
                (wroteZero & 1U) == 0 && (rows.top[k + 1] == first || rows.nonZero[k + 1]) && f1 != 0.0;
            rows.nonZero[k + 2] = (wroteZero & 2U) == 0 && f2 != 0.0;
            column2[k] = f2;
            rows.top[k + 2] = first;  // column k + 1 keeps its values from top[k + 1] on
        } else {
            const unsigned wroteZero =
                UpdateAndFillRows<false, 0, 1>(std::array<double*, 1>{column1}, std::array<double, 1>{f1},
                                               rows.aboveRhs.data(), xk, multipliers, first, k);
            rows.nonZero[k + 1] = wroteZero == 0 && f1 != 0.0;
            rows.top[k + 1] = first;
        }
        column1[k] = f1;
        rows.aboveRhs[k] = xk;

        MoveWindowOn<Lower, Reach>(w, matrix, rhs, n, k);
        ++k;
    }
    if (k + 1 == n) {
        // The last step, whose pivot row holds nothing past its pivot but the right-hand
        // side, which the rows above take.
        const int first = rows.top[k];
        const double pivot = w[0][0];
        bool last = first < k && rows.nonZero[k] && pivot != 0.0 && w[0][Rhs] != 0.0;
        for (int d = 1; d <= Reach; ++d) {
            last = last && std::bit_cast<std::uint64_t>(w[0][d]) == 0 && rows.top[k + d] == k + d;
        }
        if (last) {
            RecordStep<Lower>(record, k, 0, w, first, rows);
            const double xk = w[0][Rhs] / pivot;
            UpdateRows<false>(rows.aboveRhs.data(), rows.columns[k & RingMask].data(), xk, first, k);
            rows.aboveRhs[k] = xk;
            ++k;
        }
    }
    window = w;
    return k;
}

// The Gauss-Jordan elimination of SolveLinearSystem for a matrix with at most Lower
// diagonals below and Upper above the main one. Rows below position k + Lower still
// start after column k, so only the Lower rows after the pivot position can win the
// pivot search or take an update from the pivot row, and the rows past them have
// never moved. A pivot row reaches column k + Lower + Upper at most (a row exchanged
// upwards brings its band along), so every row, pivoted or not, can hold non-zero
// entries only in the columns k ... k + Reach that are still alive.
// The pivot position and the Lower positions after it are a small window that moves
// down the diagonal; exchanging two positions exchanges their window rows. The rows
// already pivoted keep their live columns column by column, so that the update of all
// rows above the pivot reads and writes contiguous values. Every entry that is not
// stored is +0.0 in the dense elimination as well: it was zero in the matrix and no
// update has reached it.
template <int Lower, int Upper>
void EliminateBanded(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, int n,
                     RecordedElimination* record)
{
    if (record != nullptr) {
        record->Size = 0;  // until the elimination is through
        record->Lower = Lower;
    }
    constexpr int Reach = Lower + Upper;
    constexpr int Rhs = Reach + 1;
    using WindowRow = std::array<double, Reach + 2>;  // columns k ... k + Reach, then the right-hand side
    // Column j of the rows above lives in above[j % Ring] while it is alive.
    constexpr int Ring = static_cast<int>(std::bit_ceil(static_cast<unsigned>(Reach + 1)));
    constexpr int RingMask = Ring - 1;

    // window[q] is the row at position k + q. Its entries past column n - 1, and the rows
    // past position n - 1, are +0.0: they never take part, since a zero neither becomes
    // a pivot-row column nor a multiplier.
    std::array<WindowRow, Lower + 1> window{};
    for (int q = 0; q <= Lower && q < n; ++q) {
        for (int c = 0; c <= Reach && c < n; ++c) {
            if (c <= q + Upper) {
                window[q][c] = matrix[q][c];
            }
        }
        window[q][Rhs] = rhs[q];
    }

    // Rows already pivoted, by position: column j is stored from position top[j] up to
    // the pivot position; the positions before top[j] hold +0.0 (top[j] = j: nothing
    // stored yet). nonZero[j]: none of the stored values is zero. aboveRhs[i] is the
    // right-hand side of position i.
    RowsAbove<Ring, MaxUnknowns + Reach> rows;
    auto& above = rows.columns;
    auto& aboveRhs = rows.aboveRhs;
    auto& top = rows.top;
    auto& nonZero = rows.nonZero;
    for (int j = 0; j < n + Reach; ++j) {
        top[j] = j;
        nonZero[j] = true;
    }

    for (int k = 0; k < n; ++k) {
        k = UsualSteps<Lower, Reach>(matrix, rhs, n, k, window, rows, record);
        if (k == n) {
            break;
        }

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
            throw ZeroPivotFault(k, n);
        }

        const int first = top[k];
        RecordStep<Lower>(record, k, p, window, first, rows);
        double xk;
        {
            // Normalisation of the pivot row; a zero entry keeps its value and its column
            // is left out of every update of this step.
            std::array<double, Reach + 1> factor;
            std::array<bool, Reach + 1> live;
            unsigned liveColumns = 0;  // bit d - 1 for column k + d
            for (int d = 1; d <= Reach; ++d) {
                const double v = pivotRow[d];
                live[d] = v != 0.0;
                factor[d] = live[d] ? v / pivot : v;
                liveColumns |= static_cast<unsigned>(live[d]) << (d - 1);
            }
            xk = pivotRow[Rhs];
            const bool rhsLive = xk != 0.0;
            if (rhsLive) {
                xk = xk / pivot;
            }

            for (int q = 1; q <= Lower; ++q) {
                WindowRow& row = window[q];
                const double multiplier = row[0];
                if (multiplier == 0.0) {
                    continue;
                }
                for (int d = 1; d <= Reach; ++d) {
                    if (live[d]) {
                        row[d] = row[d] - multiplier * factor[d];
                    }
                }
                if (rhsLive) {
                    row[Rhs] = row[Rhs] - multiplier * xk;
                }
            }

            // The rows above: those before top[k] have a zero multiplier and are skipped.
            if (first < k) {
                const double* multipliers = above[k & RingMask].data();
                const bool skip = !nonZero[k];
                double* column1 = above[(k + 1) & RingMask].data();
                double* column2 = above[(k + 2) & RingMask].data();
                if (rhsLive && liveColumns == 1U && top[k + 1] >= k) {
                    // A tridiagonal step: one column, nothing stored in it yet.
                    const std::array<double*, 1> columns = {column1};
                    const std::array<double, 1> factors = {factor[1]};
                    const unsigned wroteZero = skip ? UpdateAndFillRows<true, 0, 1>(columns, factors, aboveRhs.data(),
                                                                                    xk, multipliers, first, k)
                                                    : UpdateAndFillRows<false, 0, 1>(columns, factors, aboveRhs.data(),
                                                                                     xk, multipliers, first, k);
                    top[k + 1] = first;
                    nonZero[k + 1] = wroteZero == 0;
                } else if (rhsLive && liveColumns == 3U && top[k + 1] <= first && top[k + 2] >= k) {
                    // A step whose pivot row came up from below: column k + 1 is stored from
                    // top[k + 1] <= first on, column k + 2 holds nothing yet.
                    const std::array<double*, 2> columns = {column1, column2};
                    const std::array<double, 2> factors = {factor[1], factor[2]};
                    const unsigned wroteZero = skip ? UpdateAndFillRows<true, 1, 1>(columns, factors, aboveRhs.data(),
                                                                                    xk, multipliers, first, k)
                                                    : UpdateAndFillRows<false, 1, 1>(columns, factors, aboveRhs.data(),
                                                                                     xk, multipliers, first, k);
                    // The positions of column k + 1 before first keep their values.
                    nonZero[k + 1] = (wroteZero & 1U) == 0 && (top[k + 1] == first || nonZero[k + 1]);
                    top[k + 2] = first;
                    nonZero[k + 2] = (wroteZero & 2U) == 0;
                } else {
                    for (int d = 1; d <= Reach; ++d) {
                        if (!live[d]) {
                            continue;
                        }
                        const int j = k + d;
                        double* column = above[j & RingMask].data();
                        const int stored = std::min(top[j], k);
                        // The positions from top[j] to first - 1, if any, keep their values.
                        bool wroteZero = top[j] < first && !nonZero[j];
                        if (first < stored) {
                            wroteZero = (skip ? FillRows<true>(column, multipliers, factor[d], first, stored)
                                              : FillRows<false>(column, multipliers, factor[d], first, stored))
                                        || wroteZero;
                            top[j] = first;
                        }
                        const int from = std::max(first, stored);
                        wroteZero = (skip ? UpdateRows<true>(column, multipliers, factor[d], from, k)
                                          : UpdateRows<false>(column, multipliers, factor[d], from, k))
                                    || wroteZero;
                        nonZero[j] = !wroteZero;
                    }
                    if (rhsLive) {
                        if (skip) {
                            UpdateRows<true>(aboveRhs.data(), multipliers, xk, first, k);
                        } else {
                            UpdateRows<false>(aboveRhs.data(), multipliers, xk, first, k);
                        }
                    }
                }
            }

            // The pivot row joins the rows above at position k. A +0.0 that would be the
            // first value stored in its column stays implicit (so do the columns past n - 1).
            for (int d = 1; d <= Reach; ++d) {
                const int j = k + d;
                if (top[j] < j || std::bit_cast<std::uint64_t>(factor[d]) != 0) {
                    above[j & RingMask][k] = factor[d];
                    top[j] = std::min(top[j], k);
                    nonZero[j] = nonZero[j] && factor[d] != 0.0;  // a division may underflow to zero
                }
            }
        }
        aboveRhs[k] = xk;

        MoveWindowOn<Lower, Reach>(window, matrix, rhs, n, k);
    }

    for (int i = 0; i < n; ++i) {
        solution[i] = aboveRhs[i];
    }
    if (record != nullptr) {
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
        EliminateBanded<1, 1>(matrix, solution, rhs, n, record);
    } else if (n <= MaxUnknowns && width == 2) {
        EliminateBanded<2, 2>(matrix, solution, rhs, n, record);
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
