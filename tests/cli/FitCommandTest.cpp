// velmora fit as a user runs it: the outputs of one small fit, the fitted data file giving
// the reported predictions to the bit through velmora run, and the command lines and files
// it refuses before anything runs.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempDir;

using testing::Outcome;

using testing::Velmora;

// The text of the number after the n-th "key": in a JSON text (0: the first).
std::string JsonNumber(const std::string& json, const std::string& key, int n = 0)
{
    std::size_t at = json.find("\"" + key + "\": ");
    for (; n > 0 && at != std::string::npos; --n) {
        at = json.find("\"" + key + "\": ", at + 1);
    }
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t start = at + key.size() + 4;
    return json.substr(start, json.find_first_of(",\n", start) - start);
}

const std::string Header = "case,set,position_cm,quantity,value,sd\n";
// Exit residuals at two speeds, near what the defaults give, for a fit of diffusion_c1 alone.
const std::string Measured = ",speed=0.6,exit,mean_weight_ratio,0.0152,0.0003\n"
                             ",speed=1.0,exit,mean_weight_ratio,0.0221,0.0004\n";
const std::vector<std::string> Small = {"--fit", "diffusion_c1", "--set", "z_increment=20", "--starts", "2"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(VelmoraFit, WritesItsOutputsAndTheFittedFileRunsToTheReportedPredictions)
{
    const TempDir dir;
    dir.Write("m.csv", Header + Measured);
    std::vector<std::string> args = With({"fit", "m.csv"}, Small);
    args = With(args, {"--report", "fit.json", "-o", "fitted.dat"});
#ifdef VELMORA_FIT_CHART_BUILT
    args = With(args, {"--chart", "parity.png"});
#endif
    const Outcome fit = Velmora(dir, args);
    ASSERT_EQ(fit.status, 0) << fit.err;
    EXPECT_EQ(fit.out.rfind("diffusion_c1 ", 0), 0u) << fit.out;
    EXPECT_NE(fit.err.find("Fitted 1 constants to 2 measurements on 2 cases"), std::string::npos) << fit.err;
#ifdef VELMORA_FIT_CHART_BUILT
    EXPECT_EQ(ReadBytes(dir.file("parity.png")).rfind("\x89PNG", 0), 0u);
#endif
    // The fitted file is the first case (0.6 m/min) with the fitted constant: run as it is,
    // its exit is the report's prediction for line 2, to the last digit of the shortest text.
    const std::string report = ReadBytes(dir.file("fit.json"));
    ASSERT_FALSE(JsonNumber(report, "predicted").empty()) << report;
    const Outcome run = Velmora(dir, {"run", "fitted.dat", "-o", "r.txt", "--summary", "s.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(JsonNumber(ReadBytes(dir.file("s.json")), "mean_weight_ratio"), JsonNumber(report, "predicted"));
    // ... and at the second speed, the prediction for line 3.
    const Outcome faster =
        Velmora(dir, {"run", "fitted.dat", "--set", "speed=1.0", "-o", "r.txt", "--summary", "s.json"});
    ASSERT_EQ(faster.status, 0) << faster.err;
    EXPECT_EQ(JsonNumber(ReadBytes(dir.file("s.json")), "mean_weight_ratio"), JsonNumber(report, "predicted", 1));
}

TEST(VelmoraFit, RefusesBadFilesAndCommandLinesBeforeAnythingRuns)
{
    struct Refusal
    {
        std::string Rows;
        std::vector<std::string> More;
        int Status;
        std::string Said;
    };
    const Refusal refusals[] = {
        {",,exit,weight,0.02,\n", {}, 1, "velmora fit: m.csv, line 3: unknown quantity 'weight'"},
        {",,exit,mean_weight_ratio,0.02\n", {}, 1, "velmora fit: m.csv, line 3: 5 fields where the header has 6"},
        {"", {"--chart", "parity.pdf"}, 2, "the chart file must end in .png or .svg: parity.pdf"},
        {"", {"--report", "m.csv"}, 2, "the --report file \"m.csv\" is the data file \"m.csv\""},
    };
    for (const Refusal& r : refusals) {
        const TempDir dir;
        dir.Write("m.csv", Header + ",speed=0.6,exit,mean_weight_ratio,0.0152,0.0003\n" + r.Rows);
        const Outcome fit = Velmora(dir, With(With({"fit", "m.csv"}, Small), With({"-o", "fitted.dat"}, r.More)));
        EXPECT_EQ(fit.status, r.Status) << fit.err;
        EXPECT_NE(fit.err.find(r.Said), std::string::npos) << fit.err;
        EXPECT_EQ(fit.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("fitted.dat")));
    }
}

}  // namespace
}  // namespace velmora
