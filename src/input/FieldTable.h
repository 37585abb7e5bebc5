#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr int FieldCount = 114;  // Edit1 ... Edit114
inline constexpr int SpeedField = 4;
inline constexpr int SaveFileNameField = 34;
inline constexpr int LayerCountField = 36;
inline constexpr int ZIncrementField = 37;
// The material and the dryer-design inputs that follow the original 109 fields.
inline constexpr int SolventField = 110;      // "builtin", a key of the solvent library, or "custom"
inline constexpr int SolventLflField = 111;   // lower flammable limit, vol %; empty: not flammable
inline constexpr int WebWidthField = 112;     // m
inline constexpr int LflFractionField = 113;  // % of the lower flammable limit the oven atmosphere may reach
// The product's target: the most solvent (mean weight ratio) it may keep at the exit; empty: none.
inline constexpr int TargetResidualField = 114;

// The ten constants of the material model: diffusion C1, C2, critical weight ratio, exponent
// slope and intercept, heat of vaporization, molar weight, vapour pressure A, B, C.
inline constexpr std::array<int, 10> MaterialConstantFields = {17, 18, 19, 20, 21, 25, 26, 31, 32, 33};
// The five of them a solvent of the library fills: heat of vaporization, molar weight, A, B, C.
inline constexpr std::array<int, 5> SolventConstantFields = {25, 26, 31, 32, 33};

inline constexpr std::string_view BuiltinMaterial = "builtin";
inline constexpr std::string_view CustomMaterial = "custom";

constexpr bool IsMaterialConstant(int field)
{
    for (const int f : MaterialConstantFields) {
        if (f == field) {
            return true;
        }
    }
    return false;
}

// The built-in material: the sheet's own constants, which no input changes. An empty
// text (a sheet from before materials could be chosen) means the same.
constexpr bool IsBuiltinMaterial(std::string_view solvent)
{
    return solvent.empty() || solvent == BuiltinMaterial;
}

enum class SheetPage {
    Zone1,
    Zone2,
    Zone3,
    General
};

// One input field of the sheet: where it stands, what it says and what it holds
// when the window opens. Labels are UTF-8 ("℃", "ω").
struct FieldInfo
{
    int Number;  // n of Edit<n>
    SheetPage Page;
    std::string_view Group;   // caption of the group box the field sits in
    int Row;                  // row within its group, from 0; fields of one formula line share a row
    std::string_view Label;   // text left of the field (for a formula line: the piece before it)
    std::string_view Suffix;  // text right of the field on a formula line, else empty
    std::string_view DefaultText;
    bool Enabled;
    std::string_view Key;  // short readable name for the command line: "speed", "zone2_length"
};

// Caption of each page of the notebook, in page order.
std::string_view PageCaption(SheetPage page);

// All 114 fields, page by page, group by group, row by row.
std::span<const FieldInfo> SheetFields();

// The field Edit<number>; number must be 1 ... FieldCount.
const FieldInfo& Field(int number);

// The field a command-line key names: "EditN" (N = 1 ... FieldCount) or a readable key.
std::optional<int> FieldByKey(std::string_view key);

// The fields a command-line key sets: the one field of FieldByKey, or for a group key both
// faces of zone K (K = 1 ... 14): "zoneK_gas_temperature" the gas temperatures on the
// coating and film sides, "zoneK_heat_coeff" the two heat-transfer coefficients, coating
// side first. Empty for an unknown key.
std::vector<int> FieldsByKey(std::string_view key);

// True for every field that holds a number: all but the result file name and the solvent.
constexpr bool HoldsNumber(int field)
{
    return field != SaveFileNameField && field != SolventField;
}

// The default text of a field with numbers written with the given decimal separator
// (the result file name and the solvent are not numbers and stay as they are).
std::string DefaultText(const FieldInfo& field, char decimalSeparator);

// Zone k (3 ... 14): its i-th field (i = 0 ... 5: length, outer temperature 1 and 2,
// molar ratio of solvent in gas, heat-transfer coefficient 1 and 2).
constexpr int ZoneField(int zone, int i)
{
    return 38 + 6 * (zone - 3) + i;
}

}  // namespace velmora
