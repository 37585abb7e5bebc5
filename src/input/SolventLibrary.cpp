#include "input/SolventLibrary.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "input/Conversion.h"
#include "input/FieldTable.h"

namespace velmora {
namespace {

constexpr std::array<std::string_view, 11> Columns = {
    "key",
    "name",
    "molar_weight_g_per_mol",
    "heat_of_vaporization_cal_per_mol",
    "vapor_pressure_a",
    "vapor_pressure_b_degc",
    "vapor_pressure_c_degc",
    "valid_from_degc",
    "valid_to_degc",
    "lower_flammable_limit_vol_percent",
    "source",
};

struct Record
{
    int Line = 0;  // where the record starts, from 1
    std::vector<std::string> Fields;
};

// RFC 4180: fields separated by commas, records by CR LF or LF; a field in double quotes
// may hold commas, line breaks and doubled quotes. Nothing when a quote is left open.
std::optional<std::vector<Record>> SplitCsv(std::string_view text, int& badLine)
{
    std::vector<Record> records;
    Record record{1, {}};
    std::string field;
    int line = 1;
    bool quoted = false;
    bool any = false;  // the current record has a character
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field.push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') {
                    ++line;
                }
                field.push_back(c);
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            record.Fields.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            if (any) {
                record.Fields.push_back(std::move(field));
                records.push_back(std::move(record));
            }
            field.clear();
            ++line;
            record = Record{line, {}};
            any = false;
        } else {
            field.push_back(c);
            any = true;
        }
    }
    if (quoted) {
        badLine = record.Line;
        return std::nullopt;
    }
    if (any) {
        record.Fields.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

bool IsKey(std::string_view key)
{
    return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The library's numbers with the sheet's separator.
std::string WithSeparator(std::string text, char separator)
{
    std::replace(text.begin(), text.end(), '.', separator);
    return text;
}

std::string ExecutableDirectory()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

}  // namespace

const SolventEntry* SolventLibrary::Find(std::string_view key) const
{
    for (const SolventEntry& entry : Entries) {
        if (entry.Key == key) {
            return &entry;
        }
    }
    return nullptr;
}

SolventLibraryRead ParseSolventLibrary(std::string_view text, const std::string& path)
{
    const auto fail = [&path](int line, const std::string& why) {
        return SolventLibraryRead{std::nullopt, path + ", line " + std::to_string(line) + ": " + why};
    };
    int badLine = 0;
    const auto records = SplitCsv(text, badLine);
    if (!records) {
        return fail(badLine, "a quoted field is not closed");
    }
    if (records->empty()) {
        return fail(1, "no header");
    }
    const Record& header = records->front();
    if (header.Fields.size() != Columns.size() || !std::equal(Columns.begin(), Columns.end(), header.Fields.begin())) {
        std::string expected;
        for (const std::string_view column : Columns) {
            if (!expected.empty()) {
                expected += ',';
            }
            expected += column;
        }
        return fail(header.Line, "the header must be " + expected);
    }

    SolventLibrary library;
    library.Path = path;
    for (std::size_t r = 1; r < records->size(); ++r) {
        const Record& row = (*records)[r];
        if (row.Fields.size() != Columns.size()) {
            return fail(row.Line, std::to_string(row.Fields.size()) + " fields, not " + std::to_string(Columns.size()));
        }
        SolventEntry entry;
        entry.Key = row.Fields[0];
        entry.Name = row.Fields[1];
        if (!IsKey(entry.Key) || entry.Key == CustomMaterial) {
            return fail(row.Line, "the key \"" + entry.Key
                                      + "\" must be lower-case letters, digits and \"_\", and not \"custom\"");
        }
        if (library.Find(entry.Key) != nullptr) {
            return fail(row.Line, "the key \"" + entry.Key + "\" appears twice");
        }
        const std::array<double*, 7> numbers = {&entry.MolarWeight,    &entry.HeatOfVaporization, &entry.VaporPressureA,
                                                &entry.VaporPressureB, &entry.VaporPressureC,     &entry.ValidFromC,
                                                &entry.ValidToC};
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const auto value = TextToFloat(row.Fields[2 + i], '.');
            if (!value) {
                return fail(row.Line, std::string(Columns[2 + i]) + " \"" + row.Fields[2 + i] + "\" is not a number");
            }
            *numbers[i] = *value;
        }
        if (!row.Fields[9].empty()) {
            const auto lfl = TextToFloat(row.Fields[9], '.');
            if (!lfl || !(*lfl > 0 && *lfl < 100)) {
                return fail(row.Line, "the flammable limit \"" + row.Fields[9]
                                          + "\" must be a number above 0 and below 100, or empty");
            }
            entry.LowerFlammableLimit = *lfl;
        }
        if (!(entry.MolarWeight > 0) || !(entry.HeatOfVaporization > 0) || !(entry.VaporPressureA > 0)
            || !(entry.VaporPressureB > 0)) {
            return fail(row.Line, "molar weight, heat of vaporization, A and B must be above 0");
        }
        entry.MolarWeightText = row.Fields[2];
        entry.HeatOfVaporizationText = row.Fields[3];
        entry.VaporPressureAText = row.Fields[4];
        entry.VaporPressureBText = row.Fields[5];
        entry.VaporPressureCText = row.Fields[6];
        entry.LowerFlammableLimitText = row.Fields[9];
        entry.Source = row.Fields[10];
        library.Entries.push_back(std::move(entry));
    }
    return {std::move(library), {}};
}

