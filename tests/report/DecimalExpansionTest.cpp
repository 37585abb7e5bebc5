#include "report/DecimalExpansion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace velmora {
namespace {

std::string Text(const DecimalExpansion& expansion)
{
    return std::to_string(expansion.Digits) + "e" + std::to_string(expansion.Exponent);
}

// The integer route must give the very digits of the correctly rounded expansion that
// to_chars writes, since every number of a result file is cut from them.
void ExpectSameExpansion(double magnitude)
{
    ASSERT_EQ(Text(ExpandDecimal(magnitude)), Text(ExpandDecimalByCharconv(magnitude)))
        << "for " << std::hexfloat << magnitude;
}

TEST(DecimalExpansion, ExactTiesGoToTheEvenDigit)
{
    // 19 significant digits ending in an exact 5.
    EXPECT_EQ(Text(ExpandDecimal(123456789012345.0625)), "123456789012345062e15");
    EXPECT_EQ(Text(ExpandDecimal(123456789012345.1875)), "123456789012345188e15");
    EXPECT_EQ(Text(ExpandDecimal(0.1)), "100000000000000006e0");
    EXPECT_EQ(Text(ExpandDecimal(20.0)), "200000000000000000e2");
}

TEST(DecimalExpansion, MatchesToCharsAtTheDecades)
{
    for (int decade = -330; decade <= 308; ++decade) {
        const double power = std::pow(10.0, decade);
        if (power == 0.0 || !std::isfinite(power)) {
            continue;
        }
        ExpectSameExpansion(power);
        ExpectSameExpansion(std::nextafter(power, 0.0));
        ExpectSameExpansion(std::nextafter(power, std::numeric_limits<double>::infinity()));
    }
    ExpectSameExpansion(std::numeric_limits<double>::max());
    ExpectSameExpansion(std::numeric_limits<double>::min());
    ExpectSameExpansion(std::numeric_limits<double>::denorm_min());
    // 9.999...95 and up carry into the next decade.
    ExpectSameExpansion(9.9999999999999999);
    ExpectSameExpansion(999999999999999999.0);
}

TEST(DecimalExpansion, MatchesToCharsOnRandomValues)
{
    std::mt19937_64 random(20261215);
    std::uniform_int_distribution<std::uint64_t> significand(0, (std::uint64_t{1} << 52) - 1);
    // Binary exponents over the integer route's range and past both of its ends.
    std::uniform_int_distribution<int> exponent(-50, 70);
    for (int i = 0; i < 1'000'000; ++i) {
        const std::uint64_t biased = static_cast<std::uint64_t>(1023 + exponent(random));
        ExpectSameExpansion(std::bit_cast<double>(biased << 52 | significand(random)));
    }
    // Any positive finite double, subnormals included.
    std::uniform_int_distribution<std::uint64_t> anyBits(1, 0x7fefffffffffffffULL);
    for (int i = 0; i < 200'000; ++i) {
        ExpectSameExpansion(std::bit_cast<double>(anyBits(random)));
    }
    // Values with few fraction bits, where the 19th digit is often an exact 5.
    std::uniform_int_distribution<std::uint64_t> whole(1, (std::uint64_t{1} << 53) - 1);
    for (int i = 0; i < 200'000; ++i) {
        ExpectSameExpansion(std::ldexp(static_cast<double>(whole(random)), -(i % 12)));
    }
}

}  // namespace
}  // namespace velmora
