#pragma once

// Halton points: a space-filling set over the unit box without random numbers, for the starts
// of the optimiser and of the fit.

#include <array>
#include <cstddef>

namespace velmora {

// The first primes: the bases of the Halton sequence, one a dimension.
inline constexpr std::array<int, 8> HaltonBases = {2, 3, 5, 7, 11, 13, 17, 19};

// The index-th number of the van der Corput sequence in the base: the digits of index
// mirrored behind the point. Fills [0, 1) evenly, with no random numbers.
inline double RadicalInverse(std::size_t index, int base)
{
    double value = 0;
    double place = 1.0 / base;
    for (; index > 0; index /= static_cast<std::size_t>(base)) {
        value += static_cast<double>(index % static_cast<std::size_t>(base)) * place;
        place /= base;
    }
    return value;
}

}  // namespace velmora
