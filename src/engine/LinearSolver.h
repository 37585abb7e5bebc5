#pragma once

#include <cstdint>

#include "engine/Faults.h"
#include "engine/SimulationState.h"

namespace velmora {

// Largest system the solver takes: the right-hand side rides in column n of the
// 51-column working rows.
inline constexpr int MaxUnknowns = MaxNodes - 1;

// Solves A x = b for the leading n unknowns by Gauss-Jordan elimination with partial
// pivoting through a row-order vector (rows are never moved). The caller's matrix and
// right-hand side stay unchanged; solution[0 ... n-1] receives x, entries from n on
// are left alone; n = 0 does nothing. No allocation.
// Throws ZeroPivotFault for a singular system, EngineFault for n above MaxUnknowns.
void SolveLinearSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs,
                       std::uint8_t n);

// Every remaining row had a zero entry in the pivot column: the system is singular.
class ZeroPivotFault : public EngineFault {
public:
    ZeroPivotFault(int column, int size);

    int Column() const noexcept { return column_; }  // unknown whose column had no pivot
    int Size() const noexcept { return size_; }

private:
    int column_;
    int size_;
};

}  // namespace velmora
