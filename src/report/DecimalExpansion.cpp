#include "report/DecimalExpansion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <system_error>

namespace velmora {

namespace {

constexpr int ExpansionDigits = 18;
constexpr std::uint64_t TenTo17 = 100'000'000'000'000'000ULL;
constexpr std::uint64_t TenTo18 = 1'000'000'000'000'000'000ULL;

__extension__ typedef unsigned __int128 Wide;

// 5^s for s = 0 ... 27, the largest power below 2^63: with a significand below 2^53 the
// product stays below 2^116.
constexpr int MaxScale = 27;
constexpr std::array<std::uint64_t, MaxScale + 1> PowersOfFive = [] {
    std::array<std::uint64_t, MaxScale + 1> powers{};
    std::uint64_t power = 1;
    for (auto& p : powers) {
        p = power;
        power *= 5;
    }
    return powers;
}();

// n < 10^18 as exactly 18 digits, leading zeros included.
void WriteDigits(std::uint64_t n, char* digits)
{
    for (int i = ExpansionDigits - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + n % 10);
        n /= 10;
    }
}

}  // namespace

DecimalExpansion ExpandDecimal(double magnitude)
{
    // magnitude = m * 2^e with m a 53-bit integer; subnormals, infinities and NaNs
    // take the general route.
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff) {
        return ExpandDecimalByCharconv(magnitude);
    }
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = biased - 1075;

    // The value lies in [2^(e+52), 2^(e+53)), so floor((e + 52) log10 2) is its decimal
    // exponent or one less (78913 / 2^18 is log10 2 to within 1e-6); the loop moves the
    // estimate until the scaled value has exactly 18 digits.
    int decimalExponent = ((e + 52) * 78913) >> 18;
    for (;;) {
        // N = floor(m * 2^e * 10^s) with s chosen to leave 18 digits before the point;
        // 10^s = 5^s 2^s, so it is m 5^s shifted, with the shifted-out bits as remainder.
        const int s = ExpansionDigits - 1 - decimalExponent;
        if (s < 0 || s > MaxScale) {
            return ExpandDecimalByCharconv(magnitude);
        }
        const Wide scaled = static_cast<Wide>(m) * PowersOfFive[s];
        const int shift = e + s;
        Wide n;
        bool roundUp = false;
        if (shift >= 0) {
            n = scaled << shift;  // an integer already, below 10^20
        } else {
            const int drop = -shift;
            if (drop >= 128) {
                return ExpandDecimalByCharconv(magnitude);
            }
            n = scaled >> drop;
            const Wide remainder = scaled & ((Wide{1} << drop) - 1);
            const Wide half = Wide{1} << (drop - 1);
            // To nearest; an exact tie goes to the even digit.
            roundUp = remainder > half || (remainder == half && (n & 1) != 0);
        }
        if (n >= TenTo18) {
            ++decimalExponent;  // the estimate was short: a digit too many
            continue;
        }
        if (n < TenTo17) {
            --decimalExponent;  // the estimate was high: a digit too few
            continue;
        }
        DecimalExpansion expansion;
        expansion.Exponent = decimalExponent + 1;
        auto digits = static_cast<std::uint64_t>(n);
        if (roundUp && ++digits == TenTo18) {
            // 999...9.5 rounds to the next decade.
            digits = TenTo17;
            ++expansion.Exponent;
        }
        WriteDigits(digits, expansion.Digits);
        return expansion;
    }
}

DecimalExpansion ExpandDecimalByCharconv(double magnitude)
{
    // "d.ddddddddddddddddde-XX": 18 significant digits. to_chars is independent of the
    // C locale, which a GUI host may have changed.
    char text[40];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, ExpansionDigits - 1);
    static_cast<void>(ec);  // the buffer holds any double's expansion
    DecimalExpansion expansion;
    expansion.Digits[0] = text[0];
    std::copy(text + 2, text + 1 + ExpansionDigits, expansion.Digits + 1);
    // The exponent follows the 'e' and its sign; to_chars writes no terminator.
    const char* exponentText = text + 2 + ExpansionDigits;
    int exponent = 0;
    static_cast<void>(std::from_chars(exponentText + 1, end, exponent));
    expansion.Exponent = (*exponentText == '-' ? -exponent : exponent) + 1;
    return expansion;
}

}  // namespace velmora
