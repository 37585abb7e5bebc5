#pragma once

// The lines of a data file: which field each line's value fills, and its label.

#include <optional>
#include <span>
#include <string_view>

namespace velmora {

inline constexpr int DataFileLineCount = 108;

// One line of a data file: the field its value fills and the label written before the "=".
// Labels are ASCII ("degC" for the degree sign), name their zone, and hold no "=", so
// that the first "=" of a written line is the one that starts its value.
struct DataFileLine
{
    int Field;               // n of Edit<n>
    std::string_view Label;  // with the unit, e.g. "Zone 3 Length (cm)"
};

// The 108 lines in file order: the material constants, zone 1 and the initial state, the
// calculation accuracy, zone 2, then six lines for each of zones 3 ... 14. The loader
// reads a file by this table and the writer writes one by it.
std::span<const DataFileLine, DataFileLineCount> DataFileLayout();

// Lines 37 ... 108 (0-based index 36 on) are the chained zone blocks of zones 3 ... 14.
inline constexpr int FirstZoneLineIndex = 36;

// The lines after the 108 of the original layout, one for each field the field table gives a
// line of its own (FieldInfo::FileLabel), in field-number order: the material (line 109), its
// lower flammable limit (110), the web width (111), the allowed fraction of the flammable
// limit (112) and the product's target residual (113, empty for none). A file without them
// loads as files always have.
std::span<const DataFileLine> DataFileExtraLines();

// Lines a loader reads: the 108 of the original layout and the lines after them.
int DataFileReadLineCount();

// The data-file label of a field; nothing for the save file name, which has no line.
std::optional<std::string_view> DataFileLabel(int field);

}  // namespace velmora
