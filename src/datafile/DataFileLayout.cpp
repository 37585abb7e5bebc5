#include "datafile/DataFileLayout.h"

#include <algorithm>
#include <vector>

#include <array>
#include <string>

#include "input/FieldTable.h"
#include "input/ZoneTable.h"

namespace velmora {
namespace {

// Lines 1 ... 36. Constants of the material model that the sheet shows but never lets the
// user change are marked "(fixed)": their lines must be present, their values are not used.
constexpr std::array<DataFileLine, FirstZoneLineIndex> HeadLines = {{
    {14, "Coating Density (g/cm3)"},
    {15, "Coating Specific Heat (cal/g.degC)"},
    {16, "Coating Thermal Conductivity (cal/cm.s.degC)"},
    {17, "Diffusion Coefficient Factor (cm2/s) (fixed)"},
    {18, "Diffusion Coefficient Exponent (K) (fixed)"},
    {19, "Critical Weight Ratio (fixed)"},
    {20, "Exponent n Slope (1/degC) (fixed)"},
    {21, "Exponent n Intercept (fixed)"},
    {35, "Ratio h/kx"},
    {22, "Base Film Density (g/cm3)"},
    {23, "Base Film Specific Heat (cal/g.degC)"},
    {24, "Base Film Thermal Conductivity (cal/cm.s.degC)"},
    {25, "Heat of Vaporization (cal/mol) (fixed)"},
    {26, "Molar Weight of Solvent (g/mol) (fixed)"},
    {31, "Vapor Pressure A (fixed)"},
    {32, "Vapor Pressure B (degC) (fixed)"},
    {33, "Vapor Pressure C (degC) (fixed)"},
    {1, "Coating Thickness (cm)"},
    {2, "Base Film Thickness (cm)"},
    {3, "Weight Ratio of Solvent in Mixture"},
    {4, "Speed (m/min)"},
    {5, "Initial Temperature (degC)"},
    {6, "Zone 1 Length (cm)"},
    {7, "Zone 1 Outer Temperature (1) - Coating Side (degC)"},
    {8, "Zone 1 Outer Temperature (2) - Film Side (degC)"},
    {9, "Zone 1 Molar Ratio of Solvent in Gas"},
    {27, "Zone 1 Heat Trans. Coeff. (1) (kcal/m2.hr.degC)"},
    {28, "Zone 1 Heat Trans. Coeff. (2) (kcal/m2.hr.degC)"},
    {36, "Number of Layers"},
    {37, "Increment of z (cm)"},
    {10, "Zone 2 Length (cm)"},
    {11, "Zone 2 Outer Temperature (1) - Coating Side (degC)"},
    {12, "Zone 2 Outer Temperature (2) - Film Side (degC)"},
    {13, "Zone 2 Molar Ratio of Solvent in Gas"},
    {29, "Zone 2 Heat Trans. Coeff. (1) (kcal/m2.hr.degC)"},
    {30, "Zone 2 Heat Trans. Coeff. (2) (kcal/m2.hr.degC)"},
}};

// The six rows of every later zone, after "Zone <k> ".
constexpr std::array<std::string_view, ZoneTextsPerRow> ZoneRowLabels = {
    "Length (cm)",
    "Outer Temperature (1) - Coating Side (degC)",
    "Outer Temperature (2) - Film Side (degC)",
    "Molar Ratio of Solvent in Gas",
    "Heat Trans. Coeff. (1) (kcal/m2.hr.degC)",
    "Heat Trans. Coeff. (2) (kcal/m2.hr.degC)",
};

struct Layout
{
    std::array<DataFileLine, DataFileLineCount> lines{};
    std::array<std::string, DataFileLineCount - FirstZoneLineIndex> zoneLabels;  // lines point into these
    std::array<int, FieldCount + 1> lineOfField{};                               // -1: no line
    std::vector<DataFileLine> extraLines;  // the fields the field table gives a line of their own

    Layout()
    {
        lineOfField.fill(-1);
        for (int i = 0; i < FirstZoneLineIndex; ++i) {
            lines[i] = HeadLines[i];
        }
        for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
            for (int row = 0; row < ZoneTextsPerRow; ++row) {
                const int index = ZoneTextsPerRow * (zone - FirstTableZone) + row;
                zoneLabels[index] = "Zone " + std::to_string(zone) + " " + std::string(ZoneRowLabels[row]);
                lines[FirstZoneLineIndex + index] = {ZoneField(zone, row), zoneLabels[index]};
            }
        }
        for (int i = 0; i < DataFileLineCount; ++i) {
            lineOfField[lines[i].Field] = i;
        }
        for (const FieldInfo& f : SheetFields()) {
            if (!f.FileLabel.empty()) {
                extraLines.push_back({f.Number, f.FileLabel});
            }
        }
        std::sort(extraLines.begin(), extraLines.end(),
                  [](const DataFileLine& a, const DataFileLine& b) { return a.Field < b.Field; });
        for (std::size_t i = 0; i < extraLines.size(); ++i) {
            lineOfField[extraLines[i].Field] = DataFileLineCount + static_cast<int>(i);
        }
    }
    // The lines point into this object's own labels: built once, in place, never copied.
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
};

const Layout& TheLayout()
{
    static const Layout layout;
    return layout;
}

}  // namespace

std::span<const DataFileLine, DataFileLineCount> DataFileLayout()
{
    return TheLayout().lines;
}

std::span<const DataFileLine> DataFileExtraLines()
{
    return TheLayout().extraLines;
}

int DataFileReadLineCount()
{
    return DataFileLineCount + static_cast<int>(DataFileExtraLines().size());
}

std::optional<std::string_view> DataFileLabel(int field)
{
    if (field < 1 || field > FieldCount || TheLayout().lineOfField[field] < 0) {
        return std::nullopt;
    }
    const int line = TheLayout().lineOfField[field];
    return line < DataFileLineCount ? TheLayout().lines[line].Label
                                    : TheLayout().extraLines[static_cast<std::size_t>(line - DataFileLineCount)].Label;
}

}  // namespace velmora
