#pragma once

// The input fields as texts, the form in which the data file and the window hold them.

#include <array>
#include <string>

#include "input/FieldTable.h"

namespace velmora {

// The input fields as texts, as a person gives them (the data file keeps them so and the
// window shows them so), named by their field numbers (FieldTable.h). The window
// implements this over its line edits; MemorySheet serves the CLI and the tests.
class InputSheet
{
public:
    virtual ~InputSheet() = default;

    virtual std::string text(int field) const = 0;
    // Sets the text whatever the enabled state; callers that must respect it
    // (the data-file loader) ask isEnabled first.
    virtual void setText(int field, const std::string& text) = 0;
    virtual bool isEnabled(int field) const = 0;
    // The decimal separator the sheet's numbers are written with.
    virtual char decimalSeparator() const { return '.'; }
};

// An input sheet held in memory, opening with the default texts of the field table,
// their numbers written with the given decimal separator.
class MemorySheet final : public InputSheet
{
public:
    explicit MemorySheet(char decimalSeparator = '.');

    std::string text(int field) const override;
    void setText(int field, const std::string& text) override;
    // The constants of the material model are open to change unless the material is the built-in one.
    bool isEnabled(int field) const override;
    char decimalSeparator() const override { return separator_; }

private:
    std::array<std::string, FieldCount + 1> texts_;  // index = field number, 0 unused
    char separator_;
};

}  // namespace velmora
