#include "input/ZoneReads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/PhysicalBounds.h"
#include "engine/SimulationState.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"

namespace velmora {
namespace {

constexpr const char* NotCorrect = "Input value is not correct!";

// Ends a zone read on a failure with its verdict, message and details.
ZoneRead Fail(TRunControl& control, std::string message, ReadVerdict verdict, MessageDetails details = {})
{
    if (verdict == ReadVerdict::StepLimit) {
        control.StepLimitExceeded = true;
    } else {
        control.InputsValid = false;
    }
    return {verdict, std::move(message), std::move(details)};
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Why a text did not convert: a number beyond the double range, a number written with the
// other decimal separator (with a hint to say so), or not a number at all.
MessageDetails ConversionDetails(int field, const std::string& text, char separator, bool whole)
{
    MessageDetails details;
    details.Field = field;
    if (whole) {
        details.Lines.push_back("value: " + Quoted(text) + " is not a whole number from -2147483648 to 2147483647");
        return details;
    }
    const char other = separator == '.' ? ',' : '.';
    if (TextToFloat(text, other)) {
        details.Lines.push_back("value: " + Quoted(text) + " is not a number written with \"" + std::string(1, separator)
                                + "\" as the decimal separator");
        details.SeparatorHint = true;
    } else if (TextToFloat(text, separator) || text.find_first_of("0123456789") == std::string::npos) {
        details.Lines.push_back("value: " + Quoted(text) + " is not a number");
    } else {
        details.Lines.push_back("value: " + Quoted(text)
                                + " is not a number, or beyond the largest a double holds (about 1.8e308)");
    }
    return details;
}

// Converts the texts of one read in order, stopping at the first that fails and keeping
// which field it was.
class FieldReader
{
public:
    explicit FieldReader(char separator)
        : separator_(separator)
    {
    }

    // Reads text into target unless an earlier text of this read has failed.
    void Decimal(int field, const std::string& text, double& target)
    {
        if (!ok_) {
            return;
        }
        if (const auto value = TextToFloat(text, separator_)) {
            target = *value;
        } else {
            Failed(field, text, false);
        }
    }

    void Whole(int field, const std::string& text, std::int32_t& target)
    {
        if (!ok_) {
            return;
        }
        if (const auto value = TextToInt(text)) {
            target = *value;
        } else {
            Failed(field, text, true);
        }
    }

    // A derived value that overflowed or divided by zero fails the read like a bad text.
    void Derived(bool valid)
    {
        if (ok_ && !valid) {
            ok_ = false;
            details_.Lines.push_back(
                "a value computed from these inputs (a thickness, a heat capacity, the increments) is not a finite "
                "number; one of them is far too large or too small");
        }
    }

    bool ok() const { return ok_; }
    const MessageDetails& details() const { return details_; }

private:
    void Failed(int field, const std::string& text, bool whole)
    {
        ok_ = false;
        details_ = ConversionDetails(field, text, separator_, whole);
    }

    char separator_;
    bool ok_ = true;
    MessageDetails details_;
};

// The details of a check that refused a field's value.
MessageDetails CheckDetails(int field, const std::string& text, const std::string& allowed)
{
    return {field, {"value: " + Quoted(text), "allowed: " + allowed}};
}

constexpr const char* AboveZero = "above 0";
constexpr const char* GasTemperatureRange = "-273.15 degC (absolute zero) or above";
constexpr const char* MolarRatioRange = "from 0 up to, but not including, 1";
constexpr const char* LayerRange = "a whole number from 10 to 24";
// The increment of z: the field the increment limit's details point at.
constexpr int IncrementField = 37;

bool Finite(double v)
{
    return std::isfinite(v);
}

// A mole fraction of solvent in the gas: pure solvent vapour (1) would leave nothing to dry into.
bool IsGasMolarRatio(double y)
{
    return y >= 0 && y < 1;
}

// Adds round(ZoneLength / ZIncrement), an exact half going to the even neighbour, to the
// run's total. False when the total reaches the limit (the history holds 4006 rows).
bool AddZoneIncrements(const TRunParameters& p, TRunControl& control, bool firstZone)
{
    const double increments = std::nearbyint(p.ZoneLength / p.ZIncrement);  // ties to even
    const double total = (firstZone ? 0.0 : static_cast<double>(control.TotalIncrements)) + increments;
    if (!(total < IncrementLimit)) {
        control.TotalIncrements = IncrementLimit;
        return false;
    }
    control.TotalIncrements = static_cast<std::int32_t>(total);
    return true;
}

// A gas cannot be colder than absolute zero; a web cooled by one would leave the physics.
constexpr double AbsoluteZeroC = -273.15;  // degC

bool IsGasTemperature(double t)
{
    return t >= AbsoluteZeroC;
}

struct Check
{
    bool holds;
    const char* message;
    int field;
    const char* allowed;
};

// The six per-zone texts of zone 2 or of a table zone, in reading order.
using ZoneTexts = std::array<std::string, ZoneTextsPerRow>;

ZoneRead ReadLaterZone(int zone, const ZoneTexts& texts, const std::array<int, ZoneTextsPerRow>& fields, char separator,
                       TRunParameters& p, TRunControl& control)
{
    control.InputsValid = true;

    FieldReader read(separator);
    read.Decimal(fields[0], texts[0], p.ZoneLength);
    read.Decimal(fields[1], texts[1], p.OuterTemperature1);
    read.Decimal(fields[2], texts[2], p.OuterTemperature2);
    read.Decimal(fields[3], texts[3], p.GasSolventMolarRatio);
    read.Decimal(fields[4], texts[4], p.HeatTransCoeff1);
    read.Decimal(fields[5], texts[5], p.HeatTransCoeff2);
    if (read.ok()) {
        read.Derived(DeriveZoneValues(p));
    }
    if (!read.ok()) {
        return Fail(control, NotCorrect, ReadVerdict::Refused, read.details());
    }

    const std::string k = std::to_string(zone);
    struct ZoneCheck
    {
        bool holds;
        std::string message;
        int text;
        const char* allowed;
    };
    const std::array<ZoneCheck, 6> checks = {{
        {p.ZoneLength > 0, "Value of Zone Length [Zone " + k + "] is not correct", 0, AboveZero},
        {IsGasMolarRatio(p.GasSolventMolarRatio),
         "Value of Molar Ratio of Solvent in Gas [Zone " + k + "] is not correct", 3, MolarRatioRange},
        {p.HeatTransCoeff1 > 0, "Value of Heat Transfer Coefficient (1) [Zone " + k + "] is not correct", 4,
         AboveZero},
        {p.HeatTransCoeff2 > 0, "Value of Heat Transfer Coefficient (2) [Zone " + k + "] is not correct", 5,
         AboveZero},
        {IsGasTemperature(p.OuterTemperature1), "Value of Outer Temperature (1) [Zone " + k + "] is not correct", 1,
         GasTemperatureRange},
        {IsGasTemperature(p.OuterTemperature2), "Value of Outer Temperature (2) [Zone " + k + "] is not correct", 2,
         GasTemperatureRange},
    }};
    for (const ZoneCheck& check : checks) {
        if (!check.holds) {
            return Fail(control, check.message, ReadVerdict::Refused,
                        CheckDetails(fields[check.text], texts[check.text], check.allowed));
        }
    }
    p.HottestSource = std::max({p.HottestSource, p.OuterTemperature1, p.OuterTemperature2});

    if (!AddZoneIncrements(p, control, false)) {
        return Fail(control, "Number of increments becomes too much at Zone " + k + "!", ReadVerdict::StepLimit,
                    {IncrementField, {}});
    }
    return {};
}

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// "Value of <what> (<key>, Edit<n>) is not correct: <text>, <why>".
std::string Refusal(std::string_view what, const std::string& place, const std::string& text, const std::string& why)
{
    return "Value of " + std::string(what) + " (" + place + ") is not correct: " + text + ", " + why;
}

// A refusal of a chosen material's constants or of a design input: the message names the
// field, the value and why; the details carry the field for the focus.
struct FieldRefusal
{
    std::string Message;
    int Field = 0;
};

FieldRefusal Refusal(int field, std::string_view what, const std::string& text, const std::string& why)
{
    return {Refusal(what, std::string(Field(field).Key) + ", Edit" + std::to_string(field), text, why), field};
}

// Degrees in a message, to a tenth ("-0.0" written as "0.0").
std::string Degrees(double value)
{
    const double rounded = std::round(value * 10.0) / 10.0;
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f", rounded == 0.0 ? 0.0 : rounded);
    return buffer.data();
}

// The checks a chosen material's constants and the design inputs must pass; the built-in
// material's constants are the sheet's own and pass by construction.
std::optional<FieldRefusal> MaterialAndDesignRefusal(const InputSheet& sheet, const TRunParameters& p)
{
    if (p.SolventKey != BuiltinMaterial) {
        if (!(p.CriticalWeightRatio < 1)) {
            return Refusal(19, "Critical Weight Ratio", sheet.text(19), "it must lie above 0 and below 1");
        }
        if (!(p.VaporPressureA > 0)) {
            return Refusal(31, "Vapor Pressure A", sheet.text(31), "it must be above 0");
        }
        if (!(p.VaporPressureB > 0)) {
            return Refusal(32, "Vapor Pressure B", sheet.text(32), "it must be above 0");
        }
        // Evaporation cools the web below the gas; 100 degC under the coldest of what the web
        // enters at and the zone-1 gases is as cold as it can get.
        const double coldest = std::min({p.InitialTemperature, p.OuterTemperature1, p.OuterTemperature2}) - 100.0;
        if (!(coldest + p.VaporPressureC > 0)) {
            return Refusal(33, "Vapor Pressure C", sheet.text(33),
                           "T + C must stay above 0 down to " + Degrees(coldest)
                               + " degC, the coldest the web can get (100 degC below the coldest of the initial "
                                 "and the zone-1 gas temperatures): C must be above "
                               + Degrees(-coldest));
        }
        const double boiling = SolventBoilingPoint(p);
        if (!(boiling >= -50.0 && boiling <= 350.0)) {
            return FieldRefusal{Refusal("Vapor Pressure A, B, C", "vapor_pressure_a, _b, _c, Edit31 ... Edit33",
                                        sheet.text(31) + " " + sheet.text(32) + " " + sheet.text(33),
                                        "they put the boiling point B/A - C at "
                                            + (std::isfinite(boiling) ? Degrees(boiling) : "infinity")
                                            + " degC, and it must lie from -50 to 350 degC"),
                                31};
        }
        if (!(p.DiffusionC1 > 0)) {
            return Refusal(17, "Diffusion Coefficient factor C1", sheet.text(17), "it must be above 0");
        }
        const double hottest = std::max({p.InitialTemperature, p.OuterTemperature1, p.OuterTemperature2, boiling});
        for (const double t : {coldest, hottest}) {
            const double n = p.ExponentSlope * t + p.ExponentIntercept;
            if (!std::isfinite(n)) {
                return FieldRefusal{Refusal("Exponent n", "exponent_slope, exponent_intercept, Edit20, Edit21",
                                            sheet.text(20) + " * T + " + sheet.text(21),
                                            "the exponent n = slope * T + intercept is not finite at " + Degrees(t)
                                                + " degC; it must be a finite number from " + Degrees(coldest)
                                                + " to " + Degrees(hottest) + " degC"),
                                    20};
            }
        }
    }
    if (p.SolventLowerFlammableLimit && !(*p.SolventLowerFlammableLimit > 0 && *p.SolventLowerFlammableLimit < 100)) {
        return Refusal(SolventLflField, "Solvent Lower Flammable Limit", sheet.text(SolventLflField),
                       "it must lie above 0 and below 100 vol%, or be empty for a solvent that does not burn");
    }
    if (!(p.WebWidth > 0)) {
        return Refusal(WebWidthField, "Web Width", sheet.text(WebWidthField), "it must be above 0 m");
    }
    if (!(p.LflFraction > 0 && p.LflFraction <= 100)) {
        return Refusal(LflFractionField, "Allowed Fraction of the Lower Flammable Limit", sheet.text(LflFractionField),
                       "it must lie above 0 and at most 100 %");
    }
    if (p.TargetResidual && !(*p.TargetResidual > 0 && *p.TargetResidual < 1)) {
        return Refusal(TargetResidualField, "Target Residual Weight Ratio", sheet.text(TargetResidualField),
                       "it must lie above 0 and below 1, or be empty for no target");
    }
    return std::nullopt;
}

}  // namespace

ZoneRead ReadZone1Inputs(const InputSheet& sheet, char separator, TRunParameters& p, TRunControl& control)
{
    control.InputsValid = true;
    control.StepLimitExceeded = false;

    FieldReader read(separator);
    const auto field = [&sheet](int n) { return sheet.text(n); };
    const auto decimal = [&](int n, double& target) { read.Decimal(n, field(n), target); };

    decimal(1, p.CoatingThickness);
    if (read.ok()) {
        p.InitialCoatingThickness = p.CoatingThickness;
    }
    decimal(2, p.BaseFilmThickness);
    decimal(3, p.SolventWeightRatio);
    if (read.ok()) {
        p.InitialSolventThickness = p.CoatingThickness * p.SolventWeightRatio;
        p.SolidThickness = (1 - p.SolventWeightRatio) * p.CoatingThickness;
        read.Derived(Finite(p.InitialSolventThickness) && Finite(p.SolidThickness));
    }
    decimal(4, p.LineSpeed);
    decimal(5, p.InitialTemperature);
    decimal(6, p.ZoneLength);
    decimal(7, p.OuterTemperature1);
    decimal(8, p.OuterTemperature2);
    decimal(9, p.GasSolventMolarRatio);
    read.Whole(36, field(36), p.LayerCount);
    // Wraps like the 32-bit arithmetic it stands for; any such count is refused below.
    if (read.ok()) {
        p.NodeCount = static_cast<std::int32_t>(2 * static_cast<std::int64_t>(p.LayerCount) + 1);
    }
    decimal(37, p.ZIncrement);
    decimal(14, p.CoatingDensity);
    decimal(15, p.CoatingSpecificHeat);
    decimal(16, p.CoatingConductivity);
    decimal(17, p.DiffusionC1);
    decimal(18, p.DiffusionC2);
    decimal(19, p.CriticalWeightRatio);
    decimal(20, p.ExponentSlope);
    decimal(21, p.ExponentIntercept);
    decimal(35, p.HOverKx);
    decimal(22, p.FilmDensity);
    decimal(23, p.FilmSpecificHeat);
    decimal(24, p.FilmConductivity);
    decimal(25, p.HeatOfVaporization);
    decimal(26, p.SolventMolarWeight);
    decimal(31, p.VaporPressureA);
    decimal(32, p.VaporPressureB);
    decimal(33, p.VaporPressureC);
    decimal(27, p.HeatTransCoeff1);
    decimal(28, p.HeatTransCoeff2);
    // The material and the design inputs. An empty flammable limit is a solvent that does not burn.
    const std::string lflText = field(SolventLflField);
    double lfl = 0;
    if (!IsBlank(lflText)) {
        read.Decimal(SolventLflField, lflText, lfl);
    }
    decimal(WebWidthField, p.WebWidth);
    decimal(LflFractionField, p.LflFraction);
    const std::string targetText = field(TargetResidualField);
    double target = 0;
    if (!IsBlank(targetText)) {
        read.Decimal(TargetResidualField, targetText, target);
    }
    if (read.ok()) {
        read.Derived(DeriveZoneValues(p));
    }
    if (!read.ok()) {
        return Fail(control, NotCorrect, ReadVerdict::Refused, read.details());
    }
    p.ResultFileName = field(SaveFileNameField);
    p.SolventKey = field(SolventField);
    if (IsBuiltinMaterial(p.SolventKey)) {
        p.SolventKey = BuiltinMaterial;
    }
    const SolventLibrary* library = InstalledLibrary();
    p.SolventName = MaterialName(p.SolventKey, library);
    const SolventEntry* entry = library != nullptr ? library->Find(p.SolventKey) : nullptr;
    p.SolventNonFlammableInLibrary = entry != nullptr && !entry->LowerFlammableLimit;
    p.VaporPressureValidFromC.reset();
    p.VaporPressureValidToC.reset();
    if (entry != nullptr) {
        p.VaporPressureValidFromC = entry->ValidFromC;
        p.VaporPressureValidToC = entry->ValidToC;
    }
    p.SolventLowerFlammableLimit.reset();
    if (!IsBlank(lflText)) {
        p.SolventLowerFlammableLimit = lfl;
    }
    p.TargetResidual.reset();
    if (!IsBlank(targetText)) {
        p.TargetResidual = target;
    }

    const std::array<Check, 10> before = {{
        {p.CoatingThickness > 0, "Value of Coating Thickness is not correct", 1, AboveZero},
        {p.BaseFilmThickness > 0, "Value of Base Film Thickness is not correct", 2, AboveZero},
        {p.SolventWeightRatio > 0 && p.SolventWeightRatio < 1,
         "Value of Weight Ratio of Solvent in Mixture is not correct", 3, "above 0 and below 1"},
        {p.LineSpeed > 0, "Value of Spped is not correct", 4, AboveZero},
        {p.InitialTemperature > 0, "Value of Initial Temperature is not correct", 5, "above 0 degC"},
        {p.ZoneLength > 0, "Value of Zone Length is not correct", 6, AboveZero},
        {IsGasMolarRatio(p.GasSolventMolarRatio), "Value of Molar Ratio of Solvent in Gas is not correct", 9, MolarRatioRange},
        {p.CoatingDensity > 0, "Value of Density of Coating Mixture is not correct", 14, AboveZero},
        {p.LayerCount > 9, "N should be 10 or more", 36, LayerRange},
        // The engine's node arrays hold 2N + 1 <= 49 nodes plus the solver's extra column.
        {p.LayerCount <= MaxLayers, "N should be 24 or less", 36, LayerRange},
    }};
    const std::array<Check, 15> after = {{
        {p.ZIncrement > 0, "Value of Increment of z is not correct", IncrementField, AboveZero},
        {p.CoatingSpecificHeat > 0, "Value of Specific Heat of Coating Mixture is not correct", 15, AboveZero},
        {p.CoatingConductivity > 0, "Value of Thermal Conductivity of Coating Mixture is not correct", 16, AboveZero},
        {p.CriticalWeightRatio > 0, "Value of Limit Weight Ratio of Coating Mixture is not correct", 19, AboveZero},
        {p.HOverKx > 0, "Value of h/kx is not correct", 35, AboveZero},
        {p.FilmDensity > 0, "Value of Density of Base Film is not correct", 22, AboveZero},
        {p.FilmSpecificHeat > 0, "Value of Specific Heat of Base Film is not correct", 23, AboveZero},
        {p.FilmConductivity > 0, "Value of Thermal Conductivity of Base Film is not correct", 24, AboveZero},
        {p.HeatOfVaporization > 0, "Value of Heat of Vaporization of Solvent is not correct", 25, AboveZero},
        {p.SolventMolarWeight > 0, "Value of Molar Weight of Solvent is not correct", 26, AboveZero},
        {p.HeatTransCoeff1 > 0, "Value of Heat Transfer Coefficient (1) is not correct", 27, AboveZero},
        {p.HeatTransCoeff2 > 0, "Value of Heat Transfer Coefficient (2) is not correct", 28, AboveZero},
        {!p.ResultFileName.empty(), "Save File Name is not correct", SaveFileNameField, "a file name, not empty"},
        {IsGasTemperature(p.OuterTemperature1), "Value of Outer Temperature (1) is not correct", 7, GasTemperatureRange},
        {IsGasTemperature(p.OuterTemperature2), "Value of Outer Temperature (2) is not correct", 8, GasTemperatureRange},
    }};
    for (const auto& checks : {std::span<const Check>(before), std::span<const Check>(after)}) {
        for (const Check& check : checks) {
            if (!check.holds) {
                return Fail(control, check.message, ReadVerdict::Refused,
                            CheckDetails(check.field, field(check.field), check.allowed));
            }
        }
    }
    if (auto refusal = MaterialAndDesignRefusal(sheet, p)) {
        return Fail(control, std::move(refusal->Message), ReadVerdict::Refused, {refusal->Field, {}});
    }
    // The hottest the web can honestly get in this run so far: what it enters at, the
    // boiling point of the solvent, and the gas of every zone read.
    p.HottestSource =
        std::max({p.InitialTemperature, SolventBoilingPoint(p), p.OuterTemperature1, p.OuterTemperature2});

    if (!AddZoneIncrements(p, control, true)) {
        return Fail(control, "Number of increments becomes too much at Zone 1!", ReadVerdict::StepLimit,
                    {IncrementField, {}});
    }
    return {};
}

ZoneRead ReadZone2Inputs(const InputSheet& sheet, char separator, TRunParameters& p, TRunControl& control)
{
    constexpr std::array<int, ZoneTextsPerRow> fields = {10, 11, 12, 13, 29, 30};
    ZoneTexts texts;
    for (int i = 0; i < ZoneTextsPerRow; ++i) {
        texts[i] = sheet.text(fields[i]);
    }
    return ReadLaterZone(2, texts, fields, separator, p, control);
}

void CopyZoneTable(const InputSheet& sheet, char separator, TZoneTable& table, TRunControl& control)
{
    control.ZoneCount = 2;
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        for (int i = 0; i < ZoneTextsPerRow; ++i) {
            std::string text = sheet.text(ZoneField(zone, i));
            if (text.size() > MaxZoneTextLength) {
                text.resize(MaxZoneTextLength);
            }
            table.Texts[zone - FirstTableZone][i] = std::move(text);
        }
    }
    // Zones count from zone 3 on up to the first whose length is empty, not a number, or 0.
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        const auto length = TextToFloat(table.Text(zone, 0), separator);
        if (!length || *length == 0) {
            break;
        }
        control.ZoneCount = zone;
    }
}

