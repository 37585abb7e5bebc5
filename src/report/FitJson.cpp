#include "report/FitJson.h"

#include "report/Json.h"

namespace velmora {

std::string FitJson(const FitFigures& f)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("parameters");
    json.BeginArray();
    for (const FittedParameter& p : f.Parameters) {
        json.BeginObject();
        json.Key("key");
        json.String(p.Key);
        json.Key("value");
        json.Number(p.Value);
        json.Key("standard_error");
        json.Number(p.StandardError);
        json.Key("interval_95");
        if (p.Interval95) {
            json.InlineNumbers(*p.Interval95);
        } else {
            json.Null();
        }
        json.Key("identifiable");
        json.Bool(p.Identifiable);
        json.EndObject();
    }
    json.EndArray();
    json.Key("correlation");
    json.BeginArray();
    for (const auto& row : f.Correlation) {
        json.BeginArray();
        for (const auto& r : row) {
            json.Number(r);
        }
        json.EndArray();
    }
    json.EndArray();
    json.Key("measurements");
    json.BeginArray();
    for (const FittedMeasurement& m : f.Measurements) {
        json.BeginObject();
        json.Key("line");
        json.Integer(m.Line);
        json.Key("case");
        json.String(m.Case);
        json.Key("quantity");
        json.String(m.Quantity);
        if (m.TimeS) {
            json.Key("time_s");
            json.Number(*m.TimeS);
        } else {
            json.Key("position_cm");
            if (m.AtExit) {
                json.String("exit");
            } else {
                json.Number(m.PositionCm);
            }
        }
        json.Key("value");
        json.Number(m.Value);
        json.Key("sd");
        json.Number(m.Sd);
        json.Key("predicted");
        json.Number(m.Predicted);
        json.Key("weighted_residual");
        json.Number(m.WeightedResidual);
        json.EndObject();
    }
    json.EndArray();
    json.Key("sum_of_squares");
    json.Number(f.SumOfSquares);
    json.Key("reduced_chi_square");
    json.Number(f.ReducedChiSquare);
    json.Key("not_identifiable");
    json.BeginArray();
    for (const std::string& key : f.NotIdentifiable) {
        json.String(key);
    }
    json.EndArray();
    if (f.ReferenceTemperatureC) {
        json.Key("arrhenius_reference");
        json.BeginObject();
        json.Key("temperature_c");
        json.Number(f.ReferenceTemperatureC);
        json.Key("diffusivity_cm2_per_s");
        json.Number(f.ReferenceDiffusivity);
        json.Key("standard_error");
        json.Number(f.ReferenceDiffusivityError);
        json.EndObject();
    }
    json.Key("runs");
    json.Integer(static_cast<long long>(f.Runs));
    json.Key("starts");
    json.Integer(f.Starts);
    json.Key("starts_failed");
    json.Integer(f.StartsFailed);
    json.Key("interrupted");
    json.Bool(f.Interrupted);
    json.EndObject();
    return json.Text();
}

}  // namespace velmora
