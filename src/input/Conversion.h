#pragma once

// Texts to numbers and back: how a field's text is read as a number, and the shortest text
// of a number.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Decimal conversion of a field text: leading blanks, an optional sign, digits with
// at most one decimal separator (at least one digit or separator), an optional
// exponent (E or e, optional sign, digits), trailing blanks, and a finite value.
// A value too small for a double (1e-400) is zero with its sign, as the nearest double;
// one too large (1e400) gives nothing, like anything else that is not such a text, an
// empty or blank one included.
std::optional<double> TextToFloat(std::string_view text, char decimalSeparator);

// Whole-number conversion (the layer count): leading blanks, an optional sign,
// decimal digits and nothing after them, within the 32-bit signed range.
std::optional<std::int32_t> TextToInt(std::string_view text);

// The shortest text that converts back to the same double, with the decimal separator given
// ("0.1", "1e-05", "74.589").
std::string NumberText(double value, char decimalSeparator);

}  // namespace velmora
