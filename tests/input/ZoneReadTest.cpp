/*
 * Runs the zone reads on sheets of texts and checks the verdict, the message and the values they
 * leave behind. A test changes texts in a sheet, the fixture converts them to a typed case, the
 * read fills the parameters and the control record, and one expectation compares the verdict
 * together with its message. Parameters and control live in the fixture and carry over from read
 * to read, so a zone-1 read has to come first: it starts the increment total and the hottest
 * source afresh, and later zones add to them. Two parameterised suites step over the limits of
 * single fields, one for the zone-1 checks and one for material constants and design inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/TypedCase.h"
#include "input/ZoneReads.h"

namespace velmora {
namespace {

// The default sheet and what the reads fill.
class ZoneReadTest : public ::testing::Test
{
protected:
    ZoneRead ReadZone1() { return ReadZone1(sheet); }
    // Takes the sheet as an argument so that a case can read a fresh one, while the results still
    // land in the fixture's own parameters and control record.
    ZoneRead ReadZone1(const InputSheet& s) { return ReadZone1Inputs(Typed(s), p, control); }
    ZoneRead ReadZone2(const InputSheet& s) { return ReadZone(2, s); }
    // Continues from what the previous read left in the parameters and control. The increment
    // step, h/kx and the running total of a later zone come from there, not from the sheet passed
    // in.
    ZoneRead ReadZone(int zone, const InputSheet& s) { return ReadZoneInputs(zone, Typed(s), p, control); }

    // The sheet's texts read with the fixture's separator.
    TypedCase Typed(const InputSheet& s) const
    {
        // A new case is built on each call, so a test that changes the separator or a text sees
        // the change at its next read.
        TypedCase inputs(separator);
        // Every field is set, also those whose text is still the default. The defaults are thereby
        // converted with the fixture's separator too, which is why they fail to convert once it is
        // a comma.
        for (const FieldInfo& f : SheetFields()) {
            inputs.SetText(f.Number, s.text(f.Number));
        }
        return inputs;
    }

    // Starts with the default texts; a test states only what differs from them.
    MemorySheet sheet;
    char separator = '.';
    // Kept between reads within one test, which lets a test see what a later zone leaves
    // untouched.
    TRunParameters p;
    TRunControl control;
};

// A verdict with its message, compared in one expectation.
::testing::AssertionResult Is(const ZoneRead& read, ReadVerdict verdict, const std::string& message = "")
{
    if (read.Verdict == verdict && read.Message == message) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "verdict " << static_cast<int>(read.Verdict) << ", message \""
                                         << read.Message << "\"";
}

// Derived values are compared with the same expressions in the same order of operations, because a
// rearranged formula can differ in the last bit of a double. The rounded decimals 0.00858 and
// 0.00572 are therefore compared with EXPECT_DOUBLE_EQ, which allows a few units in the last
// place.
TEST_F(ZoneReadTest, DefaultTextsPassWithTheirDerivedValues)
{
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_TRUE(control.InputsValid);
    EXPECT_FALSE(control.StepLimitExceeded);
    // The zone length of 180 divided by the increment of 5.
    EXPECT_EQ(control.TotalIncrements, 36);
    EXPECT_EQ(p.LayerCount, 10);
    EXPECT_EQ(p.NodeCount, 21);
    EXPECT_EQ(p.InitialCoatingThickness, 0.0143);
    EXPECT_EQ(p.InitialSolventThickness, 0.0143 * 0.6);
    EXPECT_EQ(p.SolidThickness, (1 - 0.6) * 0.0143);
    EXPECT_DOUBLE_EQ(p.InitialSolventThickness, 0.00858);
    EXPECT_DOUBLE_EQ(p.SolidThickness, 0.00572);
    EXPECT_EQ(p.SurfaceHeatCoeff1, 9.0 / 36000);
    EXPECT_EQ(p.SurfaceHeatCoeff2, 9.0 / 36000);
    // The heat transfer coefficient after its division by 36000, divided by the h/kx of 10:
    // 0.00025 / 10 = 0.000025.
    EXPECT_EQ(p.MassTransferCoeff, (9.0 / 36000) / 10.0);
    // The zone end lies 0.0001 beyond the zone length, and the sum has to match exactly.
    EXPECT_EQ(p.ZoneEnd, 180.0 + 0.0001);
    EXPECT_EQ(p.ResultFileName, "result.txt");
}

// One limit of one field, given by a text on each side of it. All other fields keep their
// defaults, so the refusal can come only from this field.
struct CheckCase
{
    int field;
    std::string failing;  // the boundary value that the check refuses
    std::string passing;  // the nearest value it lets through
    std::string message;
};

class ZoneOneCheckTest : public ZoneReadTest, public ::testing::WithParamInterface<CheckCase>
{};

// Both reads use the same sheet and control record. The second one shows that a refusal does not
// stick: correcting the text is enough to make the inputs valid again.
TEST_P(ZoneOneCheckTest, RefusesAtTheBoundaryAndPassesJustInside)
{
    const CheckCase& c = GetParam();
    sheet.setText(c.field, c.failing);
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Refused, c.message));
    EXPECT_FALSE(control.InputsValid);

    sheet.setText(c.field, c.passing);
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_TRUE(control.InputsValid);
}

// The pairs show which limits belong to the range. The layer count may be 10 and may be 24, a
// molar ratio may be 0 but not 1, and a gas may be at -273.15 itself. The passing increment is
// 0.05 and not something tiny because the number of steps is limited too: 180 / 0.05 = 3600 still
// fits, while 180 / 1e-9 would end in the step limit. For h/kx the refused value is negative,
// since 0 is reported with a different message.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, ZoneOneCheckTest,
    ::testing::Values(CheckCase{1, "0", "1e-9", "Value of Coating Thickness is not correct"},
                      CheckCase{2, "0", "1e-9", "Value of Base Film Thickness is not correct"},
                      CheckCase{3, "0", "1e-9", "Value of Weight Ratio of Solvent in Mixture is not correct"},
                      CheckCase{3, "1", "0.999999", "Value of Weight Ratio of Solvent in Mixture is not correct"},
                      CheckCase{4, "0", "1e-9", "Value of Spped is not correct"},
                      CheckCase{5, "0", "0.001", "Value of Initial Temperature is not correct"},
                      CheckCase{6, "0", "0.001", "Value of Zone Length is not correct"},
                      CheckCase{9, "-1e-9", "0", "Value of Molar Ratio of Solvent in Gas is not correct"},
                      CheckCase{9, "1", "0.999999", "Value of Molar Ratio of Solvent in Gas is not correct"},
                      CheckCase{14, "0", "1e-9", "Value of Density of Coating Mixture is not correct"},
                      CheckCase{36, "9", "10", "N should be 10 or more"},
                      CheckCase{36, "25", "24", "N should be 24 or less"},
                      CheckCase{37, "0", "0.05", "Value of Increment of z is not correct"},
                      CheckCase{15, "0", "1e-9", "Value of Specific Heat of Coating Mixture is not correct"},
                      CheckCase{16, "0", "1e-9", "Value of Thermal Conductivity of Coating Mixture is not correct"},
                      CheckCase{19, "0", "1e-9", "Value of Limit Weight Ratio of Coating Mixture is not correct"},
                      CheckCase{35, "-1e-9", "1e-9", "Value of h/kx is not correct"},
                      CheckCase{22, "0", "1e-9", "Value of Density of Base Film is not correct"},
                      CheckCase{23, "0", "1e-9", "Value of Specific Heat of Base Film is not correct"},
                      CheckCase{24, "0", "1e-9", "Value of Thermal Conductivity of Base Film is not correct"},
                      CheckCase{25, "0", "1e-9", "Value of Heat of Vaporization of Solvent is not correct"},
                      CheckCase{26, "0", "1e-9", "Value of Molar Weight of Solvent is not correct"},
                      CheckCase{27, "0", "1e-9", "Value of Heat Transfer Coefficient (1) is not correct"},
                      CheckCase{28, "0", "1e-9", "Value of Heat Transfer Coefficient (2) is not correct"},
                      // No gas is colder than absolute zero.
                      CheckCase{7, "-273.16", "-273.15", "Value of Outer Temperature (1) is not correct"},
                      CheckCase{8, "-273.16", "-273.15", "Value of Outer Temperature (2) is not correct"}));

TEST_F(ZoneReadTest, ValuesNeverRefusedPass)
{
    sheet.setText(7, "-50");  // a cold gas is no error: only below absolute zero is
    sheet.setText(8, "-50");
    sheet.setText(18, "1e6");  // correlation constants are taken as they are
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
}

// Each case puts one or two faulty texts on a fresh sheet and expects a single message, which pins
// the order of the checks. Changing that order changes what the user is told even though the same
// sheets are refused.
TEST_F(ZoneReadTest, ReportsOnlyTheFirstProblemInReadingOrder)
{
    struct Case
    {
        std::vector<std::pair<int, std::string>> texts;
        std::string message;
    };
    // "10.0" fails for the layer count because that field converts as a whole number, and an empty
    // text fails for a field that needs a number. In the last case the increment of 1e-6 would
    // give 180 million steps, yet the gas temperature is reported, so the step limit is looked at
    // only after the gas checks.
    const Case cases[] = {
        // Speed comes before the coating density.
        {{{4, "0"}, {14, "0"}}, "Value of Spped is not correct"},
        // A text that does not convert is reported before any check, wherever it stands.
        {{{1, "0"}, {9, "abc"}}, "Input value is not correct!"},
        {{{4, "0"}, {28, ""}}, "Input value is not correct!"},
        {{{36, "10.0"}}, "Input value is not correct!"},
        // h/kx of 0 makes the mass-transfer coefficient divide by zero.
        {{{35, "0"}}, "Input value is not correct!"},
        {{{34, ""}}, "Save File Name is not correct"},
        {{{36, "30"}, {37, "0"}}, "N should be 24 or less"},
        // The gases come after every other check of zone 1, face 1 before face 2.
        {{{34, ""}, {7, "-1000"}}, "Save File Name is not correct"},
        {{{8, "-1000"}, {7, "-1000"}}, "Value of Outer Temperature (1) is not correct"},
        {{{8, "-1000"}, {37, "1e-6"}}, "Value of Outer Temperature (2) is not correct"},
    };
    for (const Case& c : cases) {
        MemorySheet fresh;
        for (const auto& [field, text] : c.texts) {
            fresh.setText(field, text);
        }
        EXPECT_TRUE(Is(ReadZone1(fresh), ReadVerdict::Refused, c.message));
        EXPECT_FALSE(control.InputsValid);
    }
}

// The name is stored with its blanks, neither trimmed nor replaced by a default.
TEST_F(ZoneReadTest, AcceptsABlankSaveFileName)
{
    // Only an empty name is refused; blanks make a (strange) file name of their own.
    sheet.setText(SaveFileNameField, "   ");
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_EQ(p.ResultFileName, "   ");
}

// The quotient of length and increment is rounded to the nearest whole number, a tie going to the
// even one: 36.5 gives 36, and 37.5 gives 38. At the limit this decides the verdict: 4002.5 rounds
// to 4002 and passes, while 4002.6 rounds to 4003 and does not. The quotient of 1e300 and 1e-300
// overflows to infinity and must end in the step limit as well, so the comparison has to hold for
// values that no int can represent.
TEST_F(ZoneReadTest, LimitsTheIncrementsRoundingHalvesToEven)
{
    struct Case
    {
        const char* length;
        const char* increment;
        bool passes;
        // Compared only for the cases that pass; the zeros of the others are placeholders.
        int total;
    };
    const Case cases[] = {
        {"36.5", "1", true, 36},     {"37.5", "1", true, 38}, {"180", "5", true, 36},    {"4002.5", "1", true, 4002},
        {"4002.4", "1", true, 4002}, {"4003", "1", false, 0}, {"4002.6", "1", false, 0}, {"1e300", "1e-300", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.length) + " / " + c.increment);
        sheet.setText(6, c.length);
        sheet.setText(37, c.increment);
        const ZoneRead read = ReadZone1();
        if (c.passes) {
            EXPECT_TRUE(Is(read, ReadVerdict::Passed));
            EXPECT_EQ(control.TotalIncrements, c.total);
        } else {
            // Too many steps is a verdict of its own: the inputs still count as valid, and a
            // separate flag records the excess. Code that looks at the validity flag alone would
            // miss it.
            EXPECT_TRUE(Is(read, ReadVerdict::StepLimit, "Number of increments becomes too much at Zone 1!"));
            EXPECT_TRUE(control.InputsValid);
            EXPECT_TRUE(control.StepLimitExceeded);
        }
    }
}

TEST_F(ZoneReadTest, CommaSeparatorReadsCommaTexts)
{
    separator = ',';
    // The default texts are written with a point.
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Refused, "Input value is not correct!"));
    // The same texts written with a comma read as the defaults do with a point.
    for (const FieldInfo& f : SheetFields()) {
        std::string text(f.DefaultText);
        // The save file name is text, and the point in "result.txt" belongs to the name. Replacing
        // it would name another file, so the field keeps its default.
        if (f.Number == SaveFileNameField) {
            continue;
        }
        std::replace(text.begin(), text.end(), '.', ',');
        sheet.setText(f.Number, text);
    }
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    // The same doubles as the point texts give, so the separator affects only the reading and not
    // the value.
    EXPECT_EQ(p.CoatingThickness, 0.0143);
    EXPECT_EQ(p.VaporPressureA, 4.18295);
}

// Zone 2 and the table zones, after a passed zone-1 read.
class LaterZoneTest : public ZoneReadTest
{
protected:
    // A fatal failure here keeps the test body from running, so the tests below can rely on the
    // zone-1 values and on a running total of 36.
    void SetUp() override { ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed)); }
};

// The copy taken before the read shows what a later zone must not touch: h/kx, the layer count,
// the increment and the coating data stay as zone 1 set them. The mass-transfer coefficient is
// worked out again from the zone's own heat coefficient and the h/kx that was kept.
TEST_F(LaterZoneTest, ZoneTwoReplacesOnlyTheZoneFields)
{
    const TRunParameters before = p;
    ASSERT_TRUE(Is(ReadZone2(sheet), ReadVerdict::Passed));
    EXPECT_EQ(p.ZoneLength, 100.0);
    EXPECT_EQ(p.OuterTemperature1, 40.0);
    EXPECT_EQ(p.SurfaceHeatCoeff1, 40.0 / 36000);
    EXPECT_EQ(p.MassTransferCoeff, (40.0 / 36000) / 10.0);
    EXPECT_EQ(p.ZoneEnd, 100.0 + 0.0001);
    EXPECT_EQ(p.HOverKx, before.HOverKx);
    EXPECT_EQ(p.LayerCount, before.LayerCount);
    EXPECT_EQ(p.ZIncrement, before.ZIncrement);
    EXPECT_EQ(p.CoatingDensity, before.CoatingDensity);
    EXPECT_EQ(p.CoatingThickness, before.CoatingThickness);
    // The 36 increments of zone 1 plus 100 / 5 = 20 for this zone.
    EXPECT_EQ(control.TotalIncrements, 56);
}

// Only the length decides whether a zone is filled. Empty, zero and unconvertible lengths end the
// count, whereas a negative one is counted so that the zone's read can refuse it with a message
// instead of the zone being dropped silently. By default zones 3 and 4 are filled and zone 5 is
// not, which gives the count of 4.
TEST_F(LaterZoneTest, CountsTheFilledZonesUpToTheFirstGap)
{
    struct Case
    {
        std::vector<std::pair<int, std::string>> texts;
        int zoneCount;
    };
    const Case cases[] = {
        {{}, 4},
        {{{ZoneField(3, 0), ""}}, 2},
        {{{ZoneField(3, 0), "0"}}, 2},
        {{{ZoneField(3, 0), "0.0"}}, 2},
        {{{ZoneField(3, 0), "abc"}}, 2},
        {{{ZoneField(3, 0), "-5"}}, 4},                          // counts; its read refuses it
        {{{ZoneField(4, 0), ""}, {ZoneField(5, 0), "100"}}, 3},  // zone 5 after a gap is not run
        {{{ZoneField(5, 0), "10"}}, 5},
    };
    for (const Case& c : cases) {
        MemorySheet fresh;
        for (const auto& [field, text] : c.texts) {
            fresh.setText(field, text);
        }
        EXPECT_EQ(FilledZoneCount(Typed(fresh)), c.zoneCount);
    }
    MemorySheet all;
    // Setting the lengths alone brings the count to 14, although the other fields of zones 5 and
    // up are still empty.
    for (int zone = 3; zone <= 14; ++zone) {
        all.setText(ZoneField(zone, 0), "10");
    }
    // The length of the text matters here: 300 digits and their first 255 both convert to finite
    // numbers, but to very different ones, so the comparison below tells whether the cut was made
    // before the conversion.
    all.setText(ZoneField(14, 1), std::string(300, '7'));
    const TypedCase inputs = Typed(all);
    EXPECT_EQ(FilledZoneCount(inputs), 14);
    // A later zone's read sees the first 255 characters of a text.
    EXPECT_EQ(inputs.TextAsRead(ZoneField(14, 1)), std::string(255, '7'));
    EXPECT_EQ(inputs.Inputs().Zones[13].GasTemperature1, std::stod(std::string(255, '7')));
    EXPECT_EQ(inputs.TextAsRead(ZoneField(3, 0)), "10");
}

TEST_F(LaterZoneTest, RefusesWithTheZoneNumberInTheMessage)
{
    struct Case
    {
        int zone;
        // The order within a zone is length, gas temperature 1 and 2, molar ratio, then heat
        // coefficient 1 and 2.
        int field;  // 0 ... 5 within the zone
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {2, 0, "0", "Value of Zone Length [Zone 2] is not correct"},
        {2, 3, "-0.1", "Value of Molar Ratio of Solvent in Gas [Zone 2] is not correct"},
        {2, 3, "1", "Value of Molar Ratio of Solvent in Gas [Zone 2] is not correct"},
        {7, 3, "1.0", "Value of Molar Ratio of Solvent in Gas [Zone 7] is not correct"},
        {2, 5, "0", "Value of Heat Transfer Coefficient (2) [Zone 2] is not correct"},
        {2, 1, "", "Input value is not correct!"},
        {3, 0, "-5", "Value of Zone Length [Zone 3] is not correct"},
        {12, 4, "0", "Value of Heat Transfer Coefficient (1) [Zone 12] is not correct"},
        {5, 2, "", "Input value is not correct!"},
        {2, 1, "-273.16", "Value of Outer Temperature (1) [Zone 2] is not correct"},
        {2, 2, "-1000", "Value of Outer Temperature (2) [Zone 2] is not correct"},
        {9, 1, "-1e300", "Value of Outer Temperature (1) [Zone 9] is not correct"},
        {12, 2, "-300", "Value of Outer Temperature (2) [Zone 12] is not correct"},
    };
    for (const Case& c : cases) {
        MemorySheet fresh;
        // Zones 5 to 12 have no usable texts by default, and a blank number would be refused
        // before the range check under test. They all get valid values first; the molar ratio gets
        // 0.1 because it has to stay below 1, where 10 would be refused.
        for (int zone = 5; zone <= 12; ++zone) {
            for (int i = 0; i < 6; ++i) {
                fresh.setText(ZoneField(zone, i), i == 3 ? "0.1" : "10");
            }
        }
        fresh.setText(ZoneField(c.zone, c.field), c.text);
        ZoneRead read;
        // The zone is read directly, without the zones before it; the step and the other common
        // values come from the zone-1 read in SetUp.
        read = ReadZone(c.zone, fresh);
        EXPECT_TRUE(Is(read, ReadVerdict::Refused, c.message));
        EXPECT_FALSE(control.InputsValid);
    }
}

// The hottest source the web may approach: set afresh by every zone-1 read from the
// initial temperature, the solvent's boiling point and the zone-1 gases, raised by each
// later zone's gases, never lowered within a run.
TEST_F(ZoneReadTest, HottestSourceFollowsTheZonesRead)
{
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    // With the default texts the boiling point B/A - C is the highest of the candidates, above the
    // initial temperature and both zone-1 gases.
    EXPECT_EQ(p.HottestSource, 1261.46 / 4.18295 - 221.982);
    EXPECT_NEAR(p.HottestSource, 79.5898, 1e-4);

    sheet.setText(11, "250");  // zone 2, coating side
    ASSERT_TRUE(Is(ReadZone2(sheet), ReadVerdict::Passed));
    // The 250 degC gas exceeds the 79.6 degC held so far and replaces it.
    EXPECT_EQ(p.HottestSource, 250.0);
    MemorySheet cooler;
    cooler.setText(ZoneField(3, 2), "120");  // zone 3, film side
    ASSERT_TRUE(Is(ReadZone(3, cooler), ReadVerdict::Passed));
    // The 120 degC gas of zone 3 is below the 250 kept from zone 2. This sheet does not contain
    // the 250 at all, so the maximum must come from the parameters and not from a new look at the
    // sheet.
    EXPECT_EQ(p.HottestSource, 250.0);

    // The next run starts again from its own zone 1.
    sheet.setText(5, "95");
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    // The sheet still has 250 in its zone-2 field, but a zone-1 read looks only at its own
    // sources. Of these the initial 95 degC now beats the boiling point of 79.6.
    EXPECT_EQ(p.HottestSource, 95.0);
    sheet.setText(5, "20");
    sheet.setText(8, "130");
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_EQ(p.HottestSource, 130.0);
}

TEST_F(LaterZoneTest, KeepsARunningIncrementTotal)
{
    // Zone 1 has 36 increments; zone 2 brings the total to exactly the limit.
    sheet.setText(10, std::to_string(5 * (4003 - 36)));
    EXPECT_TRUE(Is(ReadZone2(sheet), ReadVerdict::StepLimit, "Number of increments becomes too much at Zone 2!"));
    EXPECT_TRUE(control.StepLimitExceeded);

    // Reading zone 1 again sets the total back to 36. Without it the next zone-2 read would not
    // start from a known total.
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    // One step fewer: 36 + 3966 = 4002, the largest total that passes.
    sheet.setText(10, std::to_string(5 * (4002 - 36)));
    EXPECT_TRUE(Is(ReadZone2(sheet), ReadVerdict::Passed));
    EXPECT_EQ(control.TotalIncrements, 4002);
}

// The checks of a chosen material's constants and of the design inputs: each refuses
// with a message naming the field, the value and the allowed range, and its neighbour
// just inside the range passes.
struct MaterialCheckCase
{
    // Becomes the suffix of the test's name, so it must be unique and, as GoogleTest requires,
    // made of letters, digits and underscores only.
    const char* name;
    std::vector<std::pair<int, std::string>> refused;  // on a custom material
    std::string message;
    // Set on a fresh custom sheet, not on top of the refused texts.
    std::vector<std::pair<int, std::string>> passes;
};

class MaterialCheckTest : public ZoneReadTest, public ::testing::WithParamInterface<MaterialCheckCase>
{};

TEST_P(MaterialCheckTest, RefusesNamingFieldValueAndRange)
{
    // The checks of the material's constants are skipped for the built-in material, so without
    // this a bad constant would pass.
    sheet.setText(SolventField, "custom");
    for (const auto& [field, text] : GetParam().refused) {
        sheet.setText(field, text);
    }
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Refused, GetParam().message));
    EXPECT_FALSE(control.InputsValid);

    // A new sheet, so that no refused text remains in a field which the passing list does not
    // mention.
    MemorySheet inside;
    inside.setText(SolventField, "custom");
    for (const auto& [field, text] : GetParam().passes) {
        inside.setText(field, text);
    }
    EXPECT_TRUE(Is(ReadZone1(inside), ReadVerdict::Passed));
}

// The limits combine several fields. B = 2500 gives 2500 / 4.18295 - 221.982 = 375.7 degC and is
// refused, while 2380 gives about 347.0 and stays below 350. C = 80 makes T + C exactly 0 at -80
// degC, which is 100 below the initial 20; 80.5 leaves 0.5. A slope of 1e307 times -80 exceeds the
// largest double, whereas 1e300 does not. The messages quote values as typed, so 1e307 must not
// appear as a long number.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialCheckTest,
    ::testing::Values(
        MaterialCheckCase{"CriticalRatioOne",
                          {{19, "1"}},
                          "Value of Critical Weight Ratio (critical_weight_ratio, Edit19) is not correct: 1, it must "
                          "lie above 0 and below 1",
                          {{19, "0.999"}}},
        MaterialCheckCase{"VaporPressureAZero",
                          {{31, "0"}},
                          "Value of Vapor Pressure A (vapor_pressure_a, Edit31) is not correct: 0, it must be above 0",
                          {{31, "3.9"}}},
        MaterialCheckCase{"VaporPressureBNegative",
                          {{32, "-5"}},
                          "Value of Vapor Pressure B (vapor_pressure_b, Edit32) is not correct: -5, it must be above 0",
                          {{32, "1000"}}},
        // The coldest the web can get is 100 degC under the initial 20 degC and the zone-1 gas.
        MaterialCheckCase{"TPlusCNotPositiveWhenCold",
                          {{33, "80"}},
                          "Value of Vapor Pressure C (vapor_pressure_c, Edit33) is not correct: 80, T + C must stay "
                          "above 0 down to -80.0 degC, the coldest the web can get (100 degC below the coldest of "
                          "the initial and the zone-1 gas temperatures): C must be above 80.0",
                          {{33, "80.5"}, {32, "1000"}}},
        MaterialCheckCase{"BoilingPointAbove350",
                          {{32, "2500"}},
                          "Value of Vapor Pressure A, B, C (vapor_pressure_a, _b, _c, Edit31 ... Edit33) is not "
                          "correct: 4.18295 2500 221.982, they put the boiling point B/A - C at 375.7 degC, and it "
                          "must lie from -50 to 350 degC",
                          {{32, "2380"}}},
        MaterialCheckCase{"DiffusionFactorZero",
                          {{17, "0"}},
                          "Value of Diffusion Coefficient factor C1 (diffusion_c1, Edit17) is not correct: 0, it must "
                          "be above 0",
                          {{17, "1e-9"}}},
        MaterialCheckCase{"ExponentOverflows",
                          {{20, "1e307"}},
                          "Value of Exponent n (exponent_slope, exponent_intercept, Edit20, Edit21) is not correct: "
                          "1e307 * T + 2.92, the exponent n = slope * T + intercept is not finite at -80.0 degC; it "
                          "must be a finite number from -80.0 to 79.6 degC",
                          {{20, "1e300"}}},
        MaterialCheckCase{"FlammableLimitZero",
                          {{SolventLflField, "0"}},
                          "Value of Solvent Lower Flammable Limit (solvent_lfl, Edit111) is not correct: 0, it must "
                          "lie above 0 and below 100 vol%, or be empty for a solvent that does not burn",
                          {{SolventLflField, ""}}},
        MaterialCheckCase{"WebWidthZero",
                          {{WebWidthField, "0"}},
                          "Value of Web Width (web_width, Edit112) is not correct: 0, it must be above 0 m",
                          {{WebWidthField, "0.001"}}},
        MaterialCheckCase{"FractionOver100",
                          {{LflFractionField, "100.5"}},
                          "Value of Allowed Fraction of the Lower Flammable Limit (lfl_fraction, Edit113) is not "
                          "correct: 100.5, it must lie above 0 and at most 100 %",
                          {{LflFractionField, "100"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The built-in material's constants are the sheet's own; the new checks leave them alone,
// and a refusal by one of them comes only after every check zone 1 always had.
TEST_F(ZoneReadTest, MaterialChecksFollowTheZoneOneChecksAndSkipTheBuiltinMaterial)
{
    // Above the limit of 1 that a custom material has to respect, yet accepted here because the
    // built-in one is not put through that check.
    sheet.setText(19, "1.5");
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_EQ(p.SolventKey, "builtin");

    // The ratio of 1.5 is still on the sheet and would now be refused. The message for field 28
    // shows that the older checks come first.
    sheet.setText(SolventField, "custom");
    sheet.setText(28, "0");  // the last check zone 1 always had
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Refused, "Value of Heat Transfer Coefficient (2) is not correct"));
    sheet.setText(28, "9.0");
    // With field 28 repaired, both the 1.5 and this text are wrong. The conversion failure wins,
    // since all texts must convert before any range is checked.
    sheet.setText(SolventLflField, "abc");
    EXPECT_TRUE(Is(ReadZone1(), ReadVerdict::Refused, "Input value is not correct!"));
}

TEST_F(ZoneReadTest, ReadsTheMaterialAndTheDesignInputs)
{
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_EQ(p.SolventLowerFlammableLimit, 1.8);
    EXPECT_EQ(p.WebWidth, 1.0);
    EXPECT_EQ(p.LflFraction, 25.0);

    // The default constants also satisfy the stricter checks of a custom material, so switching
    // the key alone does not cause a refusal.
    sheet.setText(SolventField, "custom");
    sheet.setText(SolventLflField, "");
    sheet.setText(WebWidthField, "1.6");
    ASSERT_TRUE(Is(ReadZone1(), ReadVerdict::Passed));
    EXPECT_EQ(p.SolventKey, "custom");
    // An empty limit is stored as no value and not as 0, which the check would refuse. Code using
    // the limit has to test for its presence first.
    EXPECT_FALSE(p.SolventLowerFlammableLimit);
    EXPECT_EQ(p.WebWidth, 1.6);
}

}  // namespace
}  // namespace velmora
