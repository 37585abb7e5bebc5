/*
 * Keeps a case's numbers and the texts they came from in step. A text is converted once, when
 * SetText stores it in the member its field's slot points to; SetNumber stores a number and drops
 * the text, so Text makes one on demand. Both share the per-field records in sources_: Given
 * chooses between stored and generated text, and Converted tells a reader whether the member's
 * number may be used.
 */
#include "input/TypedCase.h"

#include <algorithm>
#include <cmath>

#include "input/Conversion.h"
#include "input/ZoneTable.h"

namespace velmora {
namespace {

// An empty text is blank too; a tab is not, and goes on to the conversion.
bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

// Zones count from 1 but are stored from 0, so zone 3 is at index 2.
double& NumberIn(CaseInputs& inputs, const FieldSlot& slot)
{
    if (slot.Holds == FieldSlot::Kind::ZoneNumber) {
        return inputs.Zones[static_cast<std::size_t>(slot.Zone - 1)].*slot.ZoneMember;
    }
    return inputs.*slot.Number;
}

double SlotNumber(const CaseInputs& inputs, const FieldSlot& slot)
{
    if (slot.Holds == FieldSlot::Kind::ZoneNumber) {
        return inputs.Zones[static_cast<std::size_t>(slot.Zone - 1)].*slot.ZoneMember;
    }
    return inputs.*slot.Number;
}

// What a read of zones 3 ... 14 sees of a text: its first 255 bytes.
std::string_view AsRead(const FieldSlot& slot, const std::string& text)
{
    std::string_view read = text;
    // The result is a view, so text must outlive it. Zones 1 and 2 are not cut.
    if (slot.Holds == FieldSlot::Kind::ZoneNumber && slot.Zone >= FirstTableZone && read.size() > MaxZoneTextLength) {
        read = read.substr(0, MaxZoneTextLength);
    }
    return read;
}

}  // namespace

TypedCase::TypedCase(char decimalSeparator)
    : separator_(decimalSeparator)
{
    // SetText converts with separator_, which the initialiser list has already set.
    for (const FieldInfo& f : SheetFields()) {
        SetText(f.Number, DefaultText(f, decimalSeparator));
    }
}

void TypedCase::SetText(int field, std::string text)
{
    const FieldSlot& slot = Field(field).Slot;
    Source& source = sources_[static_cast<std::size_t>(field)];
    source.Given = true;
    source.Converted = true;
    switch (slot.Holds) {
    case FieldSlot::Kind::Number:
    case FieldSlot::Kind::ZoneNumber:
        if (const auto value = TextToFloat(AsRead(slot, text), separator_)) {
            NumberIn(inputs_, slot) = *value;
        } else {
            source.Converted = false;
        }
        break;
    case FieldSlot::Kind::OptionalNumber:
        // Blank is a value here and clears the member; a plain number's blank text goes to the
        // conversion instead.
        if (IsBlank(text)) {
            inputs_.*slot.Optional = std::nullopt;
        } else if (const auto value = TextToFloat(text, separator_)) {
            inputs_.*slot.Optional = *value;
        } else {
            source.Converted = false;
        }
        break;
    case FieldSlot::Kind::Whole:
        if (const auto value = TextToInt(text)) {
            inputs_.*slot.WholeNumber = *value;
        } else {
            source.Converted = false;
        }
        break;
    case FieldSlot::Kind::Text:
        inputs_.*slot.TextMember = text;
        break;
    }
    // Moved last, because the branches above still read text, partly through a view into it.
    source.Text = std::move(text);
}

void TypedCase::SetNumber(int field, double value)
{
    const FieldSlot& slot = Field(field).Slot;
    Source& source = sources_[static_cast<std::size_t>(field)];
    if (!std::isfinite(value)) {
        // Refused by the read as the text of it would be, and shown as that text.
        SetText(field, NumberText(value, separator_));
        return;
    }
    source.Given = false;
    source.Text.clear();
    source.Converted = true;
    switch (slot.Holds) {
    case FieldSlot::Kind::Number:
    case FieldSlot::Kind::ZoneNumber:
        NumberIn(inputs_, slot) = value;
        break;
    case FieldSlot::Kind::OptionalNumber:
        inputs_.*slot.Optional = value;
        break;
    case FieldSlot::Kind::Whole:
        inputs_.*slot.WholeNumber = static_cast<std::int32_t>(value);
        break;
    case FieldSlot::Kind::Text:
        // SetText marks the source as given again, undoing the reset above.
        SetText(field, NumberText(value, separator_));
        break;
    }
}

void TypedCase::SetNumber(int field, double value, std::string text)
{
    // The order matters: this call clears the stored text and Given. The new text is stored
    // unconverted, so the caller must pass one that reads as value.
    SetNumber(field, value);
    Source& source = sources_[static_cast<std::size_t>(field)];
    source.Text = std::move(text);
    source.Given = true;
}

std::string TypedCase::Text(int field) const
{
    const Source& source = sources_[static_cast<std::size_t>(field)];
    if (source.Given) {
        return source.Text;
    }
    const FieldSlot& slot = Field(field).Slot;
    switch (slot.Holds) {
    case FieldSlot::Kind::Number:
    case FieldSlot::Kind::ZoneNumber:
        return NumberText(SlotNumber(inputs_, slot), separator_);
    case FieldSlot::Kind::OptionalNumber:
        // An empty text is what SetText turns back into an empty optional, so the field survives a
        // round trip.
        return inputs_.*slot.Optional ? NumberText(*(inputs_.*slot.Optional), separator_) : std::string();
    case FieldSlot::Kind::Whole:
        return std::to_string(inputs_.*slot.WholeNumber);
    case FieldSlot::Kind::Text:
        return inputs_.*slot.TextMember;
    }
    return source.Text;
}

std::string TypedCase::TextAsRead(int field) const
{
    // Text returns a temporary, so the view into it is copied before the statement ends.
    return std::string(AsRead(Field(field).Slot, Text(field)));
}

void TypedCase::AppendKey(int field, std::string& key) const
{
    const Source& source = sources_[static_cast<std::size_t>(field)];
    if (source.Given) {
        FieldValue::Written(source.Text).AppendKey(key);
        return;
    }
    // A number set by a study: its bits, or the text of a value that is not finite.
    const FieldSlot& slot = Field(field).Slot;
    if (slot.IsNumber() && source.Converted) {
        FieldValue::Of(SlotNumber(inputs_, slot)).AppendKey(key);
    } else {
        FieldValue::Written(Text(field)).AppendKey(key);
    }
}

std::string FieldValue::Shown(char decimalSeparator) const
{
    return Number ? NumberText(*Number, decimalSeparator) : Text;
}

void FieldValue::AppendKey(std::string& key) const
{
    if (Number) {
        // The tag keeps numbers and texts apart. The raw bits follow, so 0.0 and -0.0 make
        // different keys.
        key += 'n';
        key.append(reinterpret_cast<const char*>(&*Number), sizeof(double));
        return;
    }
    // Behind its length, so that no two texts run together into the same bytes.
    const auto length = static_cast<std::uint32_t>(Text.size());
    // "ab" gives seven bytes: the tag, four of length and the two characters.
    key += 't';
    key.append(reinterpret_cast<const char*>(&length), sizeof length);
    key += Text;
}

TypedCase ConvertSheet(const InputSheet& sheet)
{
    // The case starts from the defaults, so a sheet text that does not convert leaves the default
    // number in the member, with Converted false.
    TypedCase inputs(sheet.decimalSeparator());
    for (const FieldInfo& f : SheetFields()) {
        inputs.SetText(f.Number, sheet.text(f.Number));
    }
    return inputs;
}

MemorySheet SheetOf(const TypedCase& inputs)
{
    MemorySheet sheet(inputs.DecimalSeparator());
    for (const FieldInfo& f : SheetFields()) {
        sheet.setText(f.Number, inputs.Text(f.Number));
    }
    return sheet;
}

}  // namespace velmora
