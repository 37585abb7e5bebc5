#pragma once

// The correctly rounded decimal digits of a double, from which the result file's numbers
// are rendered.

#include <cstdint>

namespace velmora {

// The first 18 significant decimal digits of a positive finite double, correctly
// rounded (to nearest, an exact tie to the even digit), as the integer Digits with
// 10^17 <= Digits < 10^18: value ~ Digits x 10^(Exponent - 18), that is 0.D x 10^Exponent.
// Every number of the result file is rendered from this expansion.
struct DecimalExpansion
{
    std::uint64_t Digits;
    int Exponent;

    bool operator==(const DecimalExpansion&) const = default;
};

// The expansion by exact integer arithmetic where the scaled value fits in 128 bits
// (magnitudes from 1e-10 to 1e18, every value of a run's tables), otherwise by
// ExpandDecimalByCharconv.
DecimalExpansion ExpandDecimal(double magnitude);

// The expansion read off std::to_chars in scientific form, which is correctly rounded
// for every double but several times slower.
DecimalExpansion ExpandDecimalByCharconv(double magnitude);

}  // namespace velmora
