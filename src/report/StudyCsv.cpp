#include "report/StudyCsv.h"

#include <cmath>
#include <vector>

#include "report/Csv.h"
#include "report/Numbers.h"

namespace velmora {

std::string SweepCsvHeader(std::span<const std::string> axisNames)
{
    std::vector<std::string> header = {"case"};
    header.insert(header.end(), axisNames.begin(), axisNames.end());
    for (const char* name : {"status", "message", "exit_mean_weight_ratio", "dry_point_cm", "critical_point_cm",
                             "peak_web_temperature_c", "boiling_margin_c", "bubble_point_margin_c", "skin_onset_cm",
                             "residence_time_s", "warnings", "peak_zone_exhaust_m3_per_min", "heat_to_web_kw"}) {
        header.emplace_back(name);
    }
    return CsvLine(header);
}

std::string SweepCsvRow(std::size_t caseNumber, std::span<const std::string> texts, const RunSummary& s,
                        std::optional<double> peakZoneExhaust)
{
    const auto number = [](std::optional<double> value) { return value ? ShortestNumber(*value) : std::string(); };
    std::vector<std::string> fields = {std::to_string(caseNumber)};
    fields.insert(fields.end(), texts.begin(), texts.end());
    fields.emplace_back(StatusName(s.Status));
    fields.push_back(s.Message);
    fields.push_back(number(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt));
    fields.push_back(number(s.DryPointCm));
    fields.push_back(number(s.CriticalPointCm));
    fields.push_back(number(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt));
    fields.push_back(number(s.BoilingMarginC));
    fields.push_back(number(s.BubblePointMarginC));
    fields.push_back(number(s.SkinOnsetCm));
    fields.push_back(s.Exit ? ShortestNumber(s.ResidenceTimeS) : std::string());
    fields.push_back(std::to_string(s.Warnings.size()));
    // The dryer's sizing figures: the most exhaust one zone needs, and the heat of the whole oven.
    fields.push_back(number(peakZoneExhaust));
    fields.push_back(number(s.DesignTotal ? std::optional(s.DesignTotal->HeatToWebKw) : std::nullopt));
    return CsvLine(fields);
}

std::string OptimizeTraceCsvHeader(std::span<const std::string> variableNames, std::string_view objectiveColumn)
{
    std::vector<std::string> header = {"evaluation", "phase"};
    header.insert(header.end(), variableNames.begin(), variableNames.end());
    header.emplace_back(objectiveColumn);
    for (const char* name :
         {"exit_mean_weight_ratio", "boiling_margin_c", "peak_web_temperature_c", "heat_to_web_kj_per_kg_dry",
          "peak_zone_exhaust_m3_per_min", "violation", "status", "runs", "message"}) {
        header.emplace_back(name);
    }
    return CsvLine(header);
}

std::string OptimizeTraceCsvRow(const TraceCsvRow& row)
{
    const auto number = [](std::optional<double> value) {
        return value && std::isfinite(*value) ? ShortestNumber(*value) : std::string();
    };
    const RunSummary& s = row.Summary;
    std::vector<std::string> fields = {std::to_string(row.Evaluation), std::string(row.Phase)};
    for (const double v : row.Values) {
        fields.push_back(ShortestNumber(v));
    }
    fields.push_back(number(row.Value));
    fields.push_back(number(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt));
    fields.push_back(number(s.BoilingMarginC));
    fields.push_back(number(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt));
    fields.push_back(number(row.HeatToWebKjPerKgDry));
    fields.push_back(number(row.PeakZoneExhaustM3PerMin));
    fields.push_back(number(row.Violation));
    fields.emplace_back(row.Status);
    fields.push_back(std::to_string(row.Runs));
    fields.push_back(s.Message);
    return CsvLine(fields);
}

}  // namespace velmora
