#pragma once

// The result file's number renderings (fixed and general), as the file has always had them.

#include <string>

namespace velmora {

// The result file's two number renderings, built from an 18-significant-digit decimal
// form with round-half-up on the kept digits, and never a negative zero.

// Fixed notation with exactly `decimals` fraction digits and at most `precision`
// significant digits (2 ... 18); falls back to exponent notation when the integer
// part needs more digits than the precision allows.
std::string FormatFixed(double value, int precision, int decimals, char decimalSeparator = '.');

// Shortest general notation with at most `precision` significant digits; exponent
// notation ("1.5E-5") when the exponent is out of range, with the exponent padded to
// `exponentDigits` digits (values above 4 count as 0).
std::string FormatGeneral(double value, int precision, int exponentDigits, char decimalSeparator = '.');

// FormatFixed(value, width, decimals) right-aligned with blanks in `width` characters;
// a longer text is returned whole, never cut.
std::string FormatFixedField(double value, int width, int decimals, char decimalSeparator = '.');

// The same renderings appended to `out`, so that a line of many fields is built in
// one buffer without a string per field.
void AppendFormatFixed(std::string& out, double value, int precision, int decimals, char decimalSeparator = '.');
void AppendFormatGeneral(std::string& out, double value, int precision, int exponentDigits,
                         char decimalSeparator = '.');
void AppendFormatFixedField(std::string& out, double value, int width, int decimals, char decimalSeparator = '.');

// The longest text a rendering gives (a sign, 18 integer digits, the separator and 18
// decimals, with room to spare), and so the longest fixed field of a width up to it.
inline constexpr int LongestFixedField = 48;

// FormatFixedField(value, width, decimals) written at `out`, which has room for
// max(width, LongestFixedField) characters; returns the end of what was written. A table's
// line is built field by field in one buffer this way.
char* WriteFormatFixedField(char* out, double value, int width, int decimals, char decimalSeparator = '.');

// WriteFormatFixedField for the result tables' columns, whose width and decimals are fixed
// (5.1, 5.3, 7.2 and 7.4): the same text, with the usual field's digits and blanks put
// straight in place. Room for LongestFixedField characters.
template <int Width, int Decimals>
char* WriteFixedColumn(char* out, double value, char decimalSeparator);

}  // namespace velmora
