#include "report/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>

namespace velmora {
namespace {

struct FixedCase
{
    double Value;
    int Precision;
    int Decimals;
    const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const FixedCase& c)
{
    return os << "FormatFixed(" << c.Value << ", " << c.Precision << ", " << c.Decimals << ") -> " << c.Expected;
}

class FormatFixedTest : public ::testing::TestWithParam<FixedCase>
{};

TEST_P(FormatFixedTest, RendersTheDecimalForm)
{
    const FixedCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.Value, c.Precision, c.Decimals), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(EchoAndTableExamples, FormatFixedTest,
                         ::testing::Values(
                             // Significant digits bounded by the precision: the decimals are zero-padded.
                             FixedCase{12345.678, 6, 2, "12345.70"},
                             // Integer part wider than the precision falls back to exponent notation, the
                             // exponent padded to as many digits as there are decimals.
                             FixedCase{123456.7, 5, 3, "1.2346E005"}, FixedCase{99999.96, 5, 1, "1E5"},
                             FixedCase{150000000.0, 7, 1, "1.5E8"}, FixedCase{0.000123456, 7, 5, "0.00012"},
                             FixedCase{-0.0004, 5, 3, "0.000"}, FixedCase{-0.0006, 5, 3, "-0.001"},
                             FixedCase{4.18295, 9, 6, "4.182950"},
                             // Result-table fields.
                             FixedCase{12345.6, 7, 2, "12345.60"}, FixedCase{1000.0, 5, 1, "1000.0"},
                             FixedCase{100.25, 5, 1, "100.3"}, FixedCase{0.0005, 5, 3, "0.001"},
                             FixedCase{0.00049, 5, 3, "0.000"}, FixedCase{-0.0001, 5, 3, "0.000"},
                             FixedCase{9.87, 5, 1, "9.9"}));

INSTANTIATE_TEST_SUITE_P(Rounding, FormatFixedTest,
                         ::testing::Values(
                             // Ties exact in binary round half up, where printf would round half to even.
                             FixedCase{0.125, 5, 2, "0.13"}, FixedCase{2.5, 5, 0, "3"}, FixedCase{-2.5, 5, 0, "-3"},
                             // Decimal halves that lie just below the half in binary round down, though
                             // the value times 10^decimals rounds to the half exactly.
                             FixedCase{0.15, 5, 1, "0.1"}, FixedCase{-0.15, 5, 1, "-0.1"},
                             FixedCase{1.005, 5, 2, "1.00"}, FixedCase{2.675, 5, 2, "2.67"},
                             FixedCase{0.35, 5, 1, "0.3"}, FixedCase{0.45, 5, 1, "0.5"},
                             // A carry through every kept digit moves up one decade.
                             FixedCase{9.96, 5, 1, "10.0"}, FixedCase{0.9996, 5, 3, "1.000"},
                             // Zero and negative zero are written unsigned.
                             FixedCase{0.0, 5, 3, "0.000"}, FixedCase{-0.0, 5, 1, "0.0"},
                             FixedCase{-1e-300, 5, 3, "0.000"}, FixedCase{0.0, 5, 0, "0"},
                             // The 18-digit expansion shows through at the largest precision.
                             FixedCase{0.1, 18, 18, "0.100000000000000006"},
                             // Precision is clamped to 2 ... 18, decimals to at most 18 written digits.
                             FixedCase{123.0, 1, 1, "1.2E2"}, FixedCase{1e20, 25, 1, "1E20"},
                             FixedCase{0.5, 18, 25, "0.500000000000000000"}));

struct GeneralCase
{
    double Value;
    int Precision;
    int ExponentDigits;
    const char* Expected;
};

std::ostream& operator<<(std::ostream& os, const GeneralCase& c)
{
    return os << "FormatGeneral(" << c.Value << ", " << c.Precision << ", " << c.ExponentDigits << ") -> "
              << c.Expected;
}

class FormatGeneralTest : public ::testing::TestWithParam<GeneralCase>
{};

TEST_P(FormatGeneralTest, RendersTheShortestForm)
{
    const GeneralCase& c = GetParam();
    EXPECT_EQ(FormatGeneral(c.Value, c.Precision, c.ExponentDigits), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(TimeAndNoteExamples, FormatGeneralTest,
                         ::testing::Values(GeneralCase{0.0001, 15, 0, "0.0001"}, GeneralCase{0.000015, 15, 0, "1.5E-5"},
                                           GeneralCase{3600.0, 15, 0, "3600"},
                                           GeneralCase{10.0 / 3.0, 15, 0, "3.33333333333333"},
                                           GeneralCase{0.0, 15, 0, "0"}, GeneralCase{3.75, 15, 0, "3.75"},
                                           GeneralCase{135.0, 15, 0, "135"}, GeneralCase{0.001, 15, 0, "0.001"}));

INSTANTIATE_TEST_SUITE_P(Forms, FormatGeneralTest,
                         ::testing::Values(GeneralCase{-0.0, 15, 0, "0"}, GeneralCase{-2.5, 15, 0, "-2.5"},
                                           GeneralCase{0.1, 18, 0, "0.100000000000000006"},
                                           GeneralCase{123456789012345678.0, 15, 0, "1.23456789012346E17"},
                                           GeneralCase{1e14, 15, 0, "100000000000000"},
                                           GeneralCase{1e15, 15, 0, "1E15"}, GeneralCase{-0.000015, 15, 0, "-1.5E-5"},
                                           GeneralCase{0.000015, 15, 3, "1.5E-005"},
                                           GeneralCase{0.000015, 15, 4, "1.5E-0005"},
                                           GeneralCase{0.000015, 15, 5, "1.5E-5"},
                                           GeneralCase{2.0 / 3.0, 1, 0, "0.67"}));

TEST(FormatNonFinite, RendersInfAndNanWithTheirSign)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FormatFixed(inf, 5, 1), "INF");
    EXPECT_EQ(FormatFixed(-inf, 5, 1), "-INF");
    EXPECT_EQ(FormatFixed(nan, 5, 1), "NAN");
    EXPECT_EQ(FormatFixed(std::copysign(nan, -1.0), 5, 1), "-NAN");
    EXPECT_EQ(FormatGeneral(-inf, 15, 0), "-INF");
    EXPECT_EQ(FormatGeneral(nan, 15, 0), "NAN");
    EXPECT_EQ(FormatFixedField(inf, 5, 1), "  INF");
}

TEST(FormatFixedField, RightAlignsAndNeverCuts)
{
    EXPECT_EQ(FormatFixedField(0.0, 7, 2), "   0.00");
    EXPECT_EQ(FormatFixedField(0.0143, 7, 4), " 0.0143");
    EXPECT_EQ(FormatFixedField(9.87, 5, 1), "  9.9");
    EXPECT_EQ(FormatFixedField(-12.34, 5, 1), "-12.3");
    EXPECT_EQ(FormatFixedField(99999.96, 5, 1), "  1E5");
    EXPECT_EQ(FormatFixedField(12345.6, 7, 2), "12345.60");
    EXPECT_EQ(FormatFixedField(1000.0, 5, 1), "1000.0");
}

// A result table's column as the table writes it (WriteFixedColumn), or the field's rendering
// for a width and decimals no table column has.
std::string ColumnText(double value, int width, int decimals, char separator)
{
    char text[LongestFixedField];
    char* end = nullptr;
    if (width == 7 && decimals == 2) {
        end = WriteFixedColumn<7, 2>(text, value, separator);
    } else if (width == 5 && decimals == 1) {
        end = WriteFixedColumn<5, 1>(text, value, separator);
    } else if (width == 7 && decimals == 4) {
        end = WriteFixedColumn<7, 4>(text, value, separator);
    } else if (width == 5 && decimals == 3) {
        end = WriteFixedColumn<5, 3>(text, value, separator);
    } else {
        return FormatFixedField(value, width, decimals, separator);
    }
    return std::string(text, end);
}

// The table columns write their digits and blanks in place, and fall back on the field's
// rendering for a text wider than the column: the same texts, the edges included.
TEST(FormatFixedField, TableColumnsWriteWhatTheFieldWrites)
{
    const double values[] = {0.0, -0.0, 9.87, -9.87, -0.5, -0.05, -12.34, 99.95, 999.94, 999.96, 1000.0, 9999.9, 99999.96,
                             -99999.96, 0.0143, 0.00005, -0.00005, 0.99995, 12345.6, 1e300, -1e-300,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()};
    for (const auto& [width, decimals] : {std::pair{7, 2}, std::pair{5, 1}, std::pair{7, 4}, std::pair{5, 3}}) {
        for (const double value : values) {
            for (const char separator : {'.', ','}) {
                EXPECT_EQ(ColumnText(value, width, decimals, separator),
                          FormatFixedField(value, width, decimals, separator))
                    << value << " in " << width << "." << decimals;
            }
        }
    }
}

// The table fields take a shorter way to their digits than FormatFixed; padded, the two
// must give the same text for the values of every column, near the halves included,
// with either separator.
TEST(FormatFixedField, WritesWhatFormatFixedWritesPadded)
{
    struct Column
    {
        int Width;
        int Decimals;
        double Largest;
    };
    const Column columns[] = {{7, 2, 2000.0}, {5, 1, 400.0}, {7, 4, 0.5}, {5, 3, 1.0}, {9, 6, 50.0}, {12, 9, 1.0}};
    std::mt19937_64 random(20261216);
    for (const Column& c : columns) {
        std::uniform_real_distribution<double> magnitude(0.0, c.Largest);
        const double unit = std::pow(10.0, -c.Decimals);
        for (int i = 0; i < 20000; ++i) {
            double value = magnitude(random);
            if (i % 4 == 1) {
                value =
                    (std::floor(value / unit) + 0.5) * unit;  // a half of the last decimal, as near as a double gets
            }
            if (i % 2 == 1) {
                value = -value;
            }
            for (const char separator : {'.', ','}) {
                std::string padded = FormatFixed(value, c.Width, c.Decimals, separator);
                if (static_cast<int>(padded.size()) < c.Width) {
                    padded.insert(0, static_cast<std::size_t>(c.Width) - padded.size(), ' ');
                }
                ASSERT_EQ(FormatFixedField(value, c.Width, c.Decimals, separator), padded)
                    << value << " in " << c.Width << "." << c.Decimals;
                ASSERT_EQ(ColumnText(value, c.Width, c.Decimals, separator), padded)
                    << value << " in the table's column " << c.Width << "." << c.Decimals;
            }
        }
    }
}

TEST(FormatDecimalSeparator, UsesTheSeparatorGiven)
{
    EXPECT_EQ(FormatFixed(4.18295, 9, 6, ','), "4,182950");
    EXPECT_EQ(FormatFixed(123456.7, 5, 3, ','), "1,2346E005");
    EXPECT_EQ(FormatFixedField(0.6, 5, 3, ','), "0,600");
    EXPECT_EQ(FormatGeneral(3.75, 15, 0, ','), "3,75");
    EXPECT_EQ(FormatGeneral(0.000015, 15, 0, ','), "1,5E-5");
}

TEST(FormatAppend, AppendsToWhatIsAlreadyThere)
{
    std::string line = "x";
    AppendFormatFixedField(line, 9.87, 5, 1);
    AppendFormatGeneral(line, 3.75, 15, 0);
    AppendFormatFixed(line, -0.0006, 5, 3);
    EXPECT_EQ(line, "x  9.93.75-0.001");
}

}  // namespace
}  // namespace velmora
