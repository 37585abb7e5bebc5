/*
 * Keeps a table of line edits by field number and passes reads and writes on to them; a field must
 * be attached before it is used.
 */
#include "LineEditSheet.h"

#include <QLineEdit>

void LineEditSheet::attach(int field, QLineEdit& edit)
{
    Q_ASSERT(field >= 1 && field <= velmora::FieldCount && edits_[field] == nullptr);
    // Just the address is kept, so the edit must outlive its use here.
    edits_[field] = &edit;
}

QLineEdit& LineEditSheet::edit(int field) const
{
    Q_ASSERT(field >= 1 && field <= velmora::FieldCount && edits_[field] != nullptr);
    return *edits_[field];
}

std::string LineEditSheet::text(int field) const
{
    return edit(field).text().toStdString();
}

void LineEditSheet::setText(int field, const std::string& text)
{
    edit(field).setText(QString::fromStdString(text));
}

bool LineEditSheet::isEnabled(int field) const
{
    return edit(field).isEnabled();
}
