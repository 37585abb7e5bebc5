#include "report/Format.h"

#include "report/DecimalExpansion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace velmora {

namespace {

constexpr int ExpansionDigits = 18;
constexpr int MinPrecision = 2;
constexpr int MaxPrecision = 18;
constexpr int MaxFractionDigits = 18;
// 10^0 ... 10^18, all exact in either type.
template <typename Number>
constexpr std::array<Number, ExpansionDigits + 1> PowersOfTenIn()
{
    std::array<Number, ExpansionDigits + 1> powers{};
    Number power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}
constexpr auto PowersOfTen = PowersOfTenIn<std::uint64_t>();
constexpr auto DoublePowersOfTen = PowersOfTenIn<double>();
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

// One rendered number, built in place and then appended to a line whole: the longest
// is a sign, 18 integer digits, the separator and 18 decimals.
class NumberText
{
public:
    void operator+=(char c) noexcept { text_[size_++] = c; }
    void append(const char* first, const char* last) noexcept
    {
        size_ = static_cast<int>(std::copy(first, last, text_ + size_) - text_);
    }
    void append(int count, char c) noexcept
    {
        for (int i = 0; i < count; ++i) {
            text_[size_++] = c;
        }
    }
    int size() const noexcept { return size_; }
    void AppendTo(std::string& out) const { out.append(text_, static_cast<std::size_t>(size_)); }
    char* CopyTo(char* out) const noexcept { return std::copy(text_, text_ + size_, out); }

private:
    char text_[LongestFixedField];
    int size_ = 0;
};

// A real as +-0.D x 10^Exponent with D the integer Digits of Count digits, no trailing
// zero (Count 0 for zero, which is never negative).
struct RoundedDecimal
{
    std::uint64_t Digits = 0;
    int Count = 0;
    int Exponent = 0;
    bool Negative = false;
};

// Expands a finite value to 18 significant digits rounded to nearest, then keeps
// at most `precision` digits and none beyond `budget` decimals, rounding half up on
// the decimal digits themselves.
RoundedDecimal RoundDecimal(double value, int precision, int budget)
{
    RoundedDecimal rounded;
    if (value == 0.0) {
        return rounded;
    }

    const DecimalExpansion expansion = ExpandDecimal(std::fabs(value));
    int exponent = expansion.Exponent;
    int kept = exponent + budget;
    if (kept < 0) {
        return rounded;
    }
    kept = std::min(kept, precision);

    // The first `kept` digits, rounded half up on the digit after them.
    const std::uint64_t cut = PowersOfTen[ExpansionDigits - kept];
    std::uint64_t digits = expansion.Digits / cut;
    if (cut > 1 && expansion.Digits % cut >= cut / 2) {
        if (++digits == PowersOfTen[kept]) {
            // The carry ran out of the first digit: 0.999.. becomes 1.0 one decade up
            // (with nothing kept, 0.0006 at 3 decimals becomes 0.001).
            digits = 1;
            kept = 1;
            ++exponent;
        }
    }
    while (kept > 0 && digits % 10 == 0) {
        digits /= 10;
        --kept;
    }
    if (kept == 0) {
        return rounded;  // rounds to zero, which is always written unsigned
    }
    rounded.Digits = digits;
    rounded.Count = kept;
    rounded.Exponent = exponent;
    rounded.Negative = std::signbit(value);
    return rounded;
}

DecimalForm ToDecimalForm(const RoundedDecimal& rounded)
{
    DecimalForm form;
    std::uint64_t digits = rounded.Digits;
    for (int i = rounded.Count - 1; i >= 0; --i) {
        form.Digits[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    form.Count = rounded.Count;
    form.Exponent = rounded.Exponent;
    form.Negative = rounded.Negative;
    return form;
}

// INF / NAN with the sign bit shown; true when the value was not finite.
bool RenderNonFinite(NumberText& out, double value)
{
    if (std::isfinite(value)) {
        return false;
    }
    if (std::signbit(value)) {
        out += '-';
    }
    const char* text = std::isnan(value) ? "NAN" : "INF";
    out.append(text, text + 3);
    return true;
}

// d.dddE-x: the first digit, the others after the separator, then the exponent
// E - 1 zero-padded to `exponentDigits` digits (more than 4 asks for no padding).
void RenderExponentForm(NumberText& out, const DecimalForm& form, int exponentDigits, char decimalSeparator)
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
    out.append(width - static_cast<int>(end - magnitude), '0');
    out.append(magnitude, end);
}

// The value in fixed notation with `decimals` decimals as an integer count of the last
// decimal, where plain arithmetic settles it: |value| 10^decimals, computed with one
// rounding, lies well inside the precision and more than 1e-6 away from a half. Then
// rounding it half up gives what rounding the 18-digit expansion gives, since that
// expansion, the computed product and the exact value differ by far less than the
// distance to the half. Otherwise nothing: the expansion decides.
std::optional<std::uint64_t> ScaledFixedValue(double value, int precision, int decimals)
{
    constexpr double Limit = 1e9;  // the product's rounding error stays below 1e-7, the count below 2^32
    const double scaled = std::fabs(value) * DoublePowersOfTen[decimals];
    if (!(scaled < std::min(Limit, DoublePowersOfTen[precision]) - 1.0)) {
        return std::nullopt;
    }
    // The floor: scaled is not negative, and below 1e9 a signed conversion (one
    // instruction each way, where the unsigned one takes several) gives the same.
    const auto whole = static_cast<std::int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= 1e-6) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
}

// The count of the last decimal `scaled` in fixed notation, written backwards from
// `end` (at most 21 characters); returns where the text begins. A count of zero is
// written unsigned.
char* WriteScaled(char* end, std::uint64_t scaled, bool negative, int decimals, char decimalSeparator)
{
    char* first = end;
    const bool zero = scaled == 0;
    for (int i = 0; i < decimals; ++i) {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    }
    *--first = decimalSeparator;
    do {
        *--first = static_cast<char>('0' + scaled % 10);
        scaled /= 10;
    } while (scaled != 0);
    if (negative && !zero) {
        *--first = '-';
    }
    return first;
}

// "00" "01" ... "99": two digits of a count at a time.
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// WriteScaled for a count below 2^32 (ScaledFixedValue keeps it below 1e9), two digits
// at a time in 32-bit arithmetic: the same text.
inline char* WriteSmallScaled(char* end, std::uint32_t scaled, bool negative, int decimals, char decimalSeparator)
{
    const auto putPair = [](char*& at, std::uint32_t pair) {
        at -= 2;
        at[0] = DigitPairs[2 * pair];
        at[1] = DigitPairs[2 * pair + 1];
    };
    char* first = end;
    const bool zero = scaled == 0;
    int fraction = decimals;
    for (; fraction >= 2; fraction -= 2) {
        const std::uint32_t rest = scaled / 100;
        putPair(first, scaled - rest * 100);
        scaled = rest;
    }
    if (fraction == 1) {
        const std::uint32_t rest = scaled / 10;
        *--first = static_cast<char>('0' + (scaled - rest * 10));
        scaled = rest;
    }
    *--first = decimalSeparator;
    while (scaled >= 100) {
        const std::uint32_t rest = scaled / 100;
        putPair(first, scaled - rest * 100);
        scaled = rest;
    }
    if (scaled >= 10) {
        putPair(first, scaled);
    } else {
        *--first = static_cast<char>('0' + scaled);
    }
    if (negative && !zero) {
        *--first = '-';
    }
    return first;
}

void AppendScaled(NumberText& out, std::uint64_t scaled, bool negative, int decimals, char decimalSeparator)
{
    char text[24];
    char* const end = text + sizeof text;
    out.append(WriteScaled(end, scaled, negative, decimals, decimalSeparator), end);
}

void RenderFixed(NumberText& out, double value, int precision, int decimals, char decimalSeparator)
{
    if (RenderNonFinite(out, value)) {
        return;
    }
    precision = ClampPrecision(precision);
    const bool decimalsFit = decimals > 0 && decimals <= MaxFractionDigits;
    if (decimalsFit) {
        if (const std::optional<std::uint64_t> scaled = ScaledFixedValue(value, precision, decimals)) {
            AppendScaled(out, *scaled, std::signbit(value), decimals, decimalSeparator);
            return;
        }
    }
    const RoundedDecimal rounded = RoundDecimal(value, precision, decimals);
    // The rounded digits as a count of the last decimal, where that fits in 64 bits.
    if (decimalsFit && rounded.Exponent <= precision && rounded.Exponent + decimals <= ExpansionDigits + 1) {
        AppendScaled(out, rounded.Digits * PowersOfTen[rounded.Exponent + decimals - rounded.Count], rounded.Negative,
                     decimals, decimalSeparator);
        return;
    }
    const DecimalForm form = ToDecimalForm(rounded);
    if (form.Exponent > precision) {
        RenderExponentForm(out, form, decimals, decimalSeparator);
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
        out.append(form.Exponent - used, '0');
    }
    if (decimals <= 0) {
        return;
    }
    const int fraction = std::min(decimals, MaxFractionDigits);
    out += decimalSeparator;
    int written = 0;
    if (form.Exponent < 0) {
        const int zeros = std::min(-form.Exponent, fraction);
        out.append(zeros, '0');
        written = zeros;
    }
    const int rest = std::min(form.Count - used, fraction - written);
    if (rest > 0) {
        out.append(form.Digits + used, form.Digits + used + rest);
        written += rest;
    }
    out.append(fraction - written, '0');
}

void RenderGeneral(NumberText& out, double value, int precision, int exponentDigits, char decimalSeparator)
{
    if (RenderNonFinite(out, value)) {
        return;
    }
    precision = ClampPrecision(precision);
    const DecimalForm form = ToDecimalForm(RoundDecimal(value, precision, UnboundedBudget));
    if (form.Count == 0) {
        out += '0';
        return;
    }
    if (form.Exponent > precision || form.Exponent < -3) {
        RenderExponentForm(out, form, exponentDigits, decimalSeparator);
        return;
    }
    if (form.Negative) {
        out += '-';
    }
    if (form.Exponent > 0) {
        const int used = std::min(form.Exponent, form.Count);
        out.append(form.Digits, form.Digits + used);
        out.append(form.Exponent - used, '0');
        if (form.Count > used) {
            out += decimalSeparator;
            out.append(form.Digits + used, form.Digits + form.Count);
        }
    } else {
        out += '0';
        out += decimalSeparator;
        out.append(-form.Exponent, '0');
        out.append(form.Digits, form.Digits + form.Count);
    }
}

}  // namespace

