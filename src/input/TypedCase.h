#pragma once

// A case as a run reads it: the inputs as numbers (CaseInputs), and for each field the text it
// was given as, if a person gave it (a data file's value, a line edit, --set), and whether that
// text converted. Texts are converted once, where they enter; studies, searches and the
// optimiser set numbers. The text of a number is made only where a person reads it: a message,
// a data file written.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "input/CaseInputs.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"

namespace velmora {

class TypedCase
{
public:
    // The default inputs, their texts written with the decimal separator given.
    explicit TypedCase(char decimalSeparator = '.');

    const CaseInputs& Inputs() const { return inputs_; }
    char DecimalSeparator() const { return separator_; }

    // A field as a person wrote it: converted now. A text that does not convert leaves the
    // member as it was and marks the field, so that its read refuses it with the text.
    void SetText(int field, std::string text);

    // A number (a whole number for the layers), with no text of its own. A value that is not
    // finite does not convert, as no text of one would.
    void SetNumber(int field, double value);
    void Set(double CaseInputs::*member, double value) { SetNumber(FieldOf(member), value); }
    void Set(std::int32_t CaseInputs::*member, std::int32_t value) { SetNumber(FieldOf(member), value); }

    // A number with the text it was written as (a constant of the solvent library).
    void SetNumber(int field, double value, std::string text);

    // The member's number; nothing when its text did not convert (or an optional one is empty).
    std::optional<double> NumberOf(double CaseInputs::*member) const
    {
        return Converted(FieldOf(member)) ? std::optional(inputs_.*member) : std::nullopt;
    }
    std::optional<double> NumberOf(std::optional<double> CaseInputs::*member) const
    {
        return Converted(FieldOf(member)) ? inputs_.*member : std::nullopt;
    }

    bool Converted(int field) const { return sources_[static_cast<std::size_t>(field)].Converted; }
    // Whether the field's text was given by a person rather than made from its number.
    bool Given(int field) const { return sources_[static_cast<std::size_t>(field)].Given; }

    // The field's text: as it was given, or its number written shortest with the separator.
    std::string Text(int field) const;
    // The text as a zone's read sees it: for zones 3 ... 14 its first 255 bytes.
    std::string TextAsRead(int field) const;

    // Bytes equal for two cases' field exactly when the field reads alike in both: its text
    // where a person gave it, its number where a study set one.
    void AppendKey(int field, std::string& key) const;

private:
    struct Source
    {
        std::string Text;
        bool Given = true;
        bool Converted = true;
    };

    CaseInputs inputs_;
    std::array<Source, FieldCount + 1> sources_;  // index = field number
    char separator_;
};

// A value a study gives a field: a number, or a text as a person wrote it (a value of a
// list given on the command line, a solvent's key).
struct FieldValue
{
    std::optional<double> Number;
    std::string Text;  // when there is no number

    static FieldValue Of(double number) { return {number, {}}; }
    static FieldValue Written(std::string text) { return {std::nullopt, std::move(text)}; }

    // What a person reads: the text, or the number written shortest with the separator.
    std::string Shown(char decimalSeparator) const;
    // Bytes equal for two values exactly when they set the field alike.
    void AppendKey(std::string& key) const;
};

// The one step from texts to the typed case: every field of the sheet converted with the
// sheet's decimal separator.
TypedCase ConvertSheet(const InputSheet& sheet);

// The case's texts as a sheet, to be written as a data file or shown.
MemorySheet SheetOf(const TypedCase& inputs);

}  // namespace velmora
