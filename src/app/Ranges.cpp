#include "app/Ranges.h"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "app/Case.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

RangeError::Kind KindOf(const CaseError& error)
{
    switch (error.kind()) {
    case CaseError::Kind::UnknownField:
        return RangeError::Kind::UnknownField;
    case CaseError::Kind::UnknownMaterial:
        return RangeError::Kind::UnknownMaterial;
    case CaseError::Kind::Malformed:
    case CaseError::Kind::SecondDataFile:
        break;
    }
    return RangeError::Kind::Malformed;
}

// The key's fields, or the case's refusal of the key (no field has it) as a RangeError.
std::vector<int> KnownFields(std::string_view key)
{
    try {
        return FieldsNamed(key);
    } catch (const CaseError& error) {
        throw RangeError(KindOf(error), "", error.what());
    }
}

void CheckVariable(std::string_view key, int field, Study study)
{
    if (!MayVary(field, study)) {
        throw RangeError(RangeError::Kind::NotVariable, std::string(key),
                         study == Study::Optimize ? "only a field that holds a number can be optimised"
                                                  : "only a field that holds a number, or the solvent, can be swept");
    }
}

std::string Trimmed(std::string_view text, const RangeSyntax& syntax)
{
    if (syntax.DropBlanks) {
        const std::size_t first = text.find_first_not_of(" \t");
        text = first == std::string_view::npos ? std::string_view()
                                               : text.substr(first, text.find_last_not_of(" \t") - first + 1);
    }
    return std::string(text);
}

std::vector<std::string> Pieces(std::string_view text, char separator, const RangeSyntax& syntax)
{
    std::vector<std::string> pieces = Split(text, separator);
    for (std::string& piece : pieces) {
        piece = Trimmed(piece, syntax);
    }
    return pieces;
}

// KEY=VALUE: the key as given and the value, the key checked for the study.
std::pair<std::string, std::string> SplitKeyValue(std::string_view keyValue, Study study, const RangeSyntax& syntax)
{
    std::string text(keyValue);
    if (const std::size_t equals = text.find('='); equals != std::string::npos && syntax.DropBlanks) {
        text = Trimmed(text.substr(0, equals), syntax) + "=" + text.substr(equals + 1);
    }
    FieldOverride given;
    try {
        given = ParseOverride(text, "");
    } catch (const CaseError& error) {
        throw RangeError(KindOf(error), "", error.what());
    }
    std::string key = text.substr(0, text.find('='));
    CheckVariable(key, given.Fields[0], study);
    return {std::move(key), std::move(given.Value)};
}

// A range end or bound: a finite number written with the separator.
double RangeNumber(const std::string& text, char separator, const std::string& key)
{
    const std::optional<double> value = TextToFloat(text, separator);
    if (!value) {
        throw RangeError(RangeError::Kind::NotANumber, key, "'" + text + "' is not a number");
    }
    if (!std::isfinite(*value)) {
        throw RangeError(RangeError::Kind::NotANumber, key, "'" + text + "' is not a finite number");
    }
    return *value;
}

RangeError BadCount(const std::string& key, const std::string& text)
{
    return RangeError(RangeError::Kind::BadCount, key, "'" + text + "' is not a whole number of 1 or more");
}

}  // namespace

RangeError::RangeError(Kind kind, std::string subject, std::string detail)
    : std::invalid_argument(subject.empty() ? detail : subject + ": " + detail),
      kind_(kind),
      subject_(std::move(subject)),
      detail_(std::move(detail))
{
}

std::string RangeError::From(std::string_view origin) const
{
    return std::string(origin) + (subject_.empty() ? "" : " " + subject_) + ": " + detail_;
}

bool MayVary(int field, Study study)
{
    return HoldsNumber(field) || (study == Study::Sweep && field == SolventField);
}

std::vector<int> VariedFields(std::string_view key, Study study)
{
    std::vector<int> fields = KnownFields(key);
    CheckVariable(key, fields[0], study);
    return fields;
}

// Here rather than with the studies: checking and reading a range needs none of their
// machinery (velmora chart checks its map's axes without it).
std::optional<std::size_t> CheckedSweepSize(const std::vector<SweepAxis>& axes)
{
    std::size_t size = 1;
    for (const SweepAxis& axis : axes) {
        if (axis.Values.empty()) {
            return 0;
        }
        if (size > std::numeric_limits<std::size_t>::max() / axis.Values.size()) {
            return std::nullopt;
        }
        size *= axis.Values.size();
    }
    return size;
}

std::optional<std::string> SweepProblem(const std::vector<SweepAxis>& axes, Shard shard)
{
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (axes[a].Values.empty()) {
            return "the field '" + axes[a].Name + "' is given no values";
        }
        // A group key varies both faces of its zone: each of its fields counts.
        const auto fieldsOf = [](const SweepAxis& axis) {
            std::vector<int> fields = {axis.Field};
            fields.insert(fields.end(), axis.MoreFields.begin(), axis.MoreFields.end());
            return fields;
        };
        for (std::size_t b = 0; b < a; ++b) {
            for (const int field : fieldsOf(axes[a])) {
                for (const int earlier : fieldsOf(axes[b])) {
                    if (field == earlier) {
                        return "the field '" + axes[a].Name + "' is already varied as '" + axes[b].Name + "' (Edit"
                               + std::to_string(field) + "); vary each field once";
                    }
                }
            }
        }
    }
    const std::optional<std::size_t> size = CheckedSweepSize(axes);
    if (!size) {
        return std::string("the varied values make more cases than can be counted");
    }
    const std::size_t cases = shard.CasesOf(*size);
    if (cases > MaxSweepCases) {
        return "the sweep has " + std::to_string(cases) + " cases" + (shard.Count > 1 ? " in this shard" : "")
               + ", more than the " + std::to_string(MaxSweepCases)
               + " one run takes; share it among machines with --shard I/N";
    }
    return std::nullopt;
}