void AppendFormatFixed(std::string& out, double value, int precision, int decimals, char decimalSeparator)
{
    NumberText text;
    RenderFixed(text, value, precision, decimals, decimalSeparator);
    text.AppendTo(out);
}

void AppendFormatGeneral(std::string& out, double value, int precision, int exponentDigits, char decimalSeparator)
{
    NumberText text;
    RenderGeneral(text, value, precision, exponentDigits, decimalSeparator);
    text.AppendTo(out);
}

char* WriteFormatFixedField(char* out, double value, int width, int decimals, char decimalSeparator)
{
    // The usual table field: its digits written from the right into a scratch buffer, then
    // the blanks before them and the digits into the line.
    if (decimals > 0 && decimals <= MaxFractionDigits && std::isfinite(value)) {
        if (const std::optional<std::uint64_t> scaled = ScaledFixedValue(value, ClampPrecision(width), decimals)) {
            char text[24];
            char* const end = text + sizeof text;
            const char* first = WriteSmallScaled(end, static_cast<std::uint32_t>(*scaled), std::signbit(value),
                                                 decimals, decimalSeparator);
            for (auto blanks = width - (end - first); blanks > 0; --blanks) {
                *out++ = ' ';
            }
            return std::copy(first, static_cast<const char*>(end), out);
        }
    }
    NumberText text;
    RenderFixed(text, value, width, decimals, decimalSeparator);
    for (int blanks = width - text.size(); blanks > 0; --blanks) {
        *out++ = ' ';
    }
    return text.CopyTo(out);
}

