#include "report/DecimalExpansion.h"

#include <array>
#include <bit>
#include <charconv>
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
    // exponent or one less (78913 / 2^18 is log10 2 to within 1e-6).
    int decimalExponent = ((e + 52) * 78913) >> 18;
    const int s = ExpansionDigits - 1 - decimalExponent;
    if (s < 0 || s > MaxScale) {
        return ExpandDecimalByCharconv(magnitude);
    }

    // n = floor(m 2^e 10^s), 18 or 19 digits; 10^s = 5^s 2^s, so it is m 5^s shifted,
    // and the bits shifted out are the exact remainder.
    const Wide scaled = static_cast<Wide>(m) * PowersOfFive[s];
    const int shift = e + s;
    Wide n = 0;
    Wide remainder = 0;
    Wide half = 0;
    if (shift >= 0) {
        n = scaled << shift;
    } else {
        const int drop = -shift;
        if (drop >= 128) {
            return ExpandDecimalByCharconv(magnitude);
        }
        n = scaled >> drop;
        remainder = scaled & ((Wide{1} << drop) - 1);
        half = Wide{1} << (drop - 1);
    }

    // To nearest; an exact tie goes to the even digit.
    std::uint64_t digits = 0;
    bool roundUp = false;
    if (n >= TenTo18) {
        // The estimate was one short: the 19th digit joins the remainder.
        if (n >= 10 * static_cast<Wide>(TenTo18)) {
            return ExpandDecimalByCharconv(magnitude);  // cannot happen: never two short
        }
        digits = static_cast<std::uint64_t>(n / 10);
        const auto last = static_cast<int>(n % 10);
        roundUp = last > 5 || (last == 5 && (remainder != 0 || (digits & 1) != 0));
        ++decimalExponent;
    } else {
        if (n < TenTo17) {
            return ExpandDecimalByCharconv(magnitude);  // cannot happen: the estimate is never high
        }
        digits = static_cast<std::uint64_t>(n);
        roundUp = remainder > half || (remainder != 0 && remainder == half && (digits & 1) != 0);
    }
    if (roundUp && ++digits == TenTo18) {
        // 999...9.5 rounds to the next decade.
        digits = TenTo17;
        ++decimalExponent;
    }
    return {digits, decimalExponent + 1};
}

DecimalExpansion ExpandDecimalByCharconv(double magnitude)
{
    // "d.ddddddddddddddddde-XX": 18 significant digits. to_chars is independent of the
    // C locale, which a GUI host may have changed.
    char text[40];
    const auto [end, ec] =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, ExpansionDigits - 1);
    static_cast<void>(ec);  // the buffer holds any double's expansion
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 1 + ExpansionDigits; ++i) {
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    // The exponent follows the 'e' and its sign; to_chars writes no terminator.
    const char* exponentText = text + 2 + ExpansionDigits;
    int exponent = 0;
    static_cast<void>(std::from_chars(exponentText + 1, end, exponent));
    return {digits, (*exponentText == '-' ? -exponent : exponent) + 1};
}

}  // namespace velmora
