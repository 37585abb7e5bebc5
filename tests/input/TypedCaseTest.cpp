// The typed case: texts convert once as the reads would take them, a number set by a study
// reads exactly as its shortest text would, and the text a message shows is the one given.

#include "input/TypedCase.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "input/Conversion.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

TEST(TypedCase, TheDefaultsConvertToTheirMembers)
{
    const TypedCase inputs;
    for (const FieldInfo& f : SheetFields()) {
        // The empty zones from 5 on hold no number.
        EXPECT_EQ(inputs.Converted(f.Number), !(f.DefaultText.empty() && f.Slot.IsNumber())) << f.Key;
        EXPECT_EQ(inputs.Text(f.Number), f.DefaultText) << f.Key;
    }
    const CaseInputs& c = inputs.Inputs();
    EXPECT_EQ(c.LineSpeed, 0.8);
    EXPECT_EQ(c.LayerCount, 10);
    EXPECT_EQ(c.Solvent, "builtin");
    EXPECT_EQ(c.SolventLowerFlammableLimit, 1.8);
    EXPECT_EQ(c.TargetResidual, std::nullopt);
    EXPECT_EQ(c.Zones[0].LengthCm, 180.0);
    EXPECT_EQ(c.Zones[1].HeatCoeff1, 40.0);
    EXPECT_EQ(c.Zones[3].GasTemperature2, 60.0);
}

// Each field converts by its kind, with the case's separator; a text that does not convert
// leaves the member and marks the field, keeping the text for the message.
TEST(TypedCase, TextsConvertByTheKindOfTheirField)
{
    struct Case
    {
        const char* Key;
        std::string Text;
        char Separator;
        bool Converts;
    };
    const std::string blanks(300, ' ');
    const Case cases[] = {
        {"speed", "0,9", ',', true},
        {"speed", "0,9", '.', false},
        {"speed", " 1e-3 ", '.', true},
        {"speed", "1e400", '.', false},
        {"layers", "12", '.', true},
        {"layers", "12.0", '.', false},
        {"solvent_lfl", "", '.', true},  // empty: a solvent that does not burn
        {"target_residual", "  ", '.', true},
        {"target_residual", "x", '.', false},
        {"result_file", "", '.', true},               // a text; its check refuses it later
        {"zone5_length", blanks + "10", '.', false},  // a later zone reads 255 bytes: blanks only
        {"zone2_length", blanks + "10", '.', true},   // zones 1 and 2 read their whole text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " = '" + c.Text + "'");
        TypedCase inputs(c.Separator);
        const int field = *FieldByKey(c.Key);
        inputs.SetText(field, c.Text);
        EXPECT_EQ(inputs.Converted(field), c.Converts);
        EXPECT_EQ(inputs.Text(field), c.Text);
    }
    TypedCase comma(',');
    comma.SetText(*FieldByKey("speed"), "0,9");
    EXPECT_EQ(comma.Inputs().LineSpeed, 0.9);
    comma.SetText(*FieldByKey("solvent_lfl"), "");
    EXPECT_EQ(comma.Inputs().SolventLowerFlammableLimit, std::nullopt);
    comma.SetText(*FieldByKey("zone14_gas_temperature1"), std::string(300, '7'));
    EXPECT_EQ(comma.TextAsRead(*FieldByKey("zone14_gas_temperature1")), std::string(255, '7'));
}

// A number set by a study reads as its shortest text would, to the bit, and that text is the
// one a message or a data file shows: the route through text that the studies took before
// gives the same double.
TEST(TypedCase, ANumberIsItsShortestTextToTheBit)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12, 12);
    std::uniform_real_distribution<double> mantissa(1, 10);
    const int field = *FieldByKey("zone3_gas_temperature1");
    for (const char separator : {'.', ','}) {
        for (int i = 0; i < 2000; ++i) {
            const double value = mantissa(random) * std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1);
            TypedCase typed(separator);
            typed.SetNumber(field, value);
            TypedCase written(separator);
            written.SetText(field, NumberText(value, separator));
            ASSERT_TRUE(typed.Converted(field));
            ASSERT_TRUE(written.Converted(field));
            ASSERT_EQ(std::bit_cast<std::uint64_t>(typed.Inputs().Zones[2].GasTemperature1),
                      std::bit_cast<std::uint64_t>(written.Inputs().Zones[2].GasTemperature1));
            ASSERT_EQ(typed.Text(field), written.Text(field));
        }
    }
    TypedCase infinite;
    infinite.Set(&CaseInputs::LineSpeed, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(infinite.Converted(SpeedField));  // as no text of it would convert
    EXPECT_EQ(infinite.Text(SpeedField), "inf");
    TypedCase layers;
    layers.Set(&CaseInputs::LayerCount, 20);
    EXPECT_EQ(layers.Text(LayerCountField), "20");
}

// Keys equal exactly when the field reads alike: a number's bits, a given text's bytes.
TEST(TypedCase, KeysTellFieldsThatReadAlike)
{
    const auto key = [](const TypedCase& inputs) {
        std::string k;
        inputs.AppendKey(SpeedField, k);
        return k;
    };
    TypedCase a;
    TypedCase b;
    a.Set(&CaseInputs::LineSpeed, 0.1 + 0.2);
    b.Set(&CaseInputs::LineSpeed, 0.1 + 0.2);
    EXPECT_EQ(key(a), key(b));
    b.Set(&CaseInputs::LineSpeed, 0.3);
    EXPECT_NE(key(a), key(b));
    b.SetText(SpeedField, "0.30000000000000004");  // the same number, but a text a message would show
    EXPECT_NE(key(a), key(b));
    a.SetText(SpeedField, "0.30000000000000004");
    EXPECT_EQ(key(a), key(b));
}

}  // namespace
}  // namespace velmora
