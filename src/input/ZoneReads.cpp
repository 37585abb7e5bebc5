/*
 * Moves a typed case into the run's parameters one zone at a time and decides whether the run may
 * go on. The read of zone 1 also takes the coating, film, solvent and design inputs; a later zone
 * overwrites just its length, gas and heat-transfer values in the same TRunParameters, so zone 1
 * has to be read first. Each read converts, then checks, then adds the zone's increments to the
 * total, and the first failure ends it through Fail. HottestSource and TotalIncrements build up
 * from zone to zone. FilledZoneCount and PlanIncrements need the typed case alone and change
 * nothing.
 */
#include "input/ZoneReads.h"

#include <algorithm>
#include <array>
#include <charconv>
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
    // The two flags stay apart: a run with too many increments keeps InputsValid as it was, so a
    // caller can tell an increment that is too fine from a value that is wrong.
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
    // A whole number has no decimal separator, so the hint below cannot apply to it.
    if (whole) {
        details.Lines.push_back("value: " + Quoted(text) + " is not a whole number from -2147483648 to 2147483647");
        return details;
    }
    const char other = separator == '.' ? ',' : '.';
    // With "." in force, "12,5" converts under "," and gets the hint. This is tried first, since
    // such a text has digits and would otherwise be reported by the last branch as possibly too
    // large.
    if (TextToFloat(text, other)) {
        details.Lines.push_back("value: " + Quoted(text) + " is not a number written with \"" + std::string(1, separator)
                                + "\" as the decimal separator");
        details.SeparatorHint = true;
    } else if (TextToFloat(text, separator) || text.find_first_of("0123456789") == std::string::npos) {
        // A text without a digit, such as "abc", cannot be a number that is too large, so this
        // message leaves that cause out. "1e999" has digits and takes the branch below.
        details.Lines.push_back("value: " + Quoted(text) + " is not a number");
    } else {
        details.Lines.push_back("value: " + Quoted(text)
                                + " is not a number, or beyond the largest a double holds (about 1.8e308)");
    }
    return details;
}

// Takes the numbers of one read in order, stopping at the first whose text did not convert
// and keeping which field it was.
class FieldReader
{
public:
    explicit FieldReader(const TypedCase& inputs)
        : inputs_(inputs)
    {
    }

    // Takes the member's number into target unless an earlier field of this read has failed.
    void Number(double CaseInputs::*member, double& target) { Take(FieldOf(member), inputs_.Inputs().*member, target); }

    void Number(std::optional<double> CaseInputs::*member, std::optional<double>& target)
    {
        // An empty optional counts as converted, so it empties target and does not fail the read.
        Take(FieldOf(member), inputs_.Inputs().*member, target);
    }

    void Whole(std::int32_t CaseInputs::*member, std::int32_t& target)
    {
        Take(FieldOf(member), inputs_.Inputs().*member, target, true);
    }

    void ZoneNumber(int zone, double ZoneInputs::*member, double& target)
    {
        Take(ZoneFieldOf(zone, member), inputs_.Inputs().Zones[static_cast<std::size_t>(zone - 1)].*member, target);
    }

