#include "report/UncertaintySummary.h"

#include "report/Json.h"

namespace velmora {
namespace {

void WriteInterval(JsonWriter& json, const IntervalEstimate& estimate)
{
    json.BeginObject();
    json.Key("value");
    json.Number(estimate.Value);
    json.Key("low");
    json.Number(estimate.Low);
    json.Key("high");
    json.Number(estimate.High);
    json.EndObject();
}

}  // namespace

std::string UncertaintyJson(const UncertaintySummary& summary)
{
    JsonWriter json;
    json.BeginObject();
    json.Key("spreads");
    json.BeginArray();
    for (const std::string& input : summary.Inputs) {
        json.String(input);
    }
    json.EndArray();
    json.Key("seed");
    json.Integer(static_cast<long long>(summary.Seed));
    json.Key("samples");
    json.BeginObject();
    json.Key("planned");
    json.Integer(static_cast<long long>(summary.Planned));
    json.Key("run");
    json.Integer(static_cast<long long>(summary.Run));
    json.Key("refused");
    json.Integer(static_cast<long long>(summary.Refused));
    json.Key("faulted");
    json.Integer(static_cast<long long>(summary.Faulted));
    json.Key("interrupted");
    json.Bool(summary.Interrupted);
    json.EndObject();

    json.Key("outputs");
    json.BeginObject();
    for (const OutputSpread& output : summary.Outputs) {
        json.Key(output.Name);
        json.BeginObject();
        json.Key("count");
        json.Integer(static_cast<long long>(output.Count));
        for (const auto& [name, value] : {std::pair{"mean", output.Mean},
                                          {"sd", output.Sd},
                                          {"p5", output.P5},
                                          {"p50", output.P50},
                                          {"p95", output.P95}}) {
            json.Key(name);
            json.Number(value);
        }
        json.Key("histogram");
        json.BeginObject();
        json.Key("edges");
        json.InlineNumbers(output.Bins.Edges);
        json.Key("counts");
        json.InlineNumbers(std::vector<double>(output.Bins.Counts.begin(), output.Bins.Counts.end()));
        json.EndObject();
        json.EndObject();
    }
    json.EndObject();

    json.Key("failure_probability");
    json.BeginObject();
    for (const FailureEstimate& failure : summary.Failures) {
        json.Key(failure.Limit);
        json.BeginObject();
        json.Key("output");
        json.String(failure.Output);
        json.Key(failure.Upper ? "most" : "least");
        json.Number(failure.Bound);
        json.Key("failed");
        json.Integer(static_cast<long long>(failure.Failed));
        json.Key("judged");
        json.Integer(static_cast<long long>(failure.Judged));
        json.Key("probability");
        json.Number(failure.Probability.Value);
        json.Key("interval_95");
        json.InlineNumbers(std::vector<double>{failure.Probability.Low, failure.Probability.High});
        json.EndObject();
    }
    json.EndObject();

    if (!summary.Sensitivity.empty()) {
        json.Key("sensitivity");
        json.BeginObject();
        std::string open;
        for (const SensitivityIndex& index : summary.Sensitivity) {
            if (index.Output != open) {
                if (!open.empty()) {
                    json.EndObject();
                }
                open = index.Output;
                json.Key(open);
                json.BeginObject();
            }
            json.Key(index.Input);
            json.BeginObject();
            json.Key("first");
            WriteInterval(json, index.First);
            json.Key("total");
            WriteInterval(json, index.Total);
            json.Key("rows");
            json.Integer(static_cast<long long>(index.Rows));
            json.EndObject();
        }
        if (!open.empty()) {
            json.EndObject();
        }
        json.EndObject();
        json.Key("ranking");
        json.BeginObject();
        for (const auto& [output, inputs] : summary.Ranking) {
            json.Key(output);
            json.BeginArray();
            for (const std::string& input : inputs) {
                json.String(input);
            }
            json.EndArray();
        }
        json.EndObject();
    }
    json.EndObject();
    return json.Text();
}

}  // namespace velmora
