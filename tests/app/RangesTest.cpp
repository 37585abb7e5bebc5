/*
 * Feeds range texts and plain numbers to the sweep and optimiser range readers and compares what
 * they return, or the refusal they throw, with expected results. Two tests walk tables of texts,
 * where a row is either taken, and its fields and values are compared, or refused, and the wording
 * of its RangeError is compared. The last test passes numbers directly, without a text to split,
 * and looks at the kind and bare message of the refusal. The tests share the three syntax
 * constants but no changing state, so they can run in any order.
 */
#include "app/Ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/FieldTable.h"

namespace velmora {
namespace {

// The second character is the decimal separator used to show values, and the flag goes with blanks
// around the parts being dropped. With this syntax "speed=1, 2," keeps the blank in " 2" and ends
// in an empty third value.
constexpr RangeSyntax CommandLine{'.', '.', false};
constexpr RangeSyntax CommandLineComma{'.', ',', false};  // --decimal-comma: the ends stay "."
// Here the ends of a range are read with a comma too, so "0,5:1,5:3" is taken, while
// CommandLineComma refuses its '0,5' as not a number. Where the comma is the decimal separator,
// lists are split at ";".
constexpr RangeSyntax WindowComma{',', ',', true};

// Either the values read or the refusal, as the command line words it after "--vary".
struct SweepCase
{
    const char* text;
    RangeSyntax syntax;
    std::vector<int> fields;  // the axis's fields, first its Field
    std::vector<std::string> texts;
    const char* refusal;  // "" when the text is taken
};

// Puts an axis's fields into one list so that a key covering several fields compares in a single
// step. Order counts: the main field must come first in the expected list as well.
std::vector<int> FieldsOf(const SweepAxis& axis)
{
    std::vector<int> fields = {axis.Field};
    fields.insert(fields.end(), axis.MoreFields.begin(), axis.MoreFields.end());
    return fields;
}

TEST(ParseSweepAxis, TakesListsAndRangesAndRefusesInTheCommandLinesWords)
{
    // These are the two fields that the shorter key "zone3_gas_temperature" stands for, and a
    // sweep over it must set both.
    const int zone3Gas1 = *FieldByKey("zone3_gas_temperature1");
    const int zone3Gas2 = *FieldByKey("zone3_gas_temperature2");
    const int vaporA = *FieldByKey("vapor_pressure_a");
    // In FROM:TO:COUNT the last number counts values, not steps: 1:2:3 has two gaps of 0.5 and
    // gives 1, 1.5 and 2, while a count of 1 gives only the low end. Refused rows leave fields and
    // texts empty because the exception skips those comparisons.
    const SweepCase cases[] = {
        {"speed=0.6,0.8,1.0", CommandLine, {SpeedField}, {"0.6", "0.8", "1.0"}, ""},
        {"Edit4=1:2:3", CommandLine, {SpeedField}, {"1", "1.5", "2"}, ""},
        {"speed=1:2:1", CommandLine, {SpeedField}, {"1"}, ""},
        // Values are the sheet's texts as given: a blank stays, an empty value is one case.
        {"speed=1, 2,", CommandLine, {SpeedField}, {"1", " 2", ""}, ""},
        {"speed=0,6;0,8", CommandLineComma, {SpeedField}, {"0,6", "0,8"}, ""},
        {"speed=0.5:1.5:3", CommandLineComma, {SpeedField}, {"0,5", "1", "1,5"}, ""},
        {"speed=0,5:1,5:3", CommandLineComma, {}, {}, "--vary speed: '0,5' is not a number"},
        {" speed = 0,5 : 1,5 : 3 ", WindowComma, {SpeedField}, {"0,5", "1", "1,5"}, ""},
        {"speed= 0,6 ; 0,8 ", WindowComma, {SpeedField}, {"0,6", "0,8"}, ""},
        {"zone3_gas_temperature=40,60", CommandLine, {zone3Gas1, zone3Gas2}, {"40", "60"}, ""},
        // A constant of the built-in material: set, it makes the material custom.
        {"vapor_pressure_a=4.1,4.2", CommandLine, {vaporA}, {"4.1", "4.2"}, ""},
        {"solvent=builtin,custom", CommandLine, {SolventField}, {"builtin", "custom"}, ""},
        {"solvent=builtin,tolune",
         CommandLine,
         {},
         {},
         "--vary: unknown solvent 'tolune' (velmora solvents lists the library; builtin and custom also serve)"},
        {"result_file=a.txt,b.txt",
         CommandLine,
         {},
         {},
         "--vary result_file: only a field that holds a number, or the solvent, can be swept"},
        {"speed", CommandLine, {}, {}, "--vary: expected KEY=VALUE, not 'speed'"},
        {"sped=1",
         CommandLine,
         {},
         {},
         "--vary: unknown field 'sped'; did you mean 'speed'? (velmora fields lists them)"},
        {"speed=1:2", CommandLine, {}, {}, "--vary speed=1:2: expected KEY=V1,V2,... or KEY=FROM:TO:COUNT"},
        {"speed=1:2:3:4", CommandLine, {}, {}, "--vary speed=1:2:3:4: expected KEY=V1,V2,... or KEY=FROM:TO:COUNT"},
        {"speed=a:2:3", CommandLine, {}, {}, "--vary speed: 'a' is not a number"},
        {"speed=1:inf:3", CommandLine, {}, {}, "--vary speed: 'inf' is not a number"},
        {"speed=1:2:0", CommandLine, {}, {}, "--vary speed: '0' is not a whole number of 1 or more"},
        {"speed=1:2:1.5", CommandLine, {}, {}, "--vary speed: '1.5' is not a whole number of 1 or more"},
        {"speed=1:2:20000000",
         CommandLine,
         {},
         {},
         "--vary speed: 20000000 values are more than the 10000000 cases one sweep takes"},
        {"speed=1e308:-1e308:3",
         CommandLine,
         {},
         {},
         "--vary speed: the range from 1e308 to -1e308 is too wide to divide"},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const SweepAxis axis = ParseSweepAxis(c.text, c.syntax);
            // Fails when a row that expects a refusal is taken. Both sides are C strings, so
            // EXPECT_EQ would compare addresses instead of characters.
            EXPECT_STREQ(c.refusal, "");
            EXPECT_EQ(FieldsOf(axis), c.fields);
            std::vector<std::string> shown;
            for (const FieldValue& value : axis.Values) {
                // Shown with the syntax's own separator, so a range typed as 0.5:1.5:3 under
                // CommandLineComma is expected back as "0,5", "1" and "1,5".
                shown.push_back(value.Shown(c.syntax.DecimalSeparator));
            }
            EXPECT_EQ(shown, c.texts);
        } catch (const RangeError& refused) {
            // A row meant to be taken fails here, since its expected refusal is "". Only
            // RangeError is caught; another exception would end the test and leave the later rows
            // unchecked.
            EXPECT_EQ(refused.From("--vary"), c.refusal);
        }
    }
}

struct BoundsCase
{
    const char* text;
    RangeSyntax syntax;
    std::vector<int> fields;
    // Compared exactly, without a tolerance, and only when the text is taken; the zeros in refused
    // rows are placeholders.
    double low;
    double high;
    const char* refusal;
};

TEST(ParseOptimizeBounds, TakesLowBelowHighOfANumberAndRefusesInTheCommandLinesWords)
{
    const std::vector<int> zone3Gas = {*FieldByKey("zone3_gas_temperature1"), *FieldByKey("zone3_gas_temperature2")};
    // A wrong number of parts is refused by quoting the whole text, but "speed=1:" has its two
    // parts and fails on the empty second one. Equal ends are refused like reversed ones, so 1:1
    // is no valid range.
    const BoundsCase cases[] = {
        {"speed=0.5:1", CommandLine, {SpeedField}, 0.5, 1, ""},
        {"zone3_gas_temperature=40:90", CommandLine, zone3Gas, 40, 90, ""},
        {"vapor_pressure_a=4:5", CommandLine, {*FieldByKey("vapor_pressure_a")}, 4, 5, ""},
        {" speed = 0,5 : 1 ", WindowComma, {SpeedField}, 0.5, 1, ""},
        {"speed=1:0.5", CommandLine, {}, 0, 0, "--vary speed: the low end must be below the high end"},
        {"speed=1:1", CommandLine, {}, 0, 0, "--vary speed: the low end must be below the high end"},
        {"speed=0.5", CommandLine, {}, 0, 0, "--vary speed=0.5: expected KEY=LOW:HIGH"},
        {"speed=0.5:1:2", CommandLine, {}, 0, 0, "--vary speed=0.5:1:2: expected KEY=LOW:HIGH"},
        {"speed=a:1", CommandLine, {}, 0, 0, "--vary speed: 'a' is not a number"},
        {"speed=1:", CommandLine, {}, 0, 0, "--vary speed: '' is not a number"},
        {"speed=0,5:1", CommandLine, {}, 0, 0, "--vary speed: '0,5' is not a number"},
        {"solvent=1:2", CommandLine, {}, 0, 0, "--vary solvent: only a field that holds a number can be optimised"},
        {"result_file=1:2",
         CommandLine,
         {},
         0,
         0,
         "--vary result_file: only a field that holds a number can be optimised"},
        {"sped=1:2",
         CommandLine,
         {},
         0,
         0,
         "--vary: unknown field 'sped'; did you mean 'speed'? (velmora fields lists them)"},
        {"speed", CommandLine, {}, 0, 0, "--vary: expected KEY=VALUE, not 'speed'"},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const OptimizeVariable variable = ParseOptimizeBounds(c.text, c.syntax);
            EXPECT_STREQ(c.refusal, "");
            EXPECT_EQ(variable.Fields, c.fields);
            EXPECT_EQ(variable.Low, c.low);
            EXPECT_EQ(variable.High, c.high);
        } catch (const RangeError& refused) {
            EXPECT_EQ(refused.From("--vary"), c.refusal);
        }
    }
}

