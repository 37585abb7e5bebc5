#include "app/Case.h"

#include <algorithm>
#include <numeric>

#include "app/MessageLines.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"

namespace velmora {
namespace {

// Edits (insertions, deletions, substitutions) that turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The key a mistyped one most likely meant: the nearest by a few edits, if any is near.
// Group keys (zone3_gas_temperature for both faces) are candidates beside the fields' own.
std::optional<std::string> NearestKey(std::string_view key)
{
    std::optional<std::string> nearest;
    std::size_t best = std::max<std::size_t>(2, key.size() / 4) + 1;
    const auto consider = [&](std::string_view candidate) {
        if (const std::size_t d = EditDistance(key, candidate); d < best) {
            best = d;
            nearest = std::string(candidate);
        }
    };
    for (const FieldInfo& field : SheetFields()) {
        if (field.Key.empty()) {
            continue;
        }
        consider(field.Key);
        if (const std::string_view group = field.Key.substr(0, field.Key.size() - 1);
            field.Key.ends_with('1') && FieldsByKey(group).size() == 2) {
            consider(group);
        }
    }
    return nearest;
}

}  // namespace

int ExitStatusOf(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Finished:
        return Finished;
    case RunOutcome::Refused:
        return Refused;
    case RunOutcome::FileNotOpened:
    case RunOutcome::Faulted:
        return Failed;
    }
    return Failed;
}

int ExitStatusOf(DataFileLoad load)
{
    switch (load) {
    case DataFileLoad::Loaded:
        return Finished;
    case DataFileLoad::Refused:
        return Refused;
    case DataFileLoad::NotOpened:
        return Failed;
    }
    return Failed;
}

std::vector<int> FieldsNamed(std::string_view key)
{
    std::vector<int> fields = FieldsByKey(key);
    if (fields.empty()) {
        const std::optional<std::string> nearest = NearestKey(key);
        throw CaseError(CaseError::Kind::UnknownField,
                        "unknown field '" + std::string(key) + "'"
                            + (nearest ? "; did you mean '" + *nearest + "'?" : std::string())
                            + " (velmora fields lists them)");
    }
    return fields;
}

void CheckMaterial(int field, std::string_view text)
{
    if (field == SolventField) {
        if (auto unknown = UnknownMaterial(text, InstalledLibrary())) {
            throw CaseError(CaseError::Kind::UnknownMaterial, *unknown);
        }
    }
}

void Case::SetDataFile(std::string path)
{
    if (DataFile) {
        throw CaseError(CaseError::Kind::SecondDataFile, "more than one data file given");
    }
    DataFile = std::move(path);
}

FieldOverride ParseOverride(std::string_view keyValue, std::string_view prefix)
{
    const std::size_t equals = keyValue.find('=');
    if (equals == std::string_view::npos) {
        throw CaseError(CaseError::Kind::Malformed, "expected KEY=VALUE, not '" + std::string(keyValue) + "'");
    }
    return {FieldsNamed(keyValue.substr(0, equals)), std::string(keyValue.substr(equals + 1)),
            std::string(prefix) + std::string(keyValue)};
}

void Case::Set(std::string_view key, std::string value, std::string given)
{
    std::vector<int> fields = FieldsNamed(key);
    CheckMaterial(fields[0], value);
    Overrides.push_back({std::move(fields), std::move(value), std::move(given)});
}

void Case::Set(std::string_view keyValue, std::string_view prefix)
{
    FieldOverride set = ParseOverride(keyValue, prefix);
    CheckMaterial(set.Fields[0], set.Value);
    Overrides.push_back(std::move(set));
}

void Case::ApplyOverrides(InputSheet& sheet) const
{
    for (const FieldOverride& o : Overrides) {
        for (const int field : o.Fields) {
            SetSheetField(sheet, field, o.Value, InstalledLibrary());
        }
    }
}

DataFileResult Case::Load(InputSheet& sheet, Session& session) const
{
    session.DecimalSeparator = DecimalSeparator;
    DataFileResult loaded;
    if (DataFile) {
        loaded = LoadDataFile(*DataFile, sheet, session.Control);
        if (loaded.Status != DataFileLoad::Loaded) {
            return loaded;
        }
    }
    ApplyOverrides(sheet);
    return loaded;
}

std::optional<int> Case::Load(InputSheet& sheet, Session& session, Host& host) const
{
    session.DecimalSeparator = DecimalSeparator;
    if (DataFile) {
        if (const DataFileLoad load = LoadDataFileCommand(*DataFile, sheet, session, host);
            load != DataFileLoad::Loaded) {
            return ExitStatusOf(load);
        }
    }
    ApplyOverrides(sheet);
    return std::nullopt;
}

std::vector<NamedPath> Case::InputFiles() const
{
    std::vector<NamedPath> files;
    if (DataFile) {
        files.push_back({"data file", *DataFile});
    }
    if (const SolventLibrary* library = InstalledLibrary()) {
        files.push_back({"solvent library", library->Path});
    }
    return files;
}

std::vector<std::string> Case::DetailLines(const MessageDetails& details, const std::string& separatorHint) const
{
    std::vector<std::string> origin;
    // The result file's details name the file itself, whoever named it.
    if (details.Field != 0 && details.Field != SaveFileNameField) {
        // The last override of the field wins, as it did when the case was loaded.
        const FieldOverride* given = nullptr;
        for (const FieldOverride& o : Overrides) {
            if (std::find(o.Fields.begin(), o.Fields.end(), details.Field) != o.Fields.end()) {
                given = &o;
            }
        }
        if (given != nullptr) {
            origin.push_back("given by " + given->Given);
        } else if (DataFile) {
            if (auto line = DataFileOrigin(*DataFile, details.Field)) {
                origin.push_back(std::move(*line));
            }
        } else {
            origin.push_back("the default value");
        }
    }
    return velmora::DetailLines(details, origin, separatorHint);
}

}  // namespace velmora
