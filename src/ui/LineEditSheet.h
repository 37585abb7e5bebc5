#pragma once

#include <array>
#include <string>

#include <QtGlobal>

#include "input/FieldTable.h"
#include "input/InputSheet.h"

class QLineEdit;

// The input sheet as the core sees it, over the window's line edits, one per input field.
// Texts cross as UTF-8.
class LineEditSheet final : public velmora::InputSheet
{
public:
    LineEditSheet() = default;
    Q_DISABLE_COPY_MOVE(LineEditSheet)

    // Registers the line edit of field Edit<field>; every field is attached once.
    void attach(int field, QLineEdit& edit);

    std::string text(int field) const override;
    void setText(int field, const std::string& text) override;
    bool isEnabled(int field) const override;
    char decimalSeparator() const override { return separator_; }
    void setDecimalSeparator(char separator) { separator_ = separator; }

private:
    QLineEdit& edit(int field) const;

    std::array<QLineEdit*, velmora::FieldCount + 1> edits_{};  // index = field number, 0 unused
    char separator_ = '.';
};
