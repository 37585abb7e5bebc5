#pragma once

// How the window names the fields a study varies: by the data file's label, a group key
// (both faces of a zone) by what it sets; and the choices a field chooser offers, the group
// keys of the command line among them.

#include <string>
#include <vector>

#include <QString>

#include "app/Ranges.h"

// The data file's label of the field, or its key where the file has none.
QString FieldLabel(int field);
// What a sweep's axis varies: the field's label, or for a group key the zone's pair.
QString AxisLabel(const velmora::SweepAxis& axis);

struct VaryChoice
{
    QString Label;    // what the chooser shows
    std::string Key;  // what the study is given, as on the command line
    QString Tip;      // the key and the fields it sets
};

// Every key the study may vary as a chooser offers them: the fields in the sheet's order,
// each zone's group keys (both faces at once) after the zone's own fields.
std::vector<VaryChoice> VaryChoices(velmora::Study study);
