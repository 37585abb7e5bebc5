#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "input/FieldTable.h"
#include "input/InputSheet.h"

namespace velmora {
namespace {

TEST(FieldTable, HoldsEveryFieldOnceAndFindsItByNumber)
{
    std::set<int> numbers;
    for (const FieldInfo& f : SheetFields()) {
        EXPECT_TRUE(numbers.insert(f.Number).second) << "Edit" << f.Number << " listed twice";
        EXPECT_EQ(&Field(f.Number), &f);
    }
    // Numbered 1 ... FieldCount without a gap.
    EXPECT_EQ(numbers.size(), static_cast<std::size_t>(FieldCount));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), FieldCount);
    EXPECT_EQ(FieldByKey("solvent"), SolventField);
    EXPECT_EQ(FieldByKey("solvent_lfl"), SolventLflField);
    EXPECT_EQ(FieldByKey("web_width"), WebWidthField);
    EXPECT_EQ(FieldByKey("lfl_fraction"), LflFractionField);
    EXPECT_EQ(FieldByKey("target_residual"), TargetResidualField);
}

// Each field fills a member of the typed case of its own, and the member finds the field.
TEST(FieldTable, EveryFieldHasAMemberOfItsOwn)
{
    for (const FieldInfo& f : SheetFields()) {
        SCOPED_TRACE(f.Key);
        const FieldSlot& s = f.Slot;
        switch (s.Holds) {
        case FieldSlot::Kind::Number:
            EXPECT_EQ(FieldOf(s.Number), f.Number);
            break;
        case FieldSlot::Kind::OptionalNumber:
            EXPECT_EQ(FieldOf(s.Optional), f.Number);
            break;
        case FieldSlot::Kind::Whole:
            EXPECT_EQ(FieldOf(s.WholeNumber), f.Number);
            break;
        case FieldSlot::Kind::Text:
            EXPECT_EQ(FieldOf(s.TextMember), f.Number);
            break;
        case FieldSlot::Kind::ZoneNumber:
            EXPECT_EQ(ZoneFieldOf(s.Zone, s.ZoneMember), f.Number);
            EXPECT_EQ(f.Key.substr(0, 4 + std::to_string(s.Zone).size() + 1), "zone" + std::to_string(s.Zone) + "_");
            break;
        }
        EXPECT_EQ(f.Unit.empty(), s.Holds == FieldSlot::Kind::Text);
        EXPECT_FALSE(f.Allowed.empty());
    }
}

TEST(FieldTable, DisablesExactlyTheCorrelationConstants)
{
    const std::set<int> disabled = {17, 18, 19, 20, 21, 25, 26, 31, 32, 33};
    for (const FieldInfo& f : SheetFields()) {
        EXPECT_EQ(f.Enabled, !disabled.contains(f.Number)) << "Edit" << f.Number;
    }
}

// A group key names both faces of a zone, coating side first; any other key its one field.
TEST(FieldTable, GroupKeysNameBothFacesOfAZone)
{
    EXPECT_EQ(FieldsByKey("zone1_gas_temperature"), (std::vector<int>{7, 8}));
    EXPECT_EQ(FieldsByKey("zone2_heat_coeff"), (std::vector<int>{29, 30}));
    EXPECT_EQ(FieldsByKey("zone3_gas_temperature"), (std::vector<int>{ZoneField(3, 1), ZoneField(3, 2)}));
    EXPECT_EQ(FieldsByKey("zone14_heat_coeff"), (std::vector<int>{ZoneField(14, 4), ZoneField(14, 5)}));
    EXPECT_EQ(FieldsByKey("speed"), (std::vector<int>{4}));
    EXPECT_EQ(FieldsByKey("Edit11"), (std::vector<int>{11}));
    for (const char* unknown : {"zone15_gas_temperature", "zone0_heat_coeff", "zone_gas_temperature",
                                "zone3_gas_molar_ratio_", "gas_temperature", "zone3_heat_coeff3"}) {
        EXPECT_TRUE(FieldsByKey(unknown).empty()) << unknown;
    }
}

TEST(FieldTable, LaysZonesThreeToFourteenOutByRule)
{
    const char* labels[] = {"  Zone Length (cm)",
                            "  Outer Temperature (1) - Coating Side (℃)",
                            "  Outer Temperature (2) - Film Side (℃)",
                            "  Molar Ratio of Solvent in Gas",
                            "  Heat Trans. Coeff. (1) (kcal/m2.hr.℃)",
                            "  Heat Trans. Coeff. (2) (kcal/m2.hr.℃)"};
    for (int zone = 3; zone <= 14; ++zone) {
        for (int i = 0; i < 6; ++i) {
            const FieldInfo& f = Field(ZoneField(zone, i));
            EXPECT_EQ(f.Group, "Zone " + std::to_string(zone));
            EXPECT_EQ(f.Page, zone <= 8 ? SheetPage::Zone2 : SheetPage::Zone3);
            EXPECT_EQ(f.Row, i);
            EXPECT_EQ(f.Label, labels[i]);
            if (zone >= 5) {
                EXPECT_EQ(f.DefaultText, "");
            }
        }
    }
    EXPECT_EQ(ZoneField(3, 0), 38);
    EXPECT_EQ(ZoneField(14, 5), 109);
    EXPECT_EQ(Field(38).DefaultText, "200.0");
    EXPECT_EQ(Field(44).DefaultText, "100.0");
    EXPECT_EQ(Field(46).DefaultText, "60.0");
}

TEST(MemorySheet, OpensWithTheDefaultTexts)
{
    const MemorySheet sheet;
    const std::pair<int, const char*> samples[] = {
        {1, "0.0143"}, {4, "0.8"},  {9, "0.0"},  {27, "9.0"},     {29, "40.0"},    {34, "result.txt"},
        {35, "10.0"},  {36, "10"},  {37, "5.0"}, {18, "-2000.0"}, {24, "0.00069"}, {33, "221.982"},
        {43, "9.0"},   {49, "9.0"}, {50, ""},    {109, ""},
    };
    for (const auto& [field, text] : samples) {
        EXPECT_EQ(sheet.text(field), text) << "Edit" << field;
    }
    EXPECT_FALSE(sheet.isEnabled(17));
    EXPECT_TRUE(sheet.isEnabled(34));
    EXPECT_EQ(sheet.text(SolventField), "builtin");
    EXPECT_EQ(MemorySheet(',').text(WebWidthField), "1,0");
    EXPECT_EQ(MemorySheet(',').text(SolventField), "builtin");
}

// The constants open as soon as the material is anything but the built-in one.
TEST(MemorySheet, OpensTheConstantsForAChosenMaterial)
{
    MemorySheet sheet;
    for (const char* material : {"custom", "toluene"}) {
        sheet.setText(SolventField, material);
        for (const int field : MaterialConstantFields) {
            EXPECT_TRUE(sheet.isEnabled(field)) << material << " Edit" << field;
        }
    }
    for (const char* material : {"builtin", ""}) {
        sheet.setText(SolventField, material);
        EXPECT_FALSE(sheet.isEnabled(31)) << '"' << material << '"';
    }
}

}  // namespace
}  // namespace velmora
