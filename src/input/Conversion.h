#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// Decimal conversion of a field text: leading blanks, an optional sign, digits with
// at most one decimal separator (at least one digit or separator), an optional
// exponent (E or e, optional sign, digits), trailing blanks, and a finite value.
// Anything else, an empty or blank text included, gives nothing.
std::optional<double> TextToFloat(std::string_view text, char decimalSeparator);

// Whole-number conversion (the layer count): leading blanks, an optional sign,
// decimal digits and nothing after them, within the 32-bit signed range.
std::optional<std::int32_t> TextToInt(std::string_view text);

}  // namespace velmora
