/*
 * Builds one table of the sheet's 114 input fields and answers look-ups in it by number, by key
 * and by typed member. The 42 fields of zones 1 and 2 and the general conditions are written out,
 * while the 72 of zones 3 to 14 are generated from short parallel arrays. The first look-up builds
 * the table in display order, then indexes it by field number and by zone; later ones only read
 * it. Results are field numbers or references into that table, so callers share its rows and do
 * not own them.
 */
#include "input/FieldTable.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <string>

namespace velmora {
namespace {

constexpr std::string_view Zone1 = "Zone 1";
constexpr std::string_view Zone2 = "Zone 2";
constexpr std::string_view Accuracy = "  Calculation Accuracy  ";
constexpr std::string_view SaveFile = "  Save File Name  ";
constexpr std::string_view Coating = "  Coating Mixture  ";
constexpr std::string_view BaseFilm = "  Base Film  ";
constexpr std::string_view Solvent = "  Solvent  ";
constexpr std::string_view DryerDesign = "  Dryer Design  ";

// These six labels serve all fourteen zones: the written rows of zones 1 and 2 and, through
// ZoneLabels, the generated ones. A changed text changes everywhere at once.
constexpr std::string_view LengthLabel = "  Zone Length (cm)";
constexpr std::string_view Outer1Label = "  Outer Temperature (1) - Coating Side (℃)";
constexpr std::string_view Outer2Label = "  Outer Temperature (2) - Film Side (℃)";
constexpr std::string_view MolarLabel = "  Molar Ratio of Solvent in Gas";
constexpr std::string_view Coeff1Label = "  Heat Trans. Coeff. (1) (kcal/m2.hr.℃)";
constexpr std::string_view Coeff2Label = "  Heat Trans. Coeff. (2) (kcal/m2.hr.℃)";

using P = SheetPage;

// Zones 3 ... 14: six rows each with the labels of zone 2, three zones to a column.
constexpr std::array<std::string_view, 6> ZoneLabels = {LengthLabel, Outer1Label, Outer2Label,
                                                        MolarLabel,  Coeff1Label, Coeff2Label};
// Indexed by zone - 3, so "Zone 3" is entry 0 and "Zone 14" entry 11.
constexpr std::array<std::string_view, 12> ZoneGroups = {"Zone 3",  "Zone 4",  "Zone 5",  "Zone 6",
                                                         "Zone 7",  "Zone 8",  "Zone 9",  "Zone 10",
                                                         "Zone 11", "Zone 12", "Zone 13", "Zone 14"};
// Goes by the same index as ZoneLabels, ZoneAllowed, ZoneKeySuffixes, the columns of
// TableZoneDefaults and ZoneMembers. Reordering one without the others would pair a label with
// another field's unit, key or value.
constexpr std::array<std::string_view, 6> ZoneUnits = {
    "cm", "degC", "degC", "-", "kcal/(m2.h.degC)", "kcal/(m2.h.degC)"};
// The rows of zones 1 and 2 spell this text out again, so a new wording must be made there too. It
// only describes the range; nothing in these look-ups tests a value against it.
constexpr std::string_view GasTemperatureRange = "-273.15 degC (absolute zero) or above";
constexpr std::array<std::string_view, 6> ZoneAllowed = {
    "above 0", GasTemperatureRange, GasTemperatureRange, "from 0 up to, but not including, 1", "above 0", "above 0"};
// Only zones 3 and 4 have default texts. The constructor gives zones 5 to 14 an empty default and
// must not index this array for them.
constexpr std::array<std::array<std::string_view, 6>, 2> TableZoneDefaults = {{
    {"200.0", "50.0", "50.0", "0.0", "40.0", "9.0"},  // zone 3
    {"100.0", "60.0", "60.0", "0.0", "40.0", "9.0"},  // zone 4
}};

// Twenty rows for the first page and 22 for the general page. Together with 12 zones of six fields
// they make 114. Too small a count does not compile, but too large a one is accepted and leaves
// blank rows at the end.
constexpr int FixedFieldCount = 42;

// The rows stand in display order, not in number order: 27 and 28 follow 9. The number identifies
// a field, so moving a row must not renumber it. Fields with the same row index in a group form
// one line: 17 and 18, both at index 3, read "Dpsc = 0.001 * Exp( -2000.0 /( T + 273.0))".
constexpr std::array<FieldInfo, FixedFieldCount> FixedFields = {{
    // First page: zone 1, zone 2, accuracy, save file name.
    {1, P::Zone1, Zone1, 0, "  Coating Thickness (cm)", "", "0.0143", true, "coating_thickness",
     Number(&CaseInputs::CoatingThickness), "cm", "above 0"},
    {2, P::Zone1, Zone1, 1, "  Base Film Thickness (cm)", "", "0.01", true, "film_thickness",
     Number(&CaseInputs::BaseFilmThickness), "cm", "above 0"},
    {3, P::Zone1, Zone1, 2, "  Weight Ratio of Solvent in Mixture", "", "0.6", true, "solvent_weight_ratio",
     Number(&CaseInputs::SolventWeightRatio), "-", "above 0 and below 1"},
    {4, P::Zone1, Zone1, 3, "  Speed (m/min)", "", "0.8", true, "speed", Number(&CaseInputs::LineSpeed), "m/min",
     "above 0"},
    {5, P::Zone1, Zone1, 4, "  Initial Temperature (℃)", "", "20.0", true, "initial_temperature",
     Number(&CaseInputs::InitialTemperature), "degC", "above 0 degC"},
    {6, P::Zone1, Zone1, 5, LengthLabel, "", "180.0", true, "zone1_length", InZone(1, &ZoneInputs::LengthCm), "cm",
     "above 0"},
    {7, P::Zone1, Zone1, 6, Outer1Label, "", "20.0", true, "zone1_gas_temperature1",
     InZone(1, &ZoneInputs::GasTemperature1), "degC", "-273.15 degC (absolute zero) or above"},
    {8, P::Zone1, Zone1, 7, Outer2Label, "", "20.0", true, "zone1_gas_temperature2",
     InZone(1, &ZoneInputs::GasTemperature2), "degC", "-273.15 degC (absolute zero) or above"},
    {9, P::Zone1, Zone1, 8, MolarLabel, "", "0.0", true, "zone1_gas_molar_ratio", InZone(1, &ZoneInputs::GasMolarRatio),
     "-", "from 0 up to, but not including, 1"},
    {27, P::Zone1, Zone1, 9, Coeff1Label, "", "9.0", true, "zone1_heat_coeff1", InZone(1, &ZoneInputs::HeatCoeff1),
     "kcal/(m2.h.degC)", "above 0"},
    {28, P::Zone1, Zone1, 10, Coeff2Label, "", "9.0", true, "zone1_heat_coeff2", InZone(1, &ZoneInputs::HeatCoeff2),
     "kcal/(m2.h.degC)", "above 0"},
    {10, P::Zone1, Zone2, 0, LengthLabel, "", "100.0", true, "zone2_length", InZone(2, &ZoneInputs::LengthCm), "cm",
     "above 0"},
    {11, P::Zone1, Zone2, 1, Outer1Label, "", "40.0", true, "zone2_gas_temperature1",
     InZone(2, &ZoneInputs::GasTemperature1), "degC", "-273.15 degC (absolute zero) or above"},
    {12, P::Zone1, Zone2, 2, Outer2Label, "", "40.0", true, "zone2_gas_temperature2",
     InZone(2, &ZoneInputs::GasTemperature2), "degC", "-273.15 degC (absolute zero) or above"},
    {13, P::Zone1, Zone2, 3, MolarLabel, "", "0.0", true, "zone2_gas_molar_ratio",
     InZone(2, &ZoneInputs::GasMolarRatio), "-", "from 0 up to, but not including, 1"},
    {29, P::Zone1, Zone2, 4, Coeff1Label, "", "40.0", true, "zone2_heat_coeff1", InZone(2, &ZoneInputs::HeatCoeff1),
     "kcal/(m2.h.degC)", "above 0"},
    {30, P::Zone1, Zone2, 5, Coeff2Label, "", "9.0", true, "zone2_heat_coeff2", InZone(2, &ZoneInputs::HeatCoeff2),
     "kcal/(m2.h.degC)", "above 0"},
    {36, P::Zone1, Accuracy, 0, "  Number of Layers", "", "10", true, "layers", Whole(&CaseInputs::LayerCount), "-",
     "a whole number from 10 to 24"},
    {37, P::Zone1, Accuracy, 1, "  Increment of z (cm)", "", "5.0", true, "z_increment",
     Number(&CaseInputs::ZIncrement), "cm", "above 0"},
    {34, P::Zone1, SaveFile, 0, "", "", "result.txt", true, "result_file", Text(&CaseInputs::ResultFile), "",
     "a file name, not empty"},
    // Last page: the general conditions; the correlations are spelled out as formula lines.
    {14, P::General, Coating, 0, "  Density (g/cm3)", "", "1.0", true, "coating_density",
     Number(&CaseInputs::CoatingDensity), "g/cm3", "above 0"},
    {15, P::General, Coating, 1, "  Specific Heat (cal/g.℃)", "", "0.4", true, "coating_specific_heat",
     Number(&CaseInputs::CoatingSpecificHeat), "cal/(g.degC)", "above 0"},
    {16, P::General, Coating, 2, "  Thermal Conductivity (cal/cm.s.℃)", "", "0.0005", true, "coating_conductivity",
     Number(&CaseInputs::CoatingConductivity), "cal/(cm.s.degC)", "above 0"},
    {17, P::General, Coating, 3, "  Diffusion Coefficient Dpsc = ", "", "0.001", false, "diffusion_c1",
     Number(&CaseInputs::DiffusionC1), "cm2/s", "above 0"},
    {18, P::General, Coating, 3, " * Exp( ", " /( T + 273.0)) ", "-2000.0", false, "diffusion_c2",
     Number(&CaseInputs::DiffusionC2), "K", "a number"},
    {19, P::General, Coating, 4, "  Critical Weight Ratio  ωg = ", "", "0.25", false, "critical_weight_ratio",
     Number(&CaseInputs::CriticalWeightRatio), "-", "above 0"},
    {20, P::General, Coating, 4, " n = ", "", "-0.0213", false, "exponent_slope", Number(&CaseInputs::ExponentSlope),
     "1/degC", "a number"},
    {21, P::General, Coating, 4, "  * T +  ", "", "2.92", false, "exponent_intercept",
     Number(&CaseInputs::ExponentIntercept), "-", "a number"},
    {35, P::General, Coating, 5, "  h/kx = ", "", "10.0", true, "h_over_kx", Number(&CaseInputs::HOverKx), "-",
     "above 0"},
    {22, P::General, BaseFilm, 0, "  Density (g/cm3)", "", "1.37", true, "film_density",
     Number(&CaseInputs::FilmDensity), "g/cm3", "above 0"},
    {23, P::General, BaseFilm, 1, "  Specific Heat (cal/g.℃)", "", "0.3", true, "film_specific_heat",
     Number(&CaseInputs::FilmSpecificHeat), "cal/(g.degC)", "above 0"},
    {24, P::General, BaseFilm, 2, "  Thermal Conductivity (cal/cm.s.℃)", "", "0.00069", true, "film_conductivity",
     Number(&CaseInputs::FilmConductivity), "cal/(cm.s.degC)", "above 0"},
    {110, P::General, Solvent, 0, "  Material", "", "builtin", true, "solvent", Text(&CaseInputs::Solvent), "",
     "builtin, custom or a key of the solvent library", "Solvent"},
    {25, P::General, Solvent, 1, "  Heat of Vaporization (cal/mol)", "", "7600.0", false, "heat_of_vaporization",
     Number(&CaseInputs::HeatOfVaporization), "cal/mol", "above 0"},
    {26, P::General, Solvent, 2, "  Molar Weight of Solvent (g/mol)", "", "72.1", false, "solvent_molar_weight",
     Number(&CaseInputs::SolventMolarWeight), "g/mol", "above 0"},
    {31, P::General, Solvent, 3, "  Vapor Pressure (atm)  log10 Ps = ", "", "4.18295", false, "vapor_pressure_a",
     Number(&CaseInputs::VaporPressureA), "-", "above 0"},
    {32, P::General, Solvent, 3, "- (", "", "1261.46", false, "vapor_pressure_b", Number(&CaseInputs::VaporPressureB),
     "degC", "above 0"},
    {33, P::General, Solvent, 3, "/( T + ", " )) ", "221.982", false, "vapor_pressure_c",
     Number(&CaseInputs::VaporPressureC), "degC", "a number"},
    // The design inputs: what the oven's exhaust must keep the atmosphere below, and the web's width.
    {111, P::General, DryerDesign, 0, "  Solvent Lower Flammable Limit (vol%)", "", "1.8", true, "solvent_lfl",
     Optional(&CaseInputs::SolventLowerFlammableLimit), "vol %", "above 0 and below 100, or empty",
     "Solvent Lower Flammable Limit (vol%)"},
    {113, P::General, DryerDesign, 1, "  Allowed Fraction of the Lower Flammable Limit (%)", "", "25.0", true,
     "lfl_fraction", Number(&CaseInputs::LflFraction), "%", "above 0 and at most 100",
     "Allowed Fraction of the Lower Flammable Limit (%)"},
    {112, P::General, DryerDesign, 2, "  Web Width (m)", "", "1.0", true, "web_width", Number(&CaseInputs::WebWidth),
     "m", "above 0", "Web Width (m)"},
    {114, P::General, DryerDesign, 3, "  Target Residual Weight Ratio (empty: none)", "", "", true, "target_residual",
     Optional(&CaseInputs::TargetResidual), "-", "above 0 and below 1, or empty", "Target Residual Weight Ratio"},
}};

// The six readable keys of zone k: zone<k>_length and so on.
constexpr std::array<std::string_view, 6> ZoneKeySuffixes = {
    "_length", "_gas_temperature1", "_gas_temperature2", "_gas_molar_ratio", "_heat_coeff1", "_heat_coeff2"};

// The rows live in ordered; the other members index them or hold text they refer to. A copy would
// still point into the object it came from, which is why copying is deleted.
struct Tables
{
    std::array<FieldInfo, FieldCount> ordered{};  // display order
    // One entry longer than the field count, so a field number is its own index. Entry 0 stays
    // null, as no field has that number.
    std::array<const FieldInfo*, FieldCount + 1> byNumber{};
    std::array<std::string, 6 * 12> zoneKeys;  // the keys of zones 3 ... 14, which ordered points into
    // Holds field numbers, not pointers. It is needed because a zone's numbers need not be
    // consecutive: those of zone 1 are 6, 7, 8, 9, 27 and 28.
    std::array<std::array<int, 6>, ZoneInputCount> byZone{};  // zone k's fields in ZoneMembers order