ZoneRead ReadTableZoneInputs(int zone, const TZoneTable& table, char separator, TRunParameters& p, TRunControl& control)
{
    std::array<int, ZoneTextsPerRow> fields{};
    for (int i = 0; i < ZoneTextsPerRow; ++i) {
        fields[i] = ZoneField(zone, i);
    }
    return ReadLaterZone(zone, table.Texts[zone - FirstTableZone], fields, separator, p, control);
}

std::optional<IncrementPlan> PlanIncrements(const InputSheet& sheet, char separator)
{
    const auto increment = TextToFloat(sheet.text(IncrementField), separator);
    if (!increment || !(*increment > 0)) {
        return std::nullopt;
    }
    std::vector<double> lengths;
    for (const int field : {6, 10}) {
        const auto length = TextToFloat(sheet.text(field), separator);
        if (!length || !(*length > 0)) {
            return std::nullopt;
        }
        lengths.push_back(*length);
    }
    // Zones from 3 on count up to the first whose length is empty, not a number or 0, as
    // the run counts them.
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        std::string text = sheet.text(ZoneField(zone, 0));
        if (text.size() > MaxZoneTextLength) {
            text.resize(MaxZoneTextLength);
        }
        const auto length = TextToFloat(text, separator);
        if (!length || *length == 0) {
            break;
        }
        if (!(*length > 0)) {
            return std::nullopt;
        }
        lengths.push_back(*length);
    }
    const auto needed = [&lengths](double dz) {
        double total = 0;
        for (const double length : lengths) {
            total += std::nearbyint(length / dz);
        }
        return total;
    };
    IncrementPlan plan;
    plan.Needed = needed(*increment);
    plan.MostAllowed = IncrementLimit - 1;
    plan.Zones = static_cast<int>(lengths.size());
    if (plan.Needed < IncrementLimit) {
        plan.FittingIncrementCm = *increment;
        return plan;
    }
    // Each zone rounds to at most half an increment more than length / dz, so an increment of
    // the whole length over (limit - zones) always fits; the boundary lies between the two.
    double total = 0;
    for (const double length : lengths) {
        total += length;
    }
    double fits = total / (IncrementLimit - static_cast<double>(lengths.size()));
    double tooFine = *increment;
    while (!(needed(fits) < IncrementLimit)) {
        fits *= 2;  // lengths beyond what doubles add up to exactly; never more than a few steps
    }
    for (int step = 0; step < 200 && std::nextafter(tooFine, fits) < fits; ++step) {
        const double middle = tooFine + (fits - tooFine) / 2;
        (needed(middle) < IncrementLimit ? fits : tooFine) = middle;
    }
    plan.FittingIncrementCm = fits;
    return plan;
}

}  // namespace velmora
