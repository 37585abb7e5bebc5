#include "input/Conversion.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace velmora {
namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::size_t SkipBlanks(std::string_view text, std::size_t i)
{
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    return i;
}

// For a neutral number text ("-123.45e-6") that does not fit a double: true when it is too
// small rather than too large, i.e. its first significant digit stands below the units.
bool Underflows(std::string_view neutral)
{
    const std::size_t e = neutral.find('e');
    const std::string_view mantissa = neutral.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t firstDigit = mantissa.find_first_of("123456789");
    if (firstDigit == std::string_view::npos) {
        return true;  // a zero mantissa is zero whatever its exponent
    }
    // The power of ten of the first significant digit, from the mantissa...
    long long magnitude = firstDigit < point ? static_cast<long long>(point - firstDigit) - 1
                                             : -static_cast<long long>(firstDigit - point);
    // ... and the exponent, which may be far beyond any double: saturated well outside.
    if (e != std::string_view::npos) {
        std::string_view digits = neutral.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            digits.remove_prefix(1);
        }
        long long exponent = 0;
        for (const char c : digits) {
            exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        }
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude < 0;
}

}  // namespace

std::optional<double> TextToFloat(std::string_view text, char decimalSeparator)
{
    // Rebuild the number in the neutral form "-123.45e-6" so that the conversion
    // itself does not depend on the process locale.
    std::string neutral;
    std::size_t i = SkipBlanks(text, 0);

    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            neutral += '-';
        }
        ++i;
    }

    std::size_t mantissaChars = 0;
    bool digitSeen = false;
    while (i < text.size() && IsDigit(text[i])) {
        neutral += text[i++];
        ++mantissaChars;
        digitSeen = true;
    }
    if (i < text.size() && text[i] == decimalSeparator) {
        neutral += '.';
        ++i;
        ++mantissaChars;
        while (i < text.size() && IsDigit(text[i])) {
            neutral += text[i++];
            digitSeen = true;
        }
    }
    if (mantissaChars == 0) {
        return std::nullopt;
    }
    // A lone separator is a mantissa of its own and reads as zero.
    if (!digitSeen) {
        neutral += '0';
    }

    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        neutral += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            neutral += text[i++];
        }
        std::size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) {
            neutral += text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }

    if (SkipBlanks(text, i) != text.size()) {
        return std::nullopt;
    }

    double value = 0;
    const char* first = neutral.data();
    const char* last = first + neutral.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range && end == last && Underflows(neutral)) {
        // Smaller than the least subnormal: the nearest double is zero, with the text's sign.
        return neutral[0] == '-' ? -0.0 : 0.0;
    }
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> TextToInt(std::string_view text)
{
    std::size_t i = SkipBlanks(text, 0);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) {
        return std::nullopt;
    }

    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > std::int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::string NumberText(double value, char decimalSeparator)
{
    std::array<char, 32> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    std::string text(buffer.data(), written.ptr);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

}  // namespace velmora
