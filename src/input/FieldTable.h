#pragma once

#include <span>
#include <string_view>

namespace velmora {

inline constexpr int FieldCount = 109;  // Edit1 ... Edit109
inline constexpr int SaveFileNameField = 34;

enum class SheetPage { Zone1, Zone2, Zone3, General };

// One input field of the sheet: where it stands, what it says and what it holds
// when the window opens. Labels are UTF-8 ("℃", "ω").
struct FieldInfo {
    int Number;                   // n of Edit<n>
    SheetPage Page;
    std::string_view Group;       // caption of the group box the field sits in
    int Row;                      // row within its group, from 0; fields of one formula line share a row
    std::string_view Label;       // text left of the field (for a formula line: the piece before it)
    std::string_view Suffix;      // text right of the field on a formula line, else empty
    std::string_view DefaultText;
    bool Enabled;
};

// Caption of each page of the notebook, in page order.
std::string_view PageCaption(SheetPage page);

// All 109 fields, page by page, group by group, row by row.
std::span<const FieldInfo> SheetFields();

// The field Edit<number>; number must be 1 ... 109.
const FieldInfo& Field(int number);

// Zone k (3 ... 14): its i-th field (i = 0 ... 5: length, outer temperature 1 and 2,
// molar ratio of solvent in gas, heat-transfer coefficient 1 and 2).
constexpr int ZoneField(int zone, int i) { return 38 + 6 * (zone - 3) + i; }

}  // namespace velmora