    // A derived value that overflowed or divided by zero fails the read like a bad text.
    void Derived(bool valid)
    {
        // An earlier bad text keeps its own details. No field is named here, because several
        // inputs go into the computed value.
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
    template <class T>
    void Take(int field, const T& value, T& target, bool whole = false)
    {
        // After the first failure each further call does nothing, so the field reported is the
        // first bad one in reading order, and the targets after it keep what they held before.
        if (!ok_) {
            return;
        }
        if (inputs_.Converted(field)) {
            target = value;
        } else {
            // The member still holds its former number, so target is left alone.
            ok_ = false;
            details_ = ConversionDetails(field, inputs_.TextAsRead(field), inputs_.DecimalSeparator(), whole);
        }
    }

    // Held by reference: the case must outlive the reader.
    const TypedCase& inputs_;
    bool ok_ = true;
    MessageDetails details_;
};

// The details of a check that refused a field's value: the value and what the field allows.
MessageDetails CheckDetails(const TypedCase& inputs, int field)
{
    return {field, {"value: " + Quoted(inputs.TextAsRead(field)), "allowed: " + std::string(Field(field).Allowed)}};
}

bool Finite(double v)
{
    return std::isfinite(v);
}

// A mole fraction of solvent in the gas: pure solvent vapour (1) would leave nothing to dry into.
bool IsGasMolarRatio(double y)
{
    // NaN fails both comparisons and is refused as well.
    return y >= 0 && y < 1;
}

// Adds round(ZoneLength / ZIncrement), an exact half going to the even neighbour, to the
// run's total. False when the total reaches the limit (the history holds 4006 rows).
bool AddZoneIncrements(const TRunParameters& p, TRunControl& control, bool firstZone)
{
    // Rounding is per zone: a 25 cm zone at 10 cm gives 2.5 and counts 2, a 35 cm zone gives 3.5
    // and counts 4.
    const double increments = std::nearbyint(p.ZoneLength / p.ZIncrement);  // ties to even
    // Zone 1 starts from zero, so the total of an earlier run does not carry over.
    const double total = (firstZone ? 0.0 : static_cast<double>(control.TotalIncrements)) + increments;
    // Compared as a double before the cast, since a huge quotient would not fit 32 bits. The
    // negated form sends NaN down the failing path too.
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

// One row of a check table. The condition is already worked out when the row is built, so a row
// must be harmless to evaluate even if an earlier one is false.
struct Check
{
    bool holds;
    const char* message;
    int field;
};

// Overwrites the zone's part of p in place, and whatever zone 1 set beyond that stays in force. A
// read that fails may leave p partly updated.
ZoneRead ReadLaterZone(int zone, const TypedCase& inputs, TRunParameters& p, TRunControl& control)
{
    // StepLimitExceeded is not touched here; the read of zone 1 clears it.
    control.InputsValid = true;

    FieldReader read(inputs);
    read.ZoneNumber(zone, &ZoneInputs::LengthCm, p.ZoneLength);
    read.ZoneNumber(zone, &ZoneInputs::GasTemperature1, p.OuterTemperature1);
    read.ZoneNumber(zone, &ZoneInputs::GasTemperature2, p.OuterTemperature2);
    read.ZoneNumber(zone, &ZoneInputs::GasMolarRatio, p.GasSolventMolarRatio);
    read.ZoneNumber(zone, &ZoneInputs::HeatCoeff1, p.HeatTransCoeff1);
    read.ZoneNumber(zone, &ZoneInputs::HeatCoeff2, p.HeatTransCoeff2);
    // Derived values need the complete set; after a failed field they would mix this zone's
    // numbers with those of the zone before.
    if (read.ok()) {
        read.Derived(DeriveZoneValues(p));
    }
    if (!read.ok()) {
        return Fail(control, NotCorrect, ReadVerdict::Refused, read.details());
    }

    const std::string k = std::to_string(zone);
    // Unlike Check, this row owns its message, because the text is put together with the zone
    // number and a bare pointer to it would dangle.
    struct ZoneCheck
    {
        bool holds;
        std::string message;
        double ZoneInputs::*member;
    };
    const std::array<ZoneCheck, 6> checks = {{
        {p.ZoneLength > 0, "Value of Zone Length [Zone " + k + "] is not correct", &ZoneInputs::LengthCm},
        {IsGasMolarRatio(p.GasSolventMolarRatio),
         "Value of Molar Ratio of Solvent in Gas [Zone " + k + "] is not correct", &ZoneInputs::GasMolarRatio},
        {p.HeatTransCoeff1 > 0, "Value of Heat Transfer Coefficient (1) [Zone " + k + "] is not correct",
         &ZoneInputs::HeatCoeff1},
        {p.HeatTransCoeff2 > 0, "Value of Heat Transfer Coefficient (2) [Zone " + k + "] is not correct",
         &ZoneInputs::HeatCoeff2},
        {IsGasTemperature(p.OuterTemperature1), "Value of Outer Temperature (1) [Zone " + k + "] is not correct",
         &ZoneInputs::GasTemperature1},
        {IsGasTemperature(p.OuterTemperature2), "Value of Outer Temperature (2) [Zone " + k + "] is not correct",
         &ZoneInputs::GasTemperature2},
    }};
    // The order of the rows decides which message appears when several values are wrong.
    for (const ZoneCheck& check : checks) {
        if (!check.holds) {
            return Fail(control, check.message, ReadVerdict::Refused,
                        CheckDetails(inputs, ZoneFieldOf(zone, check.member)));
        }
    }
    // Raises the mark that zone 1 set. It comes after the checks, so a refused zone does not move
    // it.
    p.HottestSource = std::max({p.HottestSource, p.OuterTemperature1, p.OuterTemperature2});

    // The increment is still the one read with zone 1, where zero and negative values are refused.
    if (!AddZoneIncrements(p, control, false)) {
        return Fail(control, "Number of increments becomes too much at Zone " + k + "!", ReadVerdict::StepLimit,
                    {ZIncrementField, {}});
    }
    return {};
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
    // For -0.04 the rounding gives -0.0, which compares equal to 0.0 and is replaced, so no minus
    // sign is printed.
    const double rounded = std::round(value * 10.0) / 10.0;
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.1f", rounded == 0.0 ? 0.0 : rounded);
    return buffer.data();
}

// The checks a chosen material's constants and the design inputs must pass; the built-in
// material's constants are the sheet's own and pass by construction.
std::optional<FieldRefusal> MaterialAndDesignRefusal(const TypedCase& inputs, const TRunParameters& p)
{
    const auto text = [&inputs](auto member) { return inputs.TextAsRead(FieldOf(member)); };
    const auto refusal = [&text](auto member, std::string_view what, const std::string& why) {
        return Refusal(FieldOf(member), what, text(member), why);
    };
    const auto edit = [](auto member) { return "Edit" + std::to_string(FieldOf(member)); };
    // ReadZone1Inputs has already reduced the built-in material's key to this one spelling, so a
    // plain comparison is enough.
    if (p.SolventKey != BuiltinMaterial) {
        // Only the upper bound is tested: the check table in ReadZone1Inputs, which runs earlier,
        // has refused values of 0 and below.
        if (!(p.CriticalWeightRatio < 1)) {
            return refusal(&CaseInputs::CriticalWeightRatio, "Critical Weight Ratio",
                           "it must lie above 0 and below 1");
        }
        // A is settled before the boiling point B/A - C is computed below, where it is the
        // divisor.
        if (!(p.VaporPressureA > 0)) {
            return refusal(&CaseInputs::VaporPressureA, "Vapor Pressure A", "it must be above 0");
        }
        if (!(p.VaporPressureB > 0)) {
            return refusal(&CaseInputs::VaporPressureB, "Vapor Pressure B", "it must be above 0");
        }
        // Evaporation cools the web below the gas; 100 degC under the coldest of what the web
        // enters at and the zone-1 gases is as cold as it can get.
        const double coldest = std::min({p.InitialTemperature, p.OuterTemperature1, p.OuterTemperature2}) - 100.0;
        // T + C is the divisor in log10(P) = A - B/(T + C), so it must not reach zero at a
        // temperature the web can have. With the web entering at 20 degC and gases at 60 and 80
        // degC, coldest is -80 and C must be above 80.
        if (!(coldest + p.VaporPressureC > 0)) {
            return refusal(&CaseInputs::VaporPressureC, "Vapor Pressure C",
                           "T + C must stay above 0 down to " + Degrees(coldest)
                               + " degC, the coldest the web can get (100 degC below the coldest of the initial "
                                 "and the zone-1 gas temperatures): C must be above "
                               + Degrees(-coldest));
        }
        // For example A = 4, B = 1200 and C = 220 give 1200 / 4 - 220 = 80 degC.
        const double boiling = SolventBoilingPoint(p);
        // A boiling point that overflowed to infinity or became NaN fails this range as well,
        // which is why the message below has to be able to write "infinity".
        if (!(boiling >= -50.0 && boiling <= 350.0)) {
            return FieldRefusal{Refusal("Vapor Pressure A, B, C",
                                        "vapor_pressure_a, _b, _c, " + edit(&CaseInputs::VaporPressureA) + " ... "
                                            + edit(&CaseInputs::VaporPressureC),
                                        text(&CaseInputs::VaporPressureA) + " " + text(&CaseInputs::VaporPressureB)
                                            + " " + text(&CaseInputs::VaporPressureC),
                                        "they put the boiling point B/A - C at "
                                            + (std::isfinite(boiling) ? Degrees(boiling) : "infinity")
                                            + " degC, and it must lie from -50 to 350 degC"),
                                FieldOf(&CaseInputs::VaporPressureA)};
        }
        if (!(p.DiffusionC1 > 0)) {
            return refusal(&CaseInputs::DiffusionC1, "Diffusion Coefficient factor C1", "it must be above 0");
        }
        const double hottest = std::max({p.InitialTemperature, p.OuterTemperature1, p.OuterTemperature2, boiling});
        // n is linear in T, so if it is finite at both ends it is finite everywhere between them,
        // and two tests cover the whole range.
        for (const double t : {coldest, hottest}) {
            const double n = p.ExponentSlope * t + p.ExponentIntercept;
            if (!std::isfinite(n)) {
                return FieldRefusal{
                    Refusal("Exponent n",
                            "exponent_slope, exponent_intercept, " + edit(&CaseInputs::ExponentSlope) + ", "
                                + edit(&CaseInputs::ExponentIntercept),
                            text(&CaseInputs::ExponentSlope) + " * T + " + text(&CaseInputs::ExponentIntercept),
                            "the exponent n = slope * T + intercept is not finite at " + Degrees(t)
                                + " degC; it must be a finite number from " + Degrees(coldest) + " to "
                                + Degrees(hottest) + " degC"),
                    FieldOf(&CaseInputs::ExponentSlope)};
            }
        }
    }
    // From here on the checks hold for the built-in material too. An empty optional skips its
    // test, as empty is an accepted value.
    if (p.SolventLowerFlammableLimit && !(*p.SolventLowerFlammableLimit > 0 && *p.SolventLowerFlammableLimit < 100)) {
        return refusal(&CaseInputs::SolventLowerFlammableLimit, "Solvent Lower Flammable Limit",
                       "it must lie above 0 and below 100 vol%, or be empty for a solvent that does not burn");
    }
    if (!(p.WebWidth > 0)) {
        return refusal(&CaseInputs::WebWidth, "Web Width", "it must be above 0 m");
    }
    // 100 % itself is allowed here, whereas the flammable limit above must stay below 100.
    if (!(p.LflFraction > 0 && p.LflFraction <= 100)) {
        return refusal(&CaseInputs::LflFraction, "Allowed Fraction of the Lower Flammable Limit",
                       "it must lie above 0 and at most 100 %");
    }
    if (p.TargetResidual && !(*p.TargetResidual > 0 && *p.TargetResidual < 1)) {
        return refusal(&CaseInputs::TargetResidual, "Target Residual Weight Ratio",
                       "it must lie above 0 and below 1, or be empty for no target");
    }
    return std::nullopt;
}

// Whether the constants of the coating's diffusion model are the defaults: those of the
// built-in coating, measured with its own solvent.
bool HasBuiltinDiffusionConstants(const CaseInputs& c)
{
    for (double CaseInputs::*member :
         {&CaseInputs::DiffusionC1, &CaseInputs::DiffusionC2, &CaseInputs::CriticalWeightRatio,
          &CaseInputs::ExponentSlope, &CaseInputs::ExponentIntercept}) {
        // The reference values come from the field table's default texts, so a changed default is
        // followed here without an edit.
        const std::string_view text = Field(FieldOf(member)).DefaultText;
        double builtin = 0;
        // from_chars expects "." decimals whatever the locale or the case's separator, so the
        // table's default texts have to be written that way.
        std::from_chars(text.data(), text.data() + text.size(), builtin);
        // The comparison is exact: a constant that differs in its last digit already counts as
        // changed.
        if (c.*member != builtin) {
            return false;
        }
    }
    return true;
}

}  // namespace

ZoneRead ReadZone1Inputs(const TypedCase& inputs, TRunParameters& p, TRunControl& control)
{
    // Zone 1 begins a run, so both flags are reset here, whatever an earlier run left in them.
    control.InputsValid = true;
    control.StepLimitExceeded = false;

    FieldReader read(inputs);
    read.Number(&CaseInputs::CoatingThickness, p.CoatingThickness);
    // After a failed read p.CoatingThickness still holds its earlier value, which must not be
    // copied on.
    if (read.ok()) {
        p.InitialCoatingThickness = p.CoatingThickness;
    }
    read.Number(&CaseInputs::BaseFilmThickness, p.BaseFilmThickness);
    read.Number(&CaseInputs::SolventWeightRatio, p.SolventWeightRatio);
    if (read.ok()) {
        // A thickness of 100 with a ratio of 0.7 splits into 70 of solvent and 30 of solids. The
        // ratio's range is checked further down, so this step catches just values that are not
        // finite, and it reports them ahead of a bad text in any later field.
        p.InitialSolventThickness = p.CoatingThickness * p.SolventWeightRatio;
        p.SolidThickness = (1 - p.SolventWeightRatio) * p.CoatingThickness;
        read.Derived(Finite(p.InitialSolventThickness) && Finite(p.SolidThickness));
    }
    read.Number(&CaseInputs::LineSpeed, p.LineSpeed);
    read.Number(&CaseInputs::InitialTemperature, p.InitialTemperature);
    read.ZoneNumber(1, &ZoneInputs::LengthCm, p.ZoneLength);
    read.ZoneNumber(1, &ZoneInputs::GasTemperature1, p.OuterTemperature1);
    read.ZoneNumber(1, &ZoneInputs::GasTemperature2, p.OuterTemperature2);
    read.ZoneNumber(1, &ZoneInputs::GasMolarRatio, p.GasSolventMolarRatio);
    read.Whole(&CaseInputs::LayerCount, p.LayerCount);
    // Wraps like the 32-bit arithmetic it stands for; any such count is refused below.
    if (read.ok()) {
        // 20 layers give 41 nodes. A count of 1073741824 gives 2147483649, which wraps to
        // -2147483647; the product is formed in 64 bits because signed overflow in 32 bits is
        // undefined.
        p.NodeCount = static_cast<std::int32_t>(2 * static_cast<std::int64_t>(p.LayerCount) + 1);
    }
    read.Number(&CaseInputs::ZIncrement, p.ZIncrement);
    read.Number(&CaseInputs::CoatingDensity, p.CoatingDensity);
    read.Number(&CaseInputs::CoatingSpecificHeat, p.CoatingSpecificHeat);
    read.Number(&CaseInputs::CoatingConductivity, p.CoatingConductivity);
    read.Number(&CaseInputs::DiffusionC1, p.DiffusionC1);
    read.Number(&CaseInputs::DiffusionC2, p.DiffusionC2);
    read.Number(&CaseInputs::CriticalWeightRatio, p.CriticalWeightRatio);
    read.Number(&CaseInputs::ExponentSlope, p.ExponentSlope);
    read.Number(&CaseInputs::ExponentIntercept, p.ExponentIntercept);
    read.Number(&CaseInputs::HOverKx, p.HOverKx);
    read.Number(&CaseInputs::FilmDensity, p.FilmDensity);
    read.Number(&CaseInputs::FilmSpecificHeat, p.FilmSpecificHeat);
    read.Number(&CaseInputs::FilmConductivity, p.FilmConductivity);
    read.Number(&CaseInputs::HeatOfVaporization, p.HeatOfVaporization);
    read.Number(&CaseInputs::SolventMolarWeight, p.SolventMolarWeight);
    read.Number(&CaseInputs::VaporPressureA, p.VaporPressureA);
    read.Number(&CaseInputs::VaporPressureB, p.VaporPressureB);
    read.Number(&CaseInputs::VaporPressureC, p.VaporPressureC);
    read.ZoneNumber(1, &ZoneInputs::HeatCoeff1, p.HeatTransCoeff1);
    read.ZoneNumber(1, &ZoneInputs::HeatCoeff2, p.HeatTransCoeff2);
    // The material and the design inputs. An empty flammable limit is a solvent that does not
    // burn; an empty target, no target.
    std::optional<double> lfl;
    // Read into a local and copied to p after the conversion stage has passed, so a failed
    // conversion leaves the optional limit in p as it was. The target below is handled the same
    // way.
    read.Number(&CaseInputs::SolventLowerFlammableLimit, lfl);
    read.Number(&CaseInputs::WebWidth, p.WebWidth);
    read.Number(&CaseInputs::LflFraction, p.LflFraction);
    std::optional<double> target;
    read.Number(&CaseInputs::TargetResidual, target);
    // Runs once all the fields are in, and before the range checks, so a computed value that is
    // not finite gives the general message and not one that names a field.
    if (read.ok()) {
        read.Derived(DeriveZoneValues(p));
    }
    if (!read.ok()) {
        return Fail(control, NotCorrect, ReadVerdict::Refused, read.details());
    }
    const CaseInputs& c = inputs.Inputs();
    p.ResultFileName = c.ResultFile;
    p.SolventKey = c.Solvent;
    // Gives the built-in material a single spelling, on which the later comparisons with
    // BuiltinMaterial rely.
    if (IsBuiltinMaterial(p.SolventKey)) {
        p.SolventKey = BuiltinMaterial;
    }
    const SolventLibrary* library = InstalledLibrary();
    p.SolventName = MaterialName(p.SolventKey, library);
    // Null without a library or for a key it does not hold, such as custom constants. That does
    // not fail the read: the constants come from the case's fields, and the entry adds just the
    // fitted range and whether the solvent burns.
    const SolventEntry* entry = library != nullptr ? library->Find(p.SolventKey) : nullptr;
    // Stays false when there is no entry, since the library then says nothing about the solvent
    // either way.
    p.SolventNonFlammableInLibrary = entry != nullptr && !entry->LowerFlammableLimit;
    // p may still carry the range of a material read before, so it is cleared first and filled
    // only from an entry.
    p.VaporPressureValidFromC.reset();
    p.VaporPressureValidToC.reset();
    if (entry != nullptr) {
        p.VaporPressureValidFromC = entry->ValidFromC;
        p.VaporPressureValidToC = entry->ValidToC;
    }
    p.SolventLowerFlammableLimit = lfl;
    p.TargetResidual = target;
    // True for a solvent other than the built-in one while all five diffusion constants still
    // equal their defaults; changing one of them makes it false.
    p.DiffusionConstantsOfBuiltinCoating = p.SolventKey != BuiltinMaterial && HasBuiltinDiffusionConstants(c);

    // The array size must match the number of rows. With a row too few, the last Check would be
    // zero-filled: its condition would be false and its message null, and each case that got that
    // far would be refused.
    const std::array<Check, 10> before = {{
        {p.CoatingThickness > 0, "Value of Coating Thickness is not correct", FieldOf(&CaseInputs::CoatingThickness)},
        {p.BaseFilmThickness > 0, "Value of Base Film Thickness is not correct",
         FieldOf(&CaseInputs::BaseFilmThickness)},
        {p.SolventWeightRatio > 0 && p.SolventWeightRatio < 1,
         "Value of Weight Ratio of Solvent in Mixture is not correct", FieldOf(&CaseInputs::SolventWeightRatio)},
        {p.LineSpeed > 0, "Value of Spped is not correct", FieldOf(&CaseInputs::LineSpeed)},
        {p.InitialTemperature > 0, "Value of Initial Temperature is not correct",
         FieldOf(&CaseInputs::InitialTemperature)},
        {p.ZoneLength > 0, "Value of Zone Length is not correct", ZoneFieldOf(1, &ZoneInputs::LengthCm)},
        {IsGasMolarRatio(p.GasSolventMolarRatio), "Value of Molar Ratio of Solvent in Gas is not correct",
         ZoneFieldOf(1, &ZoneInputs::GasMolarRatio)},
        {p.CoatingDensity > 0, "Value of Density of Coating Mixture is not correct",
         FieldOf(&CaseInputs::CoatingDensity)},
        {p.LayerCount > 9, "N should be 10 or more", FieldOf(&CaseInputs::LayerCount)},
        // The engine's node arrays hold 2N + 1 <= 49 nodes plus the solver's extra column.
        {p.LayerCount <= MaxLayers, "N should be 24 or less", FieldOf(&CaseInputs::LayerCount)},
    }};
    const std::array<Check, 15> after = {{
        {p.ZIncrement > 0, "Value of Increment of z is not correct", FieldOf(&CaseInputs::ZIncrement)},
        {p.CoatingSpecificHeat > 0, "Value of Specific Heat of Coating Mixture is not correct",
         FieldOf(&CaseInputs::CoatingSpecificHeat)},
        {p.CoatingConductivity > 0, "Value of Thermal Conductivity of Coating Mixture is not correct",
         FieldOf(&CaseInputs::CoatingConductivity)},
        {p.CriticalWeightRatio > 0, "Value of Limit Weight Ratio of Coating Mixture is not correct",
         FieldOf(&CaseInputs::CriticalWeightRatio)},
        {p.HOverKx > 0, "Value of h/kx is not correct", FieldOf(&CaseInputs::HOverKx)},
        {p.FilmDensity > 0, "Value of Density of Base Film is not correct", FieldOf(&CaseInputs::FilmDensity)},
        {p.FilmSpecificHeat > 0, "Value of Specific Heat of Base Film is not correct",
         FieldOf(&CaseInputs::FilmSpecificHeat)},
        {p.FilmConductivity > 0, "Value of Thermal Conductivity of Base Film is not correct",
         FieldOf(&CaseInputs::FilmConductivity)},
        {p.HeatOfVaporization > 0, "Value of Heat of Vaporization of Solvent is not correct",
         FieldOf(&CaseInputs::HeatOfVaporization)},
        {p.SolventMolarWeight > 0, "Value of Molar Weight of Solvent is not correct",
         FieldOf(&CaseInputs::SolventMolarWeight)},
        {p.HeatTransCoeff1 > 0, "Value of Heat Transfer Coefficient (1) is not correct",
         ZoneFieldOf(1, &ZoneInputs::HeatCoeff1)},
        {p.HeatTransCoeff2 > 0, "Value of Heat Transfer Coefficient (2) is not correct",
         ZoneFieldOf(1, &ZoneInputs::HeatCoeff2)},
        {!p.ResultFileName.empty(), "Save File Name is not correct", FieldOf(&CaseInputs::ResultFile)},
        {IsGasTemperature(p.OuterTemperature1), "Value of Outer Temperature (1) is not correct",
         ZoneFieldOf(1, &ZoneInputs::GasTemperature1)},
        {IsGasTemperature(p.OuterTemperature2), "Value of Outer Temperature (2) is not correct",
         ZoneFieldOf(1, &ZoneInputs::GasTemperature2)},
    }};
    // Spans let two arrays of different lengths share one loop. The first table goes first, so a
    // wrong coating thickness is reported ahead of a wrong increment.
    for (const auto& checks : {std::span<const Check>(before), std::span<const Check>(after)}) {
        for (const Check& check : checks) {
            if (!check.holds) {
                return Fail(control, check.message, ReadVerdict::Refused, CheckDetails(inputs, check.field));
            }
        }
    }
    // Comes after the tables because it builds on what they have established.
    if (auto refusal = MaterialAndDesignRefusal(inputs, p)) {
        return Fail(control, std::move(refusal->Message), ReadVerdict::Refused, {refusal->Field, {}});
    }
    // The hottest the web can honestly get in this run so far: what it enters at, the
    // boiling point of the solvent, and the gas of every zone read.
    p.HottestSource =
        std::max({p.InitialTemperature, SolventBoilingPoint(p), p.OuterTemperature1, p.OuterTemperature2});

    // Length and increment are both known to be above zero by now, so the quotient cannot be
    // negative.
    if (!AddZoneIncrements(p, control, true)) {
        return Fail(control, "Number of increments becomes too much at Zone 1!", ReadVerdict::StepLimit,
                    {ZIncrementField, {}});
    }
    return {};
}

// Meant for zone 2 and up: zone 1 sent through here would add to the total instead of starting it,
// and the general inputs would not be read.
ZoneRead ReadZoneInputs(int zone, const TypedCase& inputs, TRunParameters& p, TRunControl& control)
{
    return ReadLaterZone(zone, inputs, p, control);
}

int FilledZoneCount(const TypedCase& inputs)
{
    int count = 2;
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        const int length = ZoneFieldOf(zone, &ZoneInputs::LengthCm);
        // The first gap ends the count: with zones 3 and 5 filled and zone 4 at 0 the result is 3.
        // A negative length counts as filled, which leaves it to the zone's own read to refuse it.
        if (!inputs.Converted(length) || inputs.Inputs().Zones[static_cast<std::size_t>(zone - 1)].LengthCm == 0) {
            break;
        }
        count = zone;
    }
    return count;
}