    Tables()
    {
        // Runs through all three passes below, so their order is the display order. They must fill
        // the table exactly, or the indexing loop would meet blank rows.
        int next = 0;
        // Zone Cond. (1) first, then the zone pages, then General Cond.
        for (const FieldInfo& f : FixedFields) {
            if (f.Page == P::Zone1) {
                ordered[next++] = f;
            }
        }
        // Zones 3 to 8 go to the second page and 9 to 14 to the third, six zones each.
        for (int zone = 3; zone <= 14; ++zone) {
            const SheetPage page = zone <= 8 ? P::Zone2 : P::Zone3;
            for (int i = 0; i < 6; ++i) {
                const std::string_view def = zone <= 4 ? TableZoneDefaults[zone - 3][i] : "";
                // A reference to the stored string, because the row's key must outlive this loop.
                // For zone 5 and i = 2 the slot is 6 * 2 + 2 = 14, the key
                // "zone5_gas_temperature2" and the number 38 + 12 + 2 = 52. The last number is
                // 109, just below the written rows from 110 on.
                std::string& key = zoneKeys[6 * (zone - 3) + i];
                key = "zone" + std::to_string(zone) + std::string(ZoneKeySuffixes[i]);
                // Zones 3 ... 14 follow the fixed fields, six numbers a zone.
                ordered[next++] = {38 + 6 * (zone - 3) + i,
                                   page,
                                   ZoneGroups[zone - 3],
                                   i,
                                   ZoneLabels[i],
                                   "",
                                   def,
                                   true,
                                   key,
                                   InZone(zone, ZoneMembers[i]),
                                   ZoneUnits[i],
                                   ZoneAllowed[i]};
            }
        }
        for (const FieldInfo& f : FixedFields) {
            if (f.Page == P::General) {
                ordered[next++] = f;
            }
        }
        // Pointers into this object's own table: Tables is built once, in place, and never copied.
        for (const FieldInfo& f : ordered) {
            // Done only once every row is in its final place. Numbers must be distinct and lie
            // within 1 to FieldCount: a repeated one would silently displace the earlier row.
            byNumber[f.Number] = &f;
            // The zone and its member are read only from slots of this kind. The written rows of
            // zones 1 and 2 are indexed here as well, in the same way as the generated ones.
            if (f.Slot.Holds == FieldSlot::Kind::ZoneNumber) {
                for (std::size_t i = 0; i < ZoneMembers.size(); ++i) {
                    if (ZoneMembers[i] == f.Slot.ZoneMember) {
                        byZone[f.Slot.Zone - 1][i] = f.Number;
                    }
                }
            }
        }
    }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
};

// Built on the first call, and by one thread only even if several call at once. The sources are
// compile-time constants, so a call during another file's static initialisation works too.
const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

}  // namespace

std::string_view PageCaption(SheetPage page)
{
    switch (page) {
    case P::Zone1:
        return "Zone Cond. (1)";
    case P::Zone2:
        return "Zone Cond. (2)";
    case P::Zone3:
        return "Zone Cond. (3)";
    case P::General:
        return "General Cond.";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new page lacks its caption.
    return {};
}

// A view of the table itself, in display order; it stays valid while the table exists and nothing
// is copied.
std::span<const FieldInfo> SheetFields()
{
    return TheTables().ordered;
}

// The caller must pass a number in range. The assertion vanishes in builds with NDEBUG, so text
// from a user should first go through FieldByKey.
const FieldInfo& Field(int number)
{
    assert(number >= 1 && number <= FieldCount);
    return *TheTables().byNumber[number];
}

// Accepts "Edit" with a field number, or a readable key, matched exactly and with regard to case.
// An unknown key gives nothing.
std::optional<int> FieldByKey(std::string_view key)
{
    if (key.size() > 4 && key.substr(0, 4) == "Edit") {
        int number = 0;
        const auto [end, error] = std::from_chars(key.data() + 4, key.data() + key.size(), number);
        // The digits must reach the end of the key, so "Edit12x" fails. "Edit0" and "Edit115" are
        // out of range, and "Edit07" is refused for its leading zero, which leaves each field a
        // single spelling of this form.
        if (error == std::errc{} && end == key.data() + key.size() && number >= 1 && number <= FieldCount
            && key[4] != '0') {
            return number;
        }
        // A key that starts like this and goes on is not tried as a readable key afterwards.
        return std::nullopt;
    }
    for (const FieldInfo& f : SheetFields()) {
        if (f.Key == key) {
            return f.Number;
        }
    }
    return std::nullopt;
}

// Gives one field for a full key, two for a zone key without its side number, and an empty list
// for an unknown key.
std::vector<int> FieldsByKey(std::string_view key)
{
    if (const std::optional<int> field = FieldByKey(key)) {
        return {*field};
    }
    // zoneK_gas_temperature and zoneK_heat_coeff name the keys zoneK_..1 and zoneK_..2.
    for (const std::string_view group : {std::string_view("_gas_temperature"), std::string_view("_heat_coeff")}) {
        // The zone number is not parsed: adding the side and looking up both keys decides.
        // "zone5_gas_temperature" gives fields 51 and 52, while "zone15_heat_coeff" finds neither
        // and falls through to the empty list.
        if (key.size() > group.size() && key.substr(0, 4) == "zone" && key.ends_with(group)) {
            const std::string face = std::string(key);
            const std::optional<int> first = FieldByKey(face + "1");
            const std::optional<int> second = FieldByKey(face + "2");
            if (first && second) {
                return {*first, *second};
            }
        }
    }
    return {};
}

namespace {

// Returns the first match in display order. A member without a row stops at the assertion, or
// gives 0, which is no field's number, where assertions are off. A new member of CaseInputs
// therefore needs a row before it is looked up.
template <class Matches>
int FindField(Matches matches)
{
    for (const FieldInfo& f : SheetFields()) {
        if (matches(f.Slot)) {
            return f.Number;
        }
    }
    assert(false && "every member of the typed case has a field");
    return 0;
}

}  // namespace

// The type of the member pointer picks the overload. This one tests the slot's kind as well as the
// pointer; the ones below go by the pointer alone. LineSpeed gives 4.
int FieldOf(double CaseInputs::*member)
{
    return FindField([member](const FieldSlot& s) { return s.Holds == FieldSlot::Kind::Number && s.Number == member; });
}

// Serves the members that may be left empty: TargetResidual gives 114.
int FieldOf(std::optional<double> CaseInputs::*member)
{
    return FindField([member](const FieldSlot& s) { return s.Optional == member; });
}

int FieldOf(std::int32_t CaseInputs::*member)
{
    return FindField([member](const FieldSlot& s) { return s.WholeNumber == member; });
}

// Serves the text members: Solvent gives 110 and ResultFile 34.
int FieldOf(std::string CaseInputs::*member)
{
    return FindField([member](const FieldSlot& s) { return s.TextMember == member; });
}

// Reads the index built with the table instead of searching the rows. HeatCoeff1 gives 29 for zone
// 2 and 38 + 12 + 4 = 54 for zone 5.
int ZoneFieldOf(int zone, double ZoneInputs::*member)
{
    assert(zone >= 1 && zone <= ZoneInputCount);
    for (std::size_t i = 0; i < ZoneMembers.size(); ++i) {
        if (ZoneMembers[i] == member) {
            return TheTables().byZone[static_cast<std::size_t>(zone - 1)][i];
        }
    }
    assert(false && "a member of the zone's inputs");
    return 0;
}

std::string DefaultText(const FieldInfo& field, char decimalSeparator)
{
    std::string text(field.DefaultText);
    // Only number fields are converted. With a comma as separator "0.0143" becomes "0,0143", while
    // the file name "result.txt" must keep its point. An empty default stays empty.
    if (HoldsNumber(field.Number)) {
        std::replace(text.begin(), text.end(), '.', decimalSeparator);
    }
    return text;
}

}  // namespace velmora
