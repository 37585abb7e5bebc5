// The summary of an optimisation's best run with the search attached: the run's summary is
// carried over into the larger document byte for byte, whatever its values hold (escaped
// text, whole numbers beside doubles, one-line arrays with gaps, empty arrays).

#include "report/StudyJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// A summary with every kind of value SummaryJson writes, several of them awkward.
RunSummary AwkwardSummary()
{
    RunSummary s;
    s.Status = SummaryStatus::Fault;
    s.Message = "quote \" backslash \\ line\nfeed\rtab\t bell \x01 and 20 \xc2\xb0"
                "C";
    s.Fault = RecordFault{2, -0.0, 1e5};
    s.ZonesRun = 100000;  // a whole number: not "1e+05", as the double would be
    s.OvenLengthCm = 1e21;
    s.Exit = ExitState{1e-300, 0.25, 0.001, -40};
    s.DryPointCm = 123456789.125;
    ZoneSummary zone;
    zone.Zone = 1;
    zone.GasTemperatureC = {std::numeric_limits<double>::quiet_NaN(), 20.5};
    zone.HeatTransferCoeff = {1e21, -3};
    zone.ExitMeanWeightRatio = 0.1 + 0.2;
    s.Zones = {zone, zone};
    s.Solvent = SolventSummary{"custom", "tol\"uene", 92.14, std::nullopt};
    s.Warnings = {"first", "second \"quoted\""};
    s.MaxSpeedMPerMin = 1.591;
    return s;
}

TEST(SummaryWithSearchJson, CarriesTheRunsSummaryOverByteForByteBeforeTheSearch)
{
    const RunSummary best = AwkwardSummary();
    const std::vector<double> values = {90, 0.1 + 0.2};
    const std::vector<int> atBound = {1, 0};
    SearchFigures search{.Objective = "maximize speed",
                         .Value = std::nullopt,
                         .Names = {"zone2_gas_temperature", "speed \"x\""},
                         .Values = values,
                         .Evaluation = 10,
                         .Evaluations = 20,
                         .Feasible = 3,
                         .Runs = 123,
                         .Converged = false,
                         .Interrupted = true,
                         .AtBound = atBound,
                         .TimeS = 0.5};
    const std::string summary = SummaryJson(best);
    ASSERT_EQ(summary.substr(summary.size() - 3), "\n}\n");
    const std::string json = SummaryWithSearchJson(best, search);

    // The summary's members as SummaryJson writes them, then the search as the last member,
    // one level in, and the line of two blanks the file has always closed with.
    const std::string members = summary.substr(0, summary.size() - 3);
    ASSERT_GE(json.size(), members.size());
    EXPECT_EQ(json.substr(0, members.size()), members);
    const std::string rest = json.substr(members.size());
    EXPECT_EQ(rest.rfind(",\n  \"optimize\": {\n    \"objective\": \"maximize speed\",\n    \"value\": null,\n", 0), 0u)
        << rest;
    EXPECT_NE(rest.find("\n    \"variables\": {\n      \"zone2_gas_temperature\": 90,\n      \"speed \\\"x\\\"\": "
                        "0.30000000000000004\n    },\n"),
              std::string::npos)
        << rest;
    EXPECT_NE(rest.find("\n    \"interrupted\": true,\n    \"at_bound\": {\n      \"zone2_gas_temperature\": \"high\"\n"
                        "    },\n    \"time_s\": 0.5\n  }\n  \n}\n"),
              std::string::npos)
        << rest;
}

}  // namespace
}  // namespace velmora
