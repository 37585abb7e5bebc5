/*
 * Turns field numbers and sweep axes into the texts the window shows, and lists what a study may
 * vary. A label comes from the data file where it has one, else from the field's key. Group keys
 * are not parsed but put together from a zone number and the suffixes in Groups, the same way for
 * axis labels and for the chooser.
 */
#include "FieldNames.h"

#include <QStringList>

#include "datafile/DataFileLayout.h"
#include "input/FieldTable.h"
#include "input/ZoneTable.h"

namespace {

QString Text(std::string_view text)
{
    // The length goes along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The zone a group key names, and what it sets there.
struct Group
{
    const char* Suffix;
    const char* Label;
};
const Group Groups[] = {{"_gas_temperature", "Zone %1 gas temperature, both faces (degC)"},
                        {"_heat_coeff", "Zone %1 heat trans. coeff., both faces (kcal/m2.hr.degC)"}};

}  // namespace

QString FieldLabel(int field)
{
    const auto label = velmora::DataFileLabel(field);
    return label ? Text(*label) : Text(velmora::Field(field).Key);
}

QString AxisLabel(const velmora::SweepAxis& axis)
{
    if (axis.MoreFields.empty()) {
        return FieldLabel(axis.Field);
    }
    for (int zone = 1; zone <= velmora::LastZone; ++zone) {
        for (const Group& group : Groups) {
            // For zone 2 and the second group this gives "zone2_heat_coeff", compared with the
            // axis's whole name.
            const std::string key = "zone" + std::to_string(zone) + group.Suffix;
            if (axis.Name == key) {
                return QString::fromLatin1(group.Label).arg(zone);
            }
        }
    }
    return Text(axis.Name);
}

std::vector<VaryChoice> VaryChoices(velmora::Study study)
{
    std::vector<VaryChoice> choices;
    // Indexed by zone number, with 0 unused; marks the zones whose group keys are already in the
    // list.
    std::vector<bool> grouped(velmora::LastZone + 1, false);
    for (const velmora::FieldInfo& field : velmora::SheetFields()) {
        // A field without a data file label is not offered, so the labels below do not fall back
        // to keys.
        if (!velmora::MayVary(field.Number, study) || !velmora::DataFileLabel(field.Number)) {
            continue;
        }
        choices.push_back({FieldLabel(field.Number), std::string(field.Key),
                           QStringLiteral("%1 (Edit%2)").arg(Text(field.Key)).arg(field.Number)});
        // A zone's group keys follow the first of its fields in the list.
        for (int zone = 1; zone <= velmora::LastZone; ++zone) {
            if (grouped[static_cast<std::size_t>(zone)]) {
                continue;
            }
            // The first field of the gas temperature key decides where both group keys of the zone
            // go; if that field was skipped above, neither is offered.
            const std::vector<int> faces = velmora::FieldsByKey("zone" + std::to_string(zone) + Groups[0].Suffix);
            if (faces.empty() || faces[0] != field.Number) {
                continue;
            }
            grouped[static_cast<std::size_t>(zone)] = true;
            for (const Group& group : Groups) {
                const std::string key = "zone" + std::to_string(zone) + group.Suffix;
                const std::vector<int> fields = velmora::FieldsByKey(key);
                QStringList edits;
                for (const int f : fields) {
                    edits << QStringLiteral("Edit%1").arg(f);
                }
                choices.push_back({QString::fromLatin1(group.Label).arg(zone), key,
                                   QStringLiteral("%1 (%2)").arg(Text(key), edits.join(QStringLiteral(", ")))});
            }
        }
    }
    return choices;
}
