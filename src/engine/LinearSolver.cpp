#include "engine/LinearSolver.h"

#include <cmath>
#include <string>
#include <utility>

namespace velmora {

ZeroPivotFault::ZeroPivotFault(int column, int size)
    : EngineFault("zero pivot in column " + std::to_string(column) + " of a linear system of "
                  + std::to_string(size) + " unknowns (the system is singular)"),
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
void SolveLinearSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs,
                       std::uint8_t n)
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

}  // namespace velmora
