#include "app/Measurements.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/Ranges.h"

namespace velmora {
namespace {

// The fields of one CSV line (RFC 4180, no line break inside a quoted field); nothing when
// a quote is left open.
std::optional<std::vector<std::string>> SplitCsvLine(const std::string& line)
{
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    return fields;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A finite number written with ".", or nothing.
std::optional<double> NumberIn(const std::string& text)
{
    if (text.empty()) {
        return std::nullopt;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

const std::map<std::string, MeasuredQuantity> Quantities = {
    {"mean_weight_ratio", MeasuredQuantity::MeanWeightRatio},
    {"residual_g_per_m2", MeasuredQuantity::ResidualGPerM2},
    {"surface_temperature_c", MeasuredQuantity::SurfaceTemperatureC},
    {"film_side_temperature_c", MeasuredQuantity::FilmSideTemperatureC},
};

// The value of a quantity at a row of the record.
double AtRow(const RunRecord& record, std::size_t row, MeasuredQuantity quantity)
{
    const RecordRow& r = record.Rows[row];
    switch (quantity) {
    case MeasuredQuantity::MeanWeightRatio:
        return r.MeanWeightRatio;
    case MeasuredQuantity::ResidualGPerM2:
        // The solvent the coating holds, as the model's own balance counts it: the coating
        // thickness less its solid, times the coating density, per m2.
        return (r.ThicknessCm - record.SolidThicknessCm) * record.Design.CoatingDensity * 1e4;
    case MeasuredQuantity::SurfaceTemperatureC:
        return record.TemperaturesAt(row).front();
    case MeasuredQuantity::FilmSideTemperatureC:
        return record.TemperaturesAt(row).back();
    }
    return 0;
}

bool IsWeight(MeasuredQuantity q)
{
    return q == MeasuredQuantity::MeanWeightRatio || q == MeasuredQuantity::ResidualGPerM2;
}

}  // namespace

const char* QuantityKey(MeasuredQuantity quantity)
{
    for (const auto& [key, q] : Quantities) {
        if (q == quantity) {
            return key.c_str();
        }
    }
    return "";
}

std::vector<Measurement> ReadMeasurements(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw MeasurementsError(path + ": cannot be read");
    }
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    std::string line;
    int number = 0;
    const auto refuse = [&](const std::string& reason) {
        throw MeasurementsError(path + ", line " + std::to_string(number) + ": " + reason);
    };
    std::map<std::string, std::size_t> columns;
    std::vector<Measurement> rows;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        if (Trimmed(line).empty()) {
            continue;
        }
        const auto fields = SplitCsvLine(line);
        if (!fields) {
            refuse("a quote is not closed");
        }
        if (columns.empty()) {
            for (std::size_t i = 0; i < fields->size(); ++i) {
                const std::string name = Trimmed((*fields)[i]);
                if (name != "case" && name != "set" && name != "position_cm" && name != "time_s" && name != "quantity"
                    && name != "value" && name != "sd") {
                    refuse("unknown column '" + name
                           + "' (the columns are case, set, position_cm, time_s, quantity, value, sd)");
                }
                if (!columns.emplace(name, i).second) {
                    refuse("column '" + name + "' is named twice");
                }
            }
            for (const char* needed : {"quantity", "value"}) {
                if (!columns.contains(needed)) {
                    refuse(std::string("the header has no column '") + needed + "'");
                }
            }
            if (!columns.contains("position_cm") && !columns.contains("time_s")) {
                refuse("the header has neither position_cm nor time_s");
            }
            continue;
        }
        if (fields->size() != columns.size()) {
            refuse(std::to_string(fields->size()) + " fields where the header has " + std::to_string(columns.size()));
        }
        const auto column = [&](const char* name) {
            const auto found = columns.find(name);
            return found == columns.end() ? std::string() : Trimmed((*fields)[found->second]);
        };
        Measurement m;
        m.Line = number;
        if (const std::string file = column("case"); !file.empty()) {
            const std::filesystem::path resolved =
                std::filesystem::path(file).is_absolute() ? std::filesystem::path(file) : directory / file;
            std::error_code error;
            if (!std::filesystem::is_regular_file(resolved, error)) {
                refuse("case '" + file + "': no such data file (looked for " + resolved.string() + ")");
            }
            m.DataFile = resolved.string();
        }
        m.Set = column("set");
        std::istringstream words(m.Set);
        for (std::string word; words >> word;) {
            try {
                FieldOverride parsed = ParseOverride(word, "set ");
                CheckMaterial(parsed.Fields.front(), parsed.Value);
            } catch (const CaseError& problem) {
                refuse(std::string("set: ") + problem.what());
            }
            m.Overrides.push_back(word);
        }
        const std::string position = column("position_cm");
        const std::string time = column("time_s");
        if (position.empty() == time.empty()) {
            refuse("give one of position_cm and time_s");
        }
        if (position == "exit") {
            m.AtExit = true;
        } else if (!position.empty()) {
            m.PositionCm = NumberIn(position);
            if (!m.PositionCm || *m.PositionCm < 0) {
                refuse("position_cm '" + position + "' is not a distance of 0 cm or more, nor 'exit'");
            }
        } else {
            m.TimeS = NumberIn(time);
            if (!m.TimeS || *m.TimeS < 0) {
                refuse("time_s '" + time + "' is not a time of 0 s or more");
            }
        }
        const std::string quantity = column("quantity");
        const auto q = Quantities.find(quantity);
        if (q == Quantities.end()) {
            refuse("unknown quantity '" + quantity
                   + "' (mean_weight_ratio, residual_g_per_m2, surface_temperature_c, film_side_temperature_c)");
        }
        m.Quantity = q->second;
        const std::string value = column("value");
        const auto v = NumberIn(value);
        if (!v) {
            refuse("value '" + value + "' is not a number");
        }
        m.Value = *v;
        if (const std::string sd = column("sd"); !sd.empty()) {
            m.Sd = NumberIn(sd);
            if (!m.Sd || !(*m.Sd > 0)) {
                refuse("sd '" + sd + "' is not a standard deviation above 0");
            }
        }
        rows.push_back(std::move(m));
    }
    if (in.bad()) {
        throw MeasurementsError(path + ": cannot be read");
    }
    if (columns.empty()) {
        throw MeasurementsError(path + ": no header");
    }
    if (rows.empty()) {
        throw MeasurementsError(path + ": no measurement");
    }
    return rows;
}

Case MeasurementCase(const Measurement& m, const std::vector<FieldOverride>& common)
{
    Case c;
    if (m.DataFile) {
        c.SetDataFile(*m.DataFile);
    }
    c.Overrides = common;
    for (const std::string& keyValue : m.Overrides) {
        c.Set(keyValue, "set ");
    }
    return c;
}

Prediction Predict(const RunRecord& record, const Measurement& m)
{
    if (record.Rows.empty()) {
        return {std::nullopt, "the run recorded no row"};
    }
    const std::size_t last = record.Rows.size() - 1;
    if (m.AtExit) {
        return {AtRow(record, last, m.Quantity), {}, record.Rows[last].DistanceCm};
    }
    // Where the measurement was made, along the record's distance or time.
    const bool byTime = m.TimeS.has_value();
    const double at = byTime ? *m.TimeS : *m.PositionCm;
    const auto coordinate = [&](std::size_t row) {
        return byTime ? record.Rows[row].TimeS : record.Rows[row].DistanceCm;
    };
    if (at > coordinate(last)) {
        // A dry coating stays dry after the halt; its temperature there the run does not follow.
        if (record.Halted && IsWeight(m.Quantity)) {
            return {AtRow(record, last, m.Quantity), {}, m.PositionCm.value_or(record.Rows[last].DistanceCm)};
        }
        std::ostringstream why;
        why << "the run ends at " << coordinate(last) << (byTime ? " s" : " cm") << ", before the measurement";
        return {std::nullopt, why.str()};
    }
    // Linear between the rows either side; at a zone boundary (a row twice) the first.
    std::size_t upper = 0;
    while (coordinate(upper) < at) {
        ++upper;
    }
    if (upper == 0 || coordinate(upper) == at) {
        return {AtRow(record, upper, m.Quantity), {}, record.Rows[upper].DistanceCm};
    }
    const std::size_t lower = upper - 1;
    const double share = (at - coordinate(lower)) / (coordinate(upper) - coordinate(lower));
    const double a = AtRow(record, lower, m.Quantity);
    const double b = AtRow(record, upper, m.Quantity);
    const double from = record.Rows[lower].DistanceCm;
    return {a + share * (b - a), {}, from + share * (record.Rows[upper].DistanceCm - from)};
}

}  // namespace velmora