SolventLibraryRead ReadSolventLibrary(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {std::nullopt, path + ": can not open"};
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        return {std::nullopt, path + ": can not read"};
    }
    return ParseSolventLibrary(text.str(), path);
}

std::vector<std::string> SolventLibraryCandidates()
{
    if (const char* directory = std::getenv("VELMORA_MATERIALS"); directory != nullptr && *directory != '\0') {
        return {(std::filesystem::path(directory) / "solvents.csv").string()};
    }
    std::vector<std::string> candidates;
    if (const std::string bin = ExecutableDirectory(); !bin.empty()) {
        candidates.push_back((std::filesystem::path(bin) / ".." / "share" / "velmora" / "materials" / "solvents.csv")
                                 .lexically_normal()
                                 .string());
        candidates.push_back((std::filesystem::path(bin) / "materials" / "solvents.csv").string());
    }
#ifdef VELMORA_SOURCE_DIR
    candidates.push_back(std::string(VELMORA_SOURCE_DIR) + "/materials/solvents.csv");
#endif
    return candidates;
}

const SolventLibraryRead& InstalledSolventLibrary()
{
    // Read once, then never changed: sessions in many threads share it.
    static const SolventLibraryRead installed = [] {
        const std::vector<std::string> candidates = SolventLibraryCandidates();
        for (const std::string& path : candidates) {
            std::error_code error;
            if (std::filesystem::is_regular_file(path, error)) {
                return ReadSolventLibrary(path);
            }
        }
        std::string where;
        for (const std::string& path : candidates) {
            if (!where.empty()) {
                where += ", ";
            }
            where += path;
        }
        return SolventLibraryRead{std::nullopt, "no solvent library found (looked for " + where + ")"};
    }();
    return installed;
}

const SolventLibrary* InstalledLibrary()
{
    const SolventLibraryRead& installed = InstalledSolventLibrary();
    return installed.Library ? &*installed.Library : nullptr;
}

std::string MaterialName(std::string_view key, const SolventLibrary* library)
{
    if (library != nullptr) {
        if (const SolventEntry* entry = library->Find(IsBuiltinMaterial(key) ? BuiltinMaterial : key)) {
            return entry->Name;
        }
    }
    if (IsBuiltinMaterial(key)) {
        return "Built-in material";
    }
    if (key == CustomMaterial) {
        return "Custom material";
    }
    return std::string(key);
}

std::optional<std::string> UnknownMaterial(std::string_view key, const SolventLibrary* library)
{
    if (key == BuiltinMaterial || key == CustomMaterial || (library != nullptr && library->Find(key) != nullptr)) {
        return std::nullopt;
    }
    return "unknown solvent '" + std::string(key)
           + "' (velmora solvents lists the library; builtin and custom also serve)";
}