std::optional<IncrementPlan> PlanIncrements(const TypedCase& inputs)
{
    const CaseInputs& c = inputs.Inputs();
    if (!inputs.Converted(FieldOf(&CaseInputs::ZIncrement)) || !(c.ZIncrement > 0)) {
        return std::nullopt;
    }
    const double increment = c.ZIncrement;
    // Zones 1 and 2 always run; from 3 on they count up to the first whose length is empty,
    // not a number or 0, as the run counts them.
    std::vector<double> lengths;
    for (int zone = 1; zone <= FilledZoneCount(inputs); ++zone) {
        const double length = c.Zones[static_cast<std::size_t>(zone - 1)].LengthCm;
        // Zones 1 and 2 are counted without a look at their lengths, and a later one may be
        // negative, so each length is tested again. One bad length means no plan at all.
        if (!inputs.Converted(ZoneFieldOf(zone, &ZoneInputs::LengthCm)) || !(length > 0)) {
            return std::nullopt;
        }
        lengths.push_back(length);
    }
    // Rounds each zone by itself, as AddZoneIncrements does: two zones of 2.5 increments need 2 +
    // 2 = 4, not 5.
    const auto needed = [&lengths](double dz) {
        double total = 0;
        for (const double length : lengths) {
            total += std::nearbyint(length / dz);
        }
        return total;
    };
    IncrementPlan plan;
    plan.Needed = needed(increment);
    // Reaching the limit already fails a read, so one below it is the most a run can use.
    plan.MostAllowed = IncrementLimit - 1;
    plan.Zones = static_cast<int>(lengths.size());
    if (plan.Needed < IncrementLimit) {
        plan.FittingIncrementCm = increment;
        return plan;
    }
    // Each zone rounds to at most half an increment more than length / dz, so an increment of
    // the whole length over (limit - zones) always fits; the boundary lies between the two.
    double total = 0;
    for (const double length : lengths) {
        total += length;
    }
    // With limit L and n zones, this size makes the lengths come to L - n increments. Rounding
    // adds at most n / 2, so the sum stays at or below L - n / 2.
    double fits = total / (IncrementLimit - static_cast<double>(lengths.size()));
    // From here tooFine is an increment that needs too many steps and fits one that does not; the
    // search keeps both true while it closes the gap.
    double tooFine = increment;
    while (!(needed(fits) < IncrementLimit)) {
        fits *= 2;  // lengths beyond what doubles add up to exactly; never more than a few steps
    }
    // The number needed does not rise as the increment grows, which is what makes halving valid.
    // It ends when no double lies between the two, or after 200 steps.
    for (int step = 0; step < 200 && std::nextafter(tooFine, fits) < fits; ++step) {
        // Adding half the gap avoids the overflow that summing both ends could cause. The next
        // line then moves whichever end middle belongs to.
        const double middle = tooFine + (fits - tooFine) / 2;
        (needed(middle) < IncrementLimit ? fits : tooFine) = middle;
    }
    // Of the two ends this is the one tested to stay under the limit, so it can be proposed as it
    // is.
    plan.FittingIncrementCm = fits;
    return plan;
}

}  // namespace velmora