std::vector<FieldValue> EvenlySpaced(double from, double to, int count)
{
    std::vector<FieldValue> values;
    for (int i = 0; i < count; ++i) {
        // The last value is `to` itself, not the sum of steps that may round past it.
        const double value = i == count - 1 && count > 1 ? to : from + (to - from) * i / (count > 1 ? count - 1 : 1);
        values.push_back(FieldValue::Of(value));
    }
    return values;
}

std::vector<FieldValue> EvenlySpacedValues(std::string_view key, const SweepRange& range)
{
    const std::string subject(key);
    if (range.Count < 1) {
        throw BadCount(subject, range.CountText);
    }
    // Refused before the values are made: a count past the limit would take the memory of a
    // sweep that is refused anyway.
    if (range.Count > MaxSweepCases) {
        throw RangeError(RangeError::Kind::TooManyValues, subject,
                         range.CountText + " values are more than the " + std::to_string(MaxSweepCases)
                             + " cases one sweep takes");
    }
    // The values are from + (to - from) * i / (count - 1): ends too far apart for that
    // product give no number at all.
    const auto count = static_cast<int>(range.Count);
    if (!std::isfinite((range.To - range.From) * (count > 1 ? count - 1 : 1))) {
        throw RangeError(RangeError::Kind::TooWide, subject,
                         "the range from " + range.FromText + " to " + range.ToText + " is too wide to divide");
    }
    return EvenlySpaced(range.From, range.To, count);
}

SweepAxis SweepAxisOf(std::string_view key, std::vector<FieldValue> values, char decimalSeparator)
{
    if (values.empty()) {
        throw RangeError(RangeError::Kind::NoValues, std::string(key), "no values");
    }
    const std::vector<int> fields = VariedFields(key, Study::Sweep);
    for (const FieldValue& value : values) {
        try {
            CheckMaterial(fields[0], value.Shown(decimalSeparator));
        } catch (const CaseError& error) {
            throw RangeError(KindOf(error), "", error.what());
        }
    }
    return {std::string(key), fields[0], std::move(values), {fields.begin() + 1, fields.end()}};
}

SweepAxis ParseSweepValues(std::string_view key, std::string_view texts, const RangeSyntax& syntax)
{
    const std::string name = Trimmed(key, syntax);
    VariedFields(name, Study::Sweep);
    const std::vector<std::string> range = Pieces(texts, ':', syntax);
    std::vector<FieldValue> values;
    if (range.size() == 3) {
        SweepRange spaced{RangeNumber(range[0], syntax.Ends, name),
                          RangeNumber(range[1], syntax.Ends, name),
                          0,
                          range[0],
                          range[1],
                          range[2]};
        const std::optional<std::int32_t> count = TextToInt(range[2]);
        if (!count || *count < 1) {
            throw BadCount(name, range[2]);
        }
        spaced.Count = static_cast<std::uint64_t>(*count);
        values = EvenlySpacedValues(name, spaced);
    } else if (range.size() == 1) {
        for (std::string& text : Pieces(texts, syntax.DecimalSeparator == ',' ? ';' : ',', syntax)) {
            values.push_back(FieldValue::Written(std::move(text)));
        }
    } else {
        throw RangeError(RangeError::Kind::Malformed, std::string(key) + "=" + std::string(texts),
                         "expected KEY=V1,V2,... or KEY=FROM:TO:COUNT");
    }
    return SweepAxisOf(name, std::move(values), syntax.DecimalSeparator);
}

SweepAxis ParseSweepAxis(std::string_view keyValue, const RangeSyntax& syntax)
{
    const auto [key, values] = SplitKeyValue(keyValue, Study::Sweep, syntax);
    return ParseSweepValues(key, values, syntax);
}

OptimizeVariable OptimizeBounds(std::string_view key, double low, double high)
{
    if (!(low < high)) {
        throw RangeError(RangeError::Kind::EmptyBounds, std::string(key), "the low end must be below the high end");
    }
    return {std::string(key), VariedFields(key, Study::Optimize), low, high};
}

OptimizeVariable ParseOptimizeBounds(std::string_view keyValue, const RangeSyntax& syntax)
{
    const auto [key, value] = SplitKeyValue(keyValue, Study::Optimize, syntax);
    const std::vector<std::string> ends = Pieces(value, ':', syntax);
    if (ends.size() != 2) {
        throw RangeError(RangeError::Kind::Malformed, std::string(keyValue), "expected KEY=LOW:HIGH");
    }
    return OptimizeBounds(key, RangeNumber(ends[0], syntax.Ends, key), RangeNumber(ends[1], syntax.Ends, key));
}

}  // namespace velmora