namespace {

// What choosing a material sets besides the material itself: each field with the text the
// window shows and, for a number of the library, that number. The built-in material puts the
// sheet's own constants and flammable limit back; a library's solvent brings its five
// constants and its flammable limit; "custom" and an unknown key keep every number.
struct MaterialValue
{
    int Field;
    std::string Text;
    std::optional<double> Number;
};

std::vector<MaterialValue> MaterialValues(std::string_view key, const SolventLibrary* library, char separator)
{
    std::vector<MaterialValue> values;
    if (IsBuiltinMaterial(key)) {
        for (const int field : MaterialConstantFields) {
            values.push_back({field, DefaultText(Field(field), separator), std::nullopt});
        }
        values.push_back({SolventLflField, DefaultText(Field(SolventLflField), separator), std::nullopt});
        return values;
    }
    const SolventEntry* entry = library != nullptr ? library->Find(key) : nullptr;
    if (entry == nullptr) {
        return values;
    }
    const auto number = [&](double CaseInputs::*member, const std::string& text, double value) {
        values.push_back({FieldOf(member), WithSeparator(text, separator), value});
    };
    number(&CaseInputs::HeatOfVaporization, entry->HeatOfVaporizationText, entry->HeatOfVaporization);
    number(&CaseInputs::SolventMolarWeight, entry->MolarWeightText, entry->MolarWeight);
    number(&CaseInputs::VaporPressureA, entry->VaporPressureAText, entry->VaporPressureA);
    number(&CaseInputs::VaporPressureB, entry->VaporPressureBText, entry->VaporPressureB);
    number(&CaseInputs::VaporPressureC, entry->VaporPressureCText, entry->VaporPressureC);
    values.push_back(
        {SolventLflField, WithSeparator(entry->LowerFlammableLimitText, separator), entry->LowerFlammableLimit});
    return values;
}

}  // namespace

void ChooseMaterial(InputSheet& sheet, std::string_view key, const SolventLibrary* library)
{
    // The material first, so that a window enables or disables the constants before they change.
    sheet.setText(SolventField, std::string(key));
    for (MaterialValue& value : MaterialValues(key, library, sheet.decimalSeparator())) {
        sheet.setText(value.Field, value.Text);
    }
}

void ChooseMaterial(TypedCase& inputs, std::string_view key, const SolventLibrary* library)
{
    inputs.SetText(SolventField, std::string(key));
    for (MaterialValue& value : MaterialValues(key, library, inputs.DecimalSeparator())) {
        if (value.Number) {
            inputs.SetNumber(value.Field, *value.Number, std::move(value.Text));
        } else {
            inputs.SetText(value.Field, std::move(value.Text));
        }
    }
}

void SetSheetField(InputSheet& sheet, int field, const std::string& text, const SolventLibrary* library)
{
    if (field == SolventField) {
        ChooseMaterial(sheet, text, library);
        return;
    }
    if (IsMaterialConstant(field) && sheet.text(SolventField) != CustomMaterial) {
        sheet.setText(SolventField, std::string(CustomMaterial));
    }
    sheet.setText(field, text);
}

void SetCaseField(TypedCase& inputs, int field, std::string text, const SolventLibrary* library)
{
    if (field == SolventField) {
        ChooseMaterial(inputs, text, library);
        return;
    }
    if (IsMaterialConstant(field) && inputs.Inputs().Solvent != CustomMaterial) {
        inputs.SetText(SolventField, std::string(CustomMaterial));
    }
    inputs.SetText(field, std::move(text));
}

void SetCaseNumber(TypedCase& inputs, int field, double value)
{
    if (IsMaterialConstant(field) && inputs.Inputs().Solvent != CustomMaterial) {
        inputs.SetText(SolventField, std::string(CustomMaterial));
    }
    inputs.SetNumber(field, value);
}

void SetCaseValue(TypedCase& inputs, int field, const FieldValue& value, const SolventLibrary* library)
{
    if (value.Number) {
        SetCaseNumber(inputs, field, *value.Number);
    } else {
        SetCaseField(inputs, field, value.Text, library);
    }
}

std::string MaterialOfConstants(const InputSheet& sheet, std::string_view key, const SolventLibrary* library)
{
    const SolventEntry* entry = library != nullptr ? library->Find(key) : nullptr;
    if (entry == nullptr || key == BuiltinMaterial) {
        return std::string(CustomMaterial);
    }
    for (const MaterialValue& value : MaterialValues(key, library, sheet.decimalSeparator())) {
        if (value.Field == SolventLflField) {
            continue;
        }
        const auto number = TextToFloat(sheet.text(value.Field), sheet.decimalSeparator());
        if (!number || *number != *value.Number) {
            return std::string(CustomMaterial);
        }
    }
    return std::string(key);
}

}  // namespace velmora
