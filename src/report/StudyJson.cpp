#include "report/StudyJson.h"

#include <cmath>

#include "report/Json.h"
#include "report/Numbers.h"

namespace velmora {
namespace {

void WriteSearch(JsonWriter& json, const SearchFigures& search)
{
    json.BeginObject();
    json.Key("objective");
    json.String(search.Objective);
    json.Key("value");
    json.Number(search.Value);
    json.Key("variables");
    json.BeginObject();
    for (std::size_t i = 0; i < search.Names.size(); ++i) {
        json.Key(search.Names[i]);
        json.Number(search.Values[i]);
    }
    json.EndObject();
    json.Key("evaluation");
    json.Integer(static_cast<long long>(search.Evaluation));
    json.Key("evaluations");
    json.Integer(static_cast<long long>(search.Evaluations));
    json.Key("feasible");
    json.Integer(search.Feasible);
    json.Key("runs");
    json.Integer(search.Runs);
    json.Key("converged");
    json.Bool(search.Converged);
    if (search.Interrupted) {
        json.Key("interrupted");
        json.Bool(true);
    }
    // The variables whose answer lies on an end of their range, and which end.
    json.Key("at_bound");
    json.BeginObject();
    for (std::size_t i = 0; i < search.Names.size() && i < search.AtBound.size(); ++i) {
        if (search.AtBound[i] != 0) {
            json.Key(search.Names[i]);
            json.String(search.AtBound[i] < 0 ? "low" : "high");
        }
    }
    json.EndObject();
    json.Key("time_s");
    json.Number(search.TimeS);
    json.EndObject();
}

}  // namespace

std::string AccuracyCheckJson(std::span<const AccuracyCheckRun> runs, std::string_view verdict)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("runs");
    json.BeginArray();
    for (const AccuracyCheckRun& run : runs) {
        const RunSummary& s = run.Summary;
        json.BeginObject();
        json.Key("run");
        json.String(run.Name);
        json.Key("change");
        json.String(run.Change);
        json.Key("status");
        json.String(StatusName(s.Status));
        json.Key("message");
        json.String(s.Message);
        json.Key("exit_mean_weight_ratio");
        json.Number(s.Exit ? std::optional(s.Exit->MeanWeightRatio) : std::nullopt);
        json.Key("peak_web_temperature_c");
        json.Number(s.Peak ? std::optional(s.Peak->WebTemperatureC) : std::nullopt);
        json.Key("dry_point_cm");
        json.Number(s.DryPointCm);
        json.EndObject();
    }
    json.EndArray();
    json.Key("verdict");
    json.String(verdict);
    json.EndObject();
    return json.Text();
}

std::string SummaryWithSearchJson(const RunSummary& best, const SearchFigures& search)
{
    JsonWriter json;
    json.BeginObject();
    WriteSummaryMembers(json, best);
    json.Key("optimize");
    WriteSearch(json, search);
    json.EndObject();
    // This file has always ended with a line of two blanks before its closing brace; it
    // keeps it, so that a summary compares equal byte for byte with one written before.
    std::string text = json.Text();
    text.insert(text.size() - 2, "  \n");
    return text;
}

}  // namespace velmora
