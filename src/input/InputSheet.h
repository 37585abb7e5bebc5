#pragma once

#include <array>
#include <string>

namespace velmora {

// The named text fields Edit1 ... Edit109 as the core sees them. The window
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
};

// An input sheet held in memory, opening with the default texts of the field table,
// their numbers written with the given decimal separator.
class MemorySheet final : public InputSheet
{
public:
    explicit MemorySheet(char decimalSeparator = '.');

    std::string text(int field) const override;
    void setText(int field, const std::string& text) override;
    bool isEnabled(int field) const override;

private:
    std::array<std::string, 110> texts_;  // index = field number, 0 unused
};

}  // namespace velmora
