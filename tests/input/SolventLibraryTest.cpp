#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "input/SolventLibrary.h"

namespace velmora {
namespace {

const std::string RepositoryLibrary = std::string(VELMORA_TEST_DATA_DIR) + "/../../materials/solvents.csv";

const SolventLibrary& Library()
{
    static const SolventLibraryRead read = ReadSolventLibrary(RepositoryLibrary);
    if (!read.Library) {
        ADD_FAILURE() << read.Error;
        static const SolventLibrary empty;
        return empty;
    }
    return *read.Library;
}

// The normal boiling points the library's sources give, degC (the CRC Handbook's
// enthalpy-of-vaporization table, Tb - 273.15; the built-in row is the sheet's own); the
// constants must put the boiling point within 1 degC of them, which also catches a slip in a
// unit conversion (mmHg, bar or Pa to atm, K to degC, ln to log10).
TEST(SolventLibrary, HoldsEveryNamedSolventWithTheBoilingPointOfItsSource)
{
    const std::map<std::string, double> normalBoilingPoint = {
        {"builtin", 79.6},         {"toluene", 110.63},  {"xylene", 139.07},        {"ethyl_acetate", 77.11},
        {"butyl_acetate", 126.10}, {"acetone", 56.05},   {"methanol", 64.60},       {"ethanol", 78.29},
        {"isopropanol", 82.30},    {"n_heptane", 98.40}, {"cyclohexanone", 155.43}, {"tetrahydrofuran", 65.00},
        {"water", 99.97},
    };
    for (const auto& [key, boiling] : normalBoilingPoint) {
        const SolventEntry* entry = Library().Find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_NEAR(entry->BoilingPointC(), boiling, 1.0) << key;
        EXPECT_FALSE(entry->Source.empty()) << key;
        EXPECT_LT(entry->ValidFromC, entry->ValidToC) << key;
    }
    for (const SolventEntry& entry : Library().Entries) {
        EXPECT_TRUE(normalBoilingPoint.contains(entry.Key)) << entry.Key << " has no boiling point to check against";
    }
    EXPECT_FALSE(Library().Find("water")->LowerFlammableLimit);
    EXPECT_EQ(Library().Find("builtin")->LowerFlammableLimit, 1.8);
}

// The flammable limits are room-temperature values. Each row's limit, taken to the temperature
// its source gives it at by the linear rule the exhaust figures use (LFL(T) = LFL(25 degC)
// (1 - 0.000721 (T - 25))), is the source's figure: 2-butanone from Ha (2008), the others from
// NIOSH's IDLH documentation, cyclohexanone's at 212 F (100 degC) as NIOSH gives it.
TEST(SolventLibrary, FlammableLimitsAreTheirSourcesFiguresAtRoomTemperature)
{
    struct SourceLimit
    {
        double volPercent;
        double atC;
    };
    const std::map<std::string, SourceLimit> sources = {
        {"builtin", {1.8, 25}},       {"toluene", {1.1, 25}},        {"xylene", {1.1, 25}},
        {"ethyl_acetate", {2.0, 25}}, {"butyl_acetate", {1.7, 25}},  {"acetone", {2.5, 25}},
        {"methanol", {6.0, 25}},      {"ethanol", {3.3, 25}},        {"isopropanol", {2.0, 25}},
        {"n_heptane", {1.05, 25}},    {"cyclohexanone", {1.1, 100}}, {"tetrahydrofuran", {2.0, 25}},
    };
    for (const SolventEntry& entry : Library().Entries) {
        if (!entry.LowerFlammableLimit) {
            EXPECT_FALSE(sources.contains(entry.Key)) << entry.Key;
            continue;
        }
        ASSERT_TRUE(sources.contains(entry.Key)) << entry.Key << " has no source limit to check against";
        const SourceLimit& source = sources.at(entry.Key);
        const double atSource = *entry.LowerFlammableLimit * (1.0 - 0.000721 * (source.atC - 25.0));
        EXPECT_NEAR(atSource, source.volPercent, 0.005) << entry.Key;
        EXPECT_NE(entry.Source.find("LFL"), std::string::npos) << entry.Key;
    }
}

// Every solvent's vapour pressure against a table other than the one its constants came from,
// within 3 %, at three temperatures of its range where a dryer works: the lower end of the
// range or 20 degC, the boiling point or the upper end, and midway. The check table is Perry's
// Chemical Engineers' Handbook, 8th ed., Table 2-8 (ln(P/Pa) = C1 + C2/T + C3 ln T + C4 T^C5,
// T in K). n-Butyl acetate's constants come from that table, so it is checked against Poling,
// Prausnitz and O'Connell, Appendix A (log10(P/atm) = 4.494283 - 1596.7/(t + 229.3)) from 70 to
// 120 degC; below about 60 degC those constants read high, which is why the row does not use them.
TEST(SolventLibrary, VapourPressureAgreesWithAnotherTableAtThreeTemperatures)
{
    struct Perry
    {
        double c1, c2, c3, c4, c5;
        double Atm(double celsius) const
        {
            const double t = celsius + 273.15;
            return std::exp(c1 + c2 / t + c3 * std::log(t) + c4 * std::pow(t, c5)) / 101325.0;
        }
    };
    const std::map<std::string, Perry> perry = {
        {"builtin", {72.698, -6143.6, -7.5779, 5.6476E-06, 2}},  // 2-butanone
        {"toluene", {76.945, -6729.8, -8.179, 5.3017E-06, 2}},
        {"xylene", {85.099, -7615.9, -9.3072, 5.5643E-06, 2}},  // m-xylene
        {"ethyl_acetate", {66.824, -6227.6, -6.41, 1.7914E-17, 6}},
        {"acetone", {69.006, -5599.6, -7.0985, 6.2237E-06, 2}},
        {"methanol", {82.718, -6904.5, -8.8622, 7.4664E-06, 2}},
        {"ethanol", {73.304, -7122.3, -7.1424, 2.8853E-06, 2}},
        {"isopropanol", {96.094, -8575.4, -10.292, 1.6665E-17, 6}},
        {"n_heptane", {87.829, -6996.4, -9.8802, 7.2099E-06, 2}},
        {"cyclohexanone", {85.424, -7944.4, -9.2862, 4.9957E-06, 2}},
        {"tetrahydrofuran", {54.898, -5305.4, -4.7627, 1.4291E-17, 6}},
        {"water", {73.649, -7258.2, -7.3037, 4.1653E-06, 2}},
    };
    const auto antoine = [](double a, double b, double c, double celsius) {
        return std::pow(10.0, a - b / (celsius + c));
    };
    for (const SolventEntry& entry : Library().Entries) {
        const auto ours = [&](double celsius) {
            return antoine(entry.VaporPressureA, entry.VaporPressureB, entry.VaporPressureC, celsius);
        };
        if (entry.Key == "butyl_acetate") {
            for (const double t : {70.0, 100.0, 120.0}) {
                const double poling = antoine(4.494283, 1596.7, 229.3, t);
                EXPECT_NEAR(ours(t) / poling, 1.0, 0.03) << entry.Key << " at " << t << " degC";
            }
            continue;
        }
        ASSERT_TRUE(perry.contains(entry.Key)) << entry.Key << " has no table to check against";
        const double low = std::max(entry.ValidFromC, 20.0);
        const double high = std::min(entry.ValidToC, entry.BoilingPointC());
        for (const double t : {low, (low + high) / 2, high}) {
            EXPECT_NEAR(ours(t) / perry.at(entry.Key).Atm(t), 1.0, 0.03) << entry.Key << " at " << t << " degC";
        }
    }
}

// The built-in row is the sheet's own material, so choosing it and choosing nothing agree.
TEST(SolventLibrary, BuiltinRowHoldsTheSheetsConstants)
{
    const SolventEntry* builtin = Library().Find("builtin");
    ASSERT_NE(builtin, nullptr);
    const std::pair<int, double> constants[] = {
        {25, builtin->HeatOfVaporization}, {26, builtin->MolarWeight},    {31, builtin->VaporPressureA},
        {32, builtin->VaporPressureB},     {33, builtin->VaporPressureC},
    };
    for (const auto& [field, value] : constants) {
        EXPECT_EQ(std::stod(std::string(Field(field).DefaultText)), value) << "Edit" << field;
    }
    EXPECT_EQ(Field(SolventLflField).DefaultText, builtin->LowerFlammableLimitText);
}

TEST(SolventLibrary, ReadsQuotedFieldsAsRfc4180Does)
{
    const std::string text =
        "key,name,molar_weight_g_per_mol,heat_of_vaporization_cal_per_mol,vapor_pressure_a,"
        "vapor_pressure_b_degc,vapor_pressure_c_degc,valid_from_degc,valid_to_degc,"
        "lower_flammable_limit_vol_percent,source\r\n"
        "mine,\"Mine, \"\"plant\"\" grade\",50,8000,4,1200,220,0,100,,\"line one\r\nline two\"\r\n";
    const SolventLibraryRead read = ParseSolventLibrary(text, "mine.csv");
    ASSERT_TRUE(read.Library) << read.Error;
    ASSERT_EQ(read.Library->Entries.size(), 1u);
    const SolventEntry& mine = read.Library->Entries[0];
    EXPECT_EQ(mine.Name, "Mine, \"plant\" grade");
    EXPECT_EQ(mine.Source, "line one\r\nline two");
    EXPECT_FALSE(mine.LowerFlammableLimit);
    EXPECT_EQ(mine.BoilingPointC(), 1200.0 / 4.0 - 220.0);
}

struct BadLibrary
{
    const char* name;
    std::string rows;   // after a good header
    std::string error;  // part of the message
};

class SolventLibraryBadTest : public ::testing::TestWithParam<BadLibrary>
{};

TEST_P(SolventLibraryBadTest, IsRefusedNamingTheLine)
{
    const std::string header = "key,name,molar_weight_g_per_mol,heat_of_vaporization_cal_per_mol,vapor_pressure_a,"
                               "vapor_pressure_b_degc,vapor_pressure_c_degc,valid_from_degc,valid_to_degc,"
                               "lower_flammable_limit_vol_percent,source\n";
    const SolventLibraryRead read = ParseSolventLibrary(header + GetParam().rows, "lib.csv");
    EXPECT_FALSE(read.Library);
    EXPECT_NE(read.Error.find(GetParam().error), std::string::npos) << read.Error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SolventLibraryBadTest,
    ::testing::Values(BadLibrary{"FewerFields", "a,A,1,2,3\n", "lib.csv, line 2: 5 fields"},
                      BadLibrary{"OpenQuote", "a,\"A,1,2,3,4,5,6,7,,s\n", "line 2: a quoted field is not closed"},
                      BadLibrary{"NotANumber", "a,A,1,2,x,4,5,6,7,,s\n", "vapor_pressure_a \"x\" is not a number"},
                      BadLibrary{"TwiceTheKey", "a,A,1,2,3,4,5,6,7,,s\na,B,1,2,3,4,5,6,7,,s\n",
                                 "line 3: the key \"a\""},
                      BadLibrary{"UpperCaseKey", "Toluene,A,1,2,3,4,5,6,7,,s\n", "lower-case"},
                      BadLibrary{"CustomKey", "custom,A,1,2,3,4,5,6,7,,s\n", "not \"custom\""},
                      BadLibrary{"FlammableLimitOver100", "a,A,1,2,3,4,5,6,7,100,s\n", "above 0 and below 100"},
                      BadLibrary{"ZeroMolarWeight", "a,A,0,2,3,4,5,6,7,,s\n", "must be above 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SolventLibrary, WrongHeaderIsRefused)
{
    const SolventLibraryRead read = ParseSolventLibrary("key,name\nx,y\n", "lib.csv");
    EXPECT_FALSE(read.Library);
    EXPECT_NE(read.Error.find("line 1: the header must be key,name,molar_weight_g_per_mol"), std::string::npos)
        << read.Error;
}

TEST(SolventLibrary, EnvironmentNamesThePlantsOwnDirectory)
{
    ::setenv("VELMORA_MATERIALS", "/plant/materials", 1);
    EXPECT_EQ(SolventLibraryCandidates(), std::vector<std::string>{"/plant/materials/solvents.csv"});
    ::unsetenv("VELMORA_MATERIALS");
    const std::vector<std::string> candidates = SolventLibraryCandidates();
    EXPECT_GE(candidates.size(), 2u);
}

// Choosing a material on a sheet: what a library key fills, what it leaves, and how the
// constants open and close; numbers follow the sheet's decimal separator.
TEST(ChooseMaterial, LibraryKeyFillsTheSolventConstantsAndOpensThem)
{
    MemorySheet sheet(',');
    EXPECT_FALSE(sheet.isEnabled(31));
    ChooseMaterial(sheet, "toluene", &Library());
    EXPECT_EQ(sheet.text(SolventField), "toluene");
    EXPECT_EQ(sheet.text(26), "92,14");
    EXPECT_EQ(sheet.text(31), "4,044713");
    EXPECT_EQ(sheet.text(32), "1327,62");
    EXPECT_EQ(sheet.text(33), "217,625");
    EXPECT_EQ(sheet.text(SolventLflField), "1,1");
    EXPECT_EQ(sheet.text(17), "0,001");  // the coating's diffusion constants stay
    for (const int field : MaterialConstantFields) {
        EXPECT_TRUE(sheet.isEnabled(field)) << "Edit" << field;
    }

    ChooseMaterial(sheet, "water", &Library());
    EXPECT_EQ(sheet.text(SolventLflField), "");

    sheet.setText(17, "0,002");
    ChooseMaterial(sheet, "builtin", &Library());
    for (const int field : MaterialConstantFields) {
        EXPECT_EQ(sheet.text(field), DefaultText(Field(field), ',')) << "Edit" << field;
        EXPECT_FALSE(sheet.isEnabled(field)) << "Edit" << field;
    }
    EXPECT_EQ(sheet.text(SolventLflField), "1,8");
}

TEST(ChooseMaterial, SettingAConstantMakesTheMaterialCustom)
{
    MemorySheet sheet;
    SetSheetField(sheet, SolventField, "acetone", &Library());
    SetSheetField(sheet, 26, "60", &Library());
    EXPECT_EQ(sheet.text(SolventField), "custom");
    EXPECT_EQ(sheet.text(26), "60");
    EXPECT_EQ(sheet.text(31), "4.212683");  // acetone's other numbers stay

    MemorySheet fresh;
    SetSheetField(fresh, 18, "-2500", &Library());
    EXPECT_EQ(fresh.text(SolventField), "custom");
    EXPECT_EQ(fresh.text(31), "4.18295");
    SetSheetField(fresh, SolventLflField, "2", &Library());  // an ordinary field
    EXPECT_EQ(fresh.text(SolventField), "custom");
}

TEST(ChooseMaterial, KnowsWhichKeysExistAndWhenNumbersAreTheLibrarys)
{
    EXPECT_FALSE(UnknownMaterial("builtin", &Library()));
    EXPECT_FALSE(UnknownMaterial("custom", nullptr));
    EXPECT_FALSE(UnknownMaterial("toluene", &Library()));
    ASSERT_TRUE(UnknownMaterial("tolune", &Library()));
    EXPECT_NE(UnknownMaterial("tolune", &Library())->find("velmora solvents"), std::string::npos);

    MemorySheet sheet;
    ChooseMaterial(sheet, "toluene", &Library());
    EXPECT_EQ(MaterialOfConstants(sheet, "toluene", &Library()), "toluene");
    sheet.setText(32, "1327.620");  // the same number written differently
    EXPECT_EQ(MaterialOfConstants(sheet, "toluene", &Library()), "toluene");
    sheet.setText(32, "1345");
    EXPECT_EQ(MaterialOfConstants(sheet, "toluene", &Library()), "custom");
    EXPECT_EQ(MaterialOfConstants(sheet, "not_here", &Library()), "custom");
}

}  // namespace
}  // namespace velmora
