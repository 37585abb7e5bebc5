#pragma once

// Two doubles side by side, for the engine's short loops that make the same operations on two
// values at once.

#include <cstring>

namespace velmora {

// Each operation on a pair is made on both lanes (one SSE2 instruction on x86-64), each lane
// rounding and raising flags as the same scalar operation would: two quantities whose
// operations run alike travel together without a bit of either changing. A scalar operand
// stands for a pair of itself.
using DoublePair = double __attribute__((vector_size(2 * sizeof(double))));

// values[0] and values[1], from any address.
inline DoublePair LoadPair(const double* values) noexcept
{
    DoublePair pair;
    std::memcpy(&pair, values, sizeof pair);
    return pair;
}

// Stores both lanes at values[0] and values[1], at any address.
inline void StorePair(double* values, DoublePair pair) noexcept
{
    std::memcpy(values, &pair, sizeof pair);
}

}  // namespace velmora
