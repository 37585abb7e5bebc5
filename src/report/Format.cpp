#include "report/Format.h"

#include "report/DecimalExpansion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace velmora {

namespace {

constexpr int ExpansionDigits = 18;
constexpr int MinPrecision = 2;
constexpr int MaxPrecision = 18;
constexpr int MaxFractionDigits = 18;
// A budget of decimals that never limits the kept digits: a double's decimal
// exponent stays within a few hundred.
constexpr int UnboundedBudget = 100000;

// A real as 0.D x 10^E with its sign. Digits holds D without trailing zeros
// (empty for zero); every digit is a character '0' ... '9'.
struct DecimalForm
{
    char Digits[ExpansionDigits] = {};
    int Count = 0;
    int Exponent = 0;
    bool Negative = false;
};

int ClampPrecision(int precision)
{
    return std::clamp(precision, MinPrecision, MaxPrecision);
}

// Expands a finite value to 18 significant digits rounded to nearest, then keeps
// at most `precision` digits and none beyond `budget` decimals, rounding half up on
// the decimal digits themselves.
DecimalForm BuildDecimalForm(double value, int precision, int budget)
{
    DecimalForm form;
    if (value == 0.0) {
        return form;
    }

    DecimalExpansion expansion = ExpandDecimal(std::fabs(value));
    char* const digits = expansion.Digits;
    int exponent = expansion.Exponent;

    int kept = exponent + budget;
    if (kept < 0) {
        return form;
    }
    kept = std::min(kept, precision);
    if (kept < ExpansionDigits) {
        if (digits[kept] >= '5') {
            int i = kept - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                ++digits[i];
            } else {
                // The carry ran out of the first digit: 0.999.. becomes 1.0 one
                // decade up (with nothing kept, 0.0006 at 3 decimals becomes 0.001).
                digits[0] = '1';
                kept = 1;
                ++exponent;
            }
        }
    } else {
        kept = ExpansionDigits;
    }
    while (kept > 0 && digits[kept - 1] == '0') {
        --kept;
    }
    if (kept == 0) {
        return form;  // rounds to zero, which is always written unsigned
    }
    std::copy(digits, digits + kept, form.Digits);
    form.Count = kept;
    form.Exponent = exponent;
    form.Negative = std::signbit(value);
    return form;
}

// INF / NAN with the sign bit shown; true when the value was not finite.
bool AppendNonFinite(std::string& out, double value)
{
    if (std::isfinite(value)) {
        return false;
    }
    if (std::signbit(value)) {
        out += '-';
    }
    out += std::isnan(value) ? "NAN" : "INF";
    return true;
}

// d.dddE-x: the first digit, the others after the separator, then the exponent
// E - 1 zero-padded to `exponentDigits` digits (more than 4 asks for no padding).
void AppendExponentForm(std::string& out, const DecimalForm& form, int exponentDigits, char decimalSeparator)
{
    if (form.Negative) {
        out += '-';
    }
    out += form.Digits[0];
    if (form.Count > 1) {
        out += decimalSeparator;
        out.append(form.Digits + 1, form.Digits + form.Count);
    }
    out += 'E';
    const int shown = form.Exponent - 1;
    if (shown < 0) {
        out += '-';
    }
    char magnitude[12];
    const auto [end, ec] = std::to_chars(magnitude, magnitude + sizeof magnitude, std::abs(shown));
    static_cast<void>(ec);
    const int width = exponentDigits > 4 ? 0 : exponentDigits;
    for (int pad = width - static_cast<int>(end - magnitude); pad > 0; --pad) {
        out += '0';
    }
    out.append(magnitude, end);
}

}  // namespace

void AppendFormatFixed(std::string& out, double value, int precision, int decimals, char decimalSeparator)
{
    if (AppendNonFinite(out, value)) {
        return;
    }
    precision = ClampPrecision(precision);
    const DecimalForm form = BuildDecimalForm(value, precision, decimals);
    if (form.Exponent > precision) {
        AppendExponentForm(out, form, decimals, decimalSeparator);
        return;
    }

    if (form.Negative) {
        out += '-';
    }
    // Integer part: "0", or the first E digits padded with zeros.
    int used = 0;
    if (form.Exponent <= 0) {
        out += '0';
    } else {
        used = std::min(form.Exponent, form.Count);
        out.append(form.Digits, form.Digits + used);
        out.append(static_cast<std::size_t>(form.Exponent - used), '0');
    }
    if (decimals <= 0) {
        return;
    }
    const int fraction = std::min(decimals, MaxFractionDigits);
    out += decimalSeparator;
    int written = 0;
    if (form.Exponent < 0) {
        const int zeros = std::min(-form.Exponent, fraction);
        out.append(static_cast<std::size_t>(zeros), '0');
        written = zeros;
    }
    const int rest = std::min(form.Count - used, fraction - written);
    if (rest > 0) {
        out.append(form.Digits + used, form.Digits + used + rest);
        written += rest;
    }
    out.append(static_cast<std::size_t>(fraction - written), '0');
}

void AppendFormatGeneral(std::string& out, double value, int precision, int exponentDigits, char decimalSeparator)
{
    if (AppendNonFinite(out, value)) {
        return;
    }
    precision = ClampPrecision(precision);
    const DecimalForm form = BuildDecimalForm(value, precision, UnboundedBudget);
    if (form.Count == 0) {
        out += '0';
        return;
    }
    if (form.Exponent > precision || form.Exponent < -3) {
        AppendExponentForm(out, form, exponentDigits, decimalSeparator);
        return;
    }
    if (form.Negative) {
        out += '-';
    }
    if (form.Exponent > 0) {
        const int used = std::min(form.Exponent, form.Count);
        out.append(form.Digits, form.Digits + used);
        out.append(static_cast<std::size_t>(form.Exponent - used), '0');
        if (form.Count > used) {
            out += decimalSeparator;
            out.append(form.Digits + used, form.Digits + form.Count);
        }
    } else {
        out += '0';
        out += decimalSeparator;
        out.append(static_cast<std::size_t>(-form.Exponent), '0');
        out.append(form.Digits, form.Digits + form.Count);
    }
}

void AppendFormatFixedField(std::string& out, double value, int width, int decimals, char decimalSeparator)
{
    const std::size_t start = out.size();
    AppendFormatFixed(out, value, width, decimals, decimalSeparator);
    const std::size_t length = out.size() - start;
    if (width > 0 && length < static_cast<std::size_t>(width)) {
        out.insert(start, static_cast<std::size_t>(width) - length, ' ');
    }
}

std::string FormatFixed(double value, int precision, int decimals, char decimalSeparator)
{
    std::string text;
    AppendFormatFixed(text, value, precision, decimals, decimalSeparator);
    return text;
}

std::string FormatGeneral(double value, int precision, int exponentDigits, char decimalSeparator)
{
    std::string text;
    AppendFormatGeneral(text, value, precision, exponentDigits, decimalSeparator);
    return text;
}

std::string FormatFixedField(double value, int width, int decimals, char decimalSeparator)
{
    std::string text;
    AppendFormatFixedField(text, value, width, decimals, decimalSeparator);
    return text;
}

}  // namespace velmora
