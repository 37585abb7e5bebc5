#pragma once

// The input fields: for each, the member of the typed case it fills, its field number
// (Edit<n>, as data files and the window know it), its key, unit, label, default and the
// values it allows. The only place that says which number a field has.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "input/CaseInputs.h"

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

// The member of the typed case a field fills: a number, a number that may be left empty, a
// whole number, a text, or a number of one zone.
struct FieldSlot
{
    enum class Kind : std::uint8_t {
        Number,
        OptionalNumber,
        Whole,
        Text,
        ZoneNumber
    };
    Kind Holds = Kind::Number;
    double CaseInputs::*Number = nullptr;
    std::optional<double> CaseInputs::*Optional = nullptr;
    std::int32_t CaseInputs::*WholeNumber = nullptr;
    std::string CaseInputs::*TextMember = nullptr;
    int Zone = 0;  // 1 ... 14 for a zone's number
    double ZoneInputs::*ZoneMember = nullptr;

    bool IsNumber() const { return Holds == Kind::Number || Holds == Kind::ZoneNumber; }
};

constexpr FieldSlot Number(double CaseInputs::*member)
{
    FieldSlot slot;
    slot.Number = member;
    return slot;
}

constexpr FieldSlot Optional(std::optional<double> CaseInputs::*member)
{
    FieldSlot slot;
    slot.Holds = FieldSlot::Kind::OptionalNumber;
    slot.Optional = member;
    return slot;
}

constexpr FieldSlot Whole(std::int32_t CaseInputs::*member)
{
    FieldSlot slot;
    slot.Holds = FieldSlot::Kind::Whole;
    slot.WholeNumber = member;
    return slot;
}

constexpr FieldSlot Text(std::string CaseInputs::*member)
{
    FieldSlot slot;
    slot.Holds = FieldSlot::Kind::Text;
    slot.TextMember = member;
    return slot;
}

constexpr FieldSlot InZone(int zone, double ZoneInputs::*member)
{
    FieldSlot slot;
    slot.Holds = FieldSlot::Kind::ZoneNumber;
    slot.Zone = zone;
    slot.ZoneMember = member;
    return slot;
}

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
    FieldSlot Slot;        // the member of the typed case it fills
    std::string_view Unit;     // "cm", "degC", "-" for a ratio; empty for a text
    std::string_view Allowed;  // the values the checks allow, as a refusal's details say it
    // For a field after the 108 lines of the original data-file layout: the label of its own
    // line, which the loader knows it by; such lines follow in field-number order.
    std::string_view FileLabel = {};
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

// The field that fills a member of the typed case, or a member of zone k's inputs (1 ... 14).
int FieldOf(double CaseInputs::*member);
int FieldOf(std::optional<double> CaseInputs::*member);
int FieldOf(std::int32_t CaseInputs::*member);
int FieldOf(std::string CaseInputs::*member);
int ZoneFieldOf(int zone, double ZoneInputs::*member);

// The six members of a zone's inputs in the order a zone is read and a data file lists them:
// length, gas temperature 1 and 2, molar ratio of solvent in the gas, heat-transfer
// coefficient 1 and 2.
inline constexpr std::array<double ZoneInputs::*, 6> ZoneMembers = {
    &ZoneInputs::LengthCm,      &ZoneInputs::GasTemperature1, &ZoneInputs::GasTemperature2,
    &ZoneInputs::GasMolarRatio, &ZoneInputs::HeatCoeff1,      &ZoneInputs::HeatCoeff2};

// Zone k (1 ... 14): its i-th field in that order (i = 0 ... 5).
inline int ZoneField(int zone, int i)
{
    return ZoneFieldOf(zone, ZoneMembers[static_cast<std::size_t>(i)]);
}

}  // namespace velmora
