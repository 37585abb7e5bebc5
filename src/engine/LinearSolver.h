#pragma once

// The linear solver of the march's heat and solvent systems, bit for bit the elimination the
// results were fixed with, and its recorded replay.

#include <cstdint>

#include "engine/Faults.h"
#include "engine/SimulationState.h"

namespace velmora {

// Solves A x = b for the leading n unknowns by Gauss-Jordan elimination with partial
// pivoting through a row-order vector (rows are never moved). The caller's matrix and
// right-hand side stay unchanged; solution[0 ... n-1] receives x, entries from n on
// are left alone; n = 0 does nothing. No allocation.
// Throws ZeroPivotFault for a singular system, EngineFault for n above MaxUnknowns.
void SolveLinearSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, std::uint8_t n);

// How SolveBandedSystem makes its steps. Short: where the rows in reach of the step are
// tridiagonal (all of a tridiagonal system, and the march's temperature system but for the
// rows about its faces and its interface), on the two rows the step changes, in registers;
// the other steps as General. General: every step on the whole window of rows the band
// lets in, the path for any banded system. Both make the same operations on the same values.
enum class EliminationSteps {
    Short,
    General,
};

// The same elimination for a system whose leading n x n block holds nothing but +0.0
// more than `lower` diagonals below or `upper` diagonals above the main one, as the
// engine's heat and solvent steps assemble them. It makes every operation of
// SolveLinearSystem that can change a value, row exchanges included, each value's in
// the same order, and so gives the same bits, the same floating-point flags and the
// same ZeroPivotFault; the entries outside the band are never read. A window of rows moves
// down the diagonal for the pivot rows; each row above then takes the multiples of the later
// pivot rows, column by column, two rows at a time: about n^2 multiply-subtract pairs in
// all for a tridiagonal system, with little besides. Bands wider than 2 take
// SolveLinearSystem, the general path.
// With `record`, what the elimination does that depends on the matrix alone is kept
// there (bands up to SystemBandWidth; a wider band leaves nothing recorded).
void SolveBandedSystem(const SystemMatrixType& matrix, NodeVector& solution, const NodeVector& rhs, std::uint8_t n,
                       int lower, int upper, RecordedElimination* record = nullptr,
                       EliminationSteps steps = EliminationSteps::Short);

// Solves the recorded system for another right-hand side: exactly the operations the
// elimination makes on a right-hand side, in its order, so the same bits as
// SolveBandedSystem with the recorded matrix. Of the flags it raises only those of
// these operations; the matrix's own were raised when the elimination was recorded.
// Throws EngineFault when nothing is recorded.
void SolveRecordedSystem(const RecordedElimination& record, NodeVector& solution, const NodeVector& rhs);

// Sets the entries of the leading n x n block that lie within SystemBandWidth diagonals
// of the main one to +0.0, for a system that fills less of the band than the one before it
// in the matrix (the solvent pass clears just the two outer diagonals, since its rows write
// the three middle ones; the temperature step writes all of it). Nothing writes outside
// the band, so the rest of the matrix stays zero.
void ClearSystemBand(SystemMatrixType& matrix, int n) noexcept;

// Every remaining row had a zero entry in the pivot column: the system is singular.
class ZeroPivotFault : public EngineFault
{
public:
    ZeroPivotFault(int column, int size);

    int Column() const noexcept { return column_; }  // unknown whose column had no pivot
    int Size() const noexcept { return size_; }

private:
    int column_;
    int size_;
};

}  // namespace velmora