// Python hands the numbers themselves, checked in its own order and worded with its texts.
TEST(RangesOfNumbers, CheckTheValuesBeforeTheKeyAndQuoteTheGivenTexts)
{
    // Turns a call into a comparable pair of kind and message. The message is copied into a string
    // because the exception is gone once the handler ends, and both returns must have the same
    // type for the lambda to compile.
    const auto refusal = [](const auto& read) {
        try {
            read();
        } catch (const RangeError& refused) {
            return std::pair(refused.kind(), std::string(refused.what()));
        }
        // Reached only if nothing was thrown. The text "taken" matches no expected message, and
        // Malformed differs from the kind expected where the kind alone is compared.
        return std::pair(RangeError::Kind::Malformed, std::string("taken"));
    };
    using K = RangeError::Kind;
    // The key is unknown and the ends are reversed, so the result shows which check comes first.
    // With the ends in order, the same key gets as far as the lookup and fails there.
    EXPECT_EQ(refusal([] { OptimizeBounds("sped", 2, 1); }),
              std::pair(K::EmptyBounds, std::string("sped: the low end must be below the high end")));
    EXPECT_EQ(refusal([] { OptimizeBounds("sped", 1, 2); }).first, K::UnknownField);
    EXPECT_EQ(refusal([] { SweepAxisOf("speed", {}); }), std::pair(K::NoValues, std::string("speed: no values")));
    // The count is one above the limit of 10000000, and its text differs from the number, so the
    // expected message proves that the given text is quoted. The unknown key again goes unreported
    // because the count is checked first.
    EXPECT_EQ(refusal([] {
                  EvenlySpacedValues("sped", {1, 2, 10'000'001, "1.0", "2.0", "10**12"});
              }),
              std::pair(K::TooManyValues,
                        std::string("sped: 10**12 values are more than the 10000000 cases one sweep takes")));
    // Both ends are finite, but their distance of 2e308 exceeds the largest double, about 1.8e308,
    // so no step can be computed from it.
    EXPECT_EQ(refusal([] {
                  EvenlySpacedValues("speed", {1e308, -1e308, 3, "1e+308", "-1e+308", "3"});
              }),
              std::pair(K::TooWide, std::string("speed: the range from 1e+308 to -1e+308 is too wide to divide")));
    std::vector<std::string> shown;
    for (const FieldValue& value : EvenlySpacedValues("speed", {0.5, 1.5, 3, "0.5", "1.5", "3"})) {
        // The separator matters only when showing: the ends were given as numbers with "." in
        // their texts, yet the values come out with a comma.
        shown.push_back(value.Shown(','));
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"0,5", "1", "1,5"}));
}

}  // namespace
}  // namespace velmora