template <int Width, int Decimals>
char* WriteFixedColumn(char* out, double value, char decimalSeparator)
{
    static_assert(Decimals > 0 && Decimals < Width && Width <= 9);
    if (std::isfinite(value)) {
        if (const std::optional<std::uint64_t> scaled = ScaledFixedValue(value, ClampPrecision(Width), Decimals)) {
            // The text fits the width when its digits (at least one before the separator and
            // the decimals) do beside the sign and the separator: then the blanks and the
            // digits go straight to their places.
            const bool negative = std::signbit(value) && *scaled != 0;
            const int room = Width - 1 - (negative ? 1 : 0);
            if (room > Decimals && *scaled < PowersOfTen[room]) {
                std::memset(out, ' ', Width);
                WriteSmallScaled(out + Width, static_cast<std::uint32_t>(*scaled), negative, Decimals, decimalSeparator);
                return out + Width;
            }
        }
    }
    return WriteFormatFixedField(out, value, Width, Decimals, decimalSeparator);
}

template char* WriteFixedColumn<5, 1>(char*, double, char);
template char* WriteFixedColumn<5, 3>(char*, double, char);
template char* WriteFixedColumn<7, 2>(char*, double, char);
template char* WriteFixedColumn<7, 4>(char*, double, char);

void AppendFormatFixedField(std::string& out, double value, int width, int decimals, char decimalSeparator)
{
    if (width <= LongestFixedField) {
        char text[LongestFixedField];
        out.append(text, static_cast<std::size_t>(WriteFormatFixedField(text, value, width, decimals, decimalSeparator)
                                                  - text));
        return;
    }
    NumberText text;
    RenderFixed(text, value, width, decimals, decimalSeparator);
    if (text.size() < width) {
        out.append(static_cast<std::size_t>(width - text.size()), ' ');
    }
    text.AppendTo(out);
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
