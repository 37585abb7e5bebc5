#pragma once

namespace velmora {

// The first 18 significant decimal digits of a positive finite double, correctly
// rounded (to nearest, an exact tie to the even digit): value ~ 0.D x 10^Exponent with
// D = Digits[0] ... Digits[17], each a character '0' ... '9', Digits[0] never '0'.
// Every number of the result file is rendered from this expansion.
struct DecimalExpansion
{
    char Digits[18];
    int Exponent;
};

// The expansion by exact integer arithmetic where the scaled value fits in 128 bits
// (magnitudes from 1e-10 to 1e18, every value of a run's tables), otherwise by
// ExpandDecimalByCharconv.
DecimalExpansion ExpandDecimal(double magnitude);

// The expansion read off std::to_chars in scientific form, which is correctly rounded
// for every double but several times slower.
DecimalExpansion ExpandDecimalByCharconv(double magnitude);

}  // namespace velmora
