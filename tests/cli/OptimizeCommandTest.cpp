// velmora optimize as a user runs it, and the group keys that set both faces of a zone.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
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

// The words of a command line (none holds a blank).
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    for (std::size_t start = 0; start < line.size();) {
        // For the last word find gives npos, which min turns into the line's length, so the word
        // runs to the end. Words must be one blank apart: two in a row would give an empty
        // argument.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        // After the last word this is one past the line's length, which ends the loop.
        start = end + 1;
    }
    return words;
}

// The number after "key": in a JSON text.
std::string JsonNumber(const std::string& json, const std::string& key)
{
    // Takes the first match in the text, whatever object it sits in. The quotes keep a key from
    // matching as the tail of a longer one, and a missing key gives an empty string.
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) {
        return "";
    }
    // The 4 counts the two quotes, the colon and the blank around the key.
    const std::size_t start = at + key.size() + 4;
    // The number stays text, so callers compare its digits exactly and not a rounded double.
    return json.substr(start, json.find_first_of(",\n", start) - start);
}

// The best setting's data file runs to the summary the search reported, to the bit; the
// trace has a row for each evaluation the summary counts.
TEST(VelmoraOptimize, BestDataFileRerunsToItsSummaryAndTheTraceHoldsEveryEvaluation)
{
    TempDir dir;
    // Both searches below share this text, so they differ only in their output files and in
    // --jobs.
    const std::string search = "optimize --set z_increment=10 --vary zone3_gas_temperature=40:90 --vary "
                               "zone2_heat_coeff=20:60 --minimize residual --margin 0 --evaluations 40";
    const Outcome o = Velmora(dir, Words(search + " -o best.dat --summary best.json --trace trace.csv --jobs 2"));
    ASSERT_EQ(o.status, 0) << o.err;
    // rfind from position 0 can match only at the start, so this is a prefix test. The labels
    // after it carry a leading newline to pin them to the start of a line.
    EXPECT_EQ(o.out.rfind("exit_mean_weight_ratio ", 0), 0u) << o.out;
    EXPECT_NE(o.out.find("\nzone3_gas_temperature "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nzone2_heat_coeff "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nboiling_margin_c "), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("Best of "), std::string::npos) << o.err;

    // No --set is given here: best.dat alone has to carry the coarse z_increment as well as the
    // two varied inputs, or the summaries would differ.
    const Outcome rerun = Velmora(dir, {"run", "best.dat", "-o", "best.txt", "--summary", "rerun.json"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    const std::string best = ReadBytes(dir.file("best.json"));
    const std::string again = ReadBytes(dir.file("rerun.json"));
    // Keeps the unsigned size() - 3 below from wrapping round. Those last three characters are
    // left out because the run's summary closes there, while the search's goes on with its extra
    // member.
    ASSERT_GT(again.size(), 3u);
    // The search's summary is the run's, with the search's figures as a last member.
    EXPECT_EQ(best.substr(0, again.size() - 3), again.substr(0, again.size() - 3));
    EXPECT_NE(best.find(",\n  \"optimize\": {\n    \"objective\": \"minimize residual\""), std::string::npos) << best;
    // 23 is the length of "exit_mean_weight_ratio " with its blank, so the text compared is the
    // rest of the first line.
    EXPECT_EQ(o.out.substr(23, o.out.find('\n') - 23), JsonNumber(again, "mean_weight_ratio"));

    const std::string trace = ReadBytes(dir.file("trace.csv"));
    const std::string evaluations = JsonNumber(best, "evaluations");
    // std::stol throws on an empty string, so a missing count has to stop the test here with the
    // summary shown.
    ASSERT_FALSE(evaluations.empty()) << best;
    // One newline per evaluation and one for the header: 40 evaluations would give 41.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), std::stol(evaluations) + 1);
    EXPECT_LE(std::stol(evaluations), 40);
    // The columns follow the order of the --vary options: 65 is halfway from 40 to 90, and 40
    // halfway from 20 to 60.
    EXPECT_NE(trace.find("\r\n1,start,65,40,"), std::string::npos) << trace;  // the middle of the box first

    // The same answer on one core.
    const Outcome one = Velmora(dir, Words(search + " --trace trace1.csv --jobs 1"));
    // Two workers may finish in another order than one, so equal bytes here and in the trace show
    // that neither the result nor the row order depends on the timing.
    EXPECT_EQ(one.out, o.out);
    EXPECT_EQ(ReadBytes(dir.file("trace1.csv")), trace);
}

// The least heat under an exhaust limit: the heat first, then the varied inputs and the limits'
// figures, the exhaust among them and within its limit; the summary names the objective.
TEST(VelmoraOptimize, LeastHeatUnderAnExhaustLimit)
{
    TempDir dir;
    const Outcome o = Velmora(dir, Words("optimize --set z_increment=10 --vary zone1_gas_temperature=20:80 --vary "
                                         "zone3_gas_temperature=40:100 --minimize heat --residual 0.02 --margin 0 "
                                         "--max-exhaust 6 --evaluations 40 --summary best.json"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("heat_to_web_kj_per_kg_dry ", 0), 0u) << o.out;
    const std::string best = ReadBytes(dir.file("best.json"));
    // 26 is the length of "heat_to_web_kj_per_kg_dry " with its blank.
    EXPECT_EQ(o.out.substr(26, o.out.find('\n') - 26), JsonNumber(best, "value"));
    EXPECT_NE(best.find("\"objective\": \"minimize heat\""), std::string::npos) << best;
    const std::size_t exhaust = o.out.find("\npeak_zone_exhaust_m3_per_min ");
    // Has to stop the test: npos + 30 would wrap round to 29, and the next line would read a
    // number from an unrelated place.
    ASSERT_NE(exhaust, std::string::npos) << o.out;
    // 30 skips the newline, the label and its blank; std::stod then stops at the end of the line.
    EXPECT_LE(std::stod(o.out.substr(exhaust + 30)), 6.0);
    EXPECT_NE(o.out.find("\nexit_mean_weight_ratio "), std::string::npos) << o.out;
}

TEST(VelmoraOptimize, SaysWhatIsWrongOrThatNothingIsFeasible)
{
    TempDir dir;
    struct Case
    {
        std::vector<std::string> args;
        std::string err;
        int status;
    };
    // Only the cases that expect status 1 get this box, since their search has to run. The cases
    // with status 2 stand as written; adding it would hide the one that gives no --vary at all.
    const std::vector<std::string> box = {"--vary", "zone3_gas_temperature=30:90", "--set", "z_increment=10"};
    const Case cases[] = {
        {{"--vary", "speed=0.5:1"}, "give one objective", 2},
        {{"--maximize", "speed", "--vary", "speed=0.5:1"}, "--maximize speed needs --residual W", 2},
        {{"--maximize", "residual", "--vary", "speed=0.5:1"}, "only speed can be maximized", 2},
        {{"--minimize", "volume", "--vary", "speed=0.5:1"}, "only residual or heat can be minimized", 2},
        {{"--minimize", "heat", "--vary", "speed=0.5:1", "--max-exhaust", "0"}, "is not a flow above 0", 2},
        // Water does not burn: no exhaust is needed for the flammable limit, nothing to limit.
        {{"--minimize", "heat", "--vary", "speed=0.5:1", "--set", "solvent=water", "--max-exhaust", "10"},
         "velmora optimize: --max-exhaust: Water has no lower flammable limit (solvent_lfl is empty)",
         2},
        {{"--minimize", "residual"}, "give 1 to 8 --vary", 2},
        {{"--minimize", "residual", "--vary", "speed=1:0.5"}, "the low end must be below the high end", 2},
        {{"--minimize", "residual", "--vary", "speed=0.5"}, "expected KEY=LOW:HIGH", 2},
        {{"--minimize", "residual", "--vary", "zone3_gas_temp=1:2"}, "unknown field 'zone3_gas_temp'", 2},
        {{"--minimize", "residual", "--vary", "solvent=1:2"}, "only a field that holds a number", 2},
        {{"--minimize", "residual", "--vary", "speed=0.5:1", "--evaluations", "7"}, "need at least 8", 2},
        {{"--minimize", "residual", "--margin", "100", "--evaluations", "8"},
         "No feasible setting found in 8 evaluations.\n  least violated: evaluation ",
         1},
        {{"--minimize", "residual", "--set", "coating_thickness=0", "--evaluations", "8"},
         "No feasible setting found in 8 evaluations.\n  every candidate was refused or failed: Value of Coating "
         "Thickness is not correct\n",
         1},
    };
    // Each expected text is a fragment looked for anywhere in stderr. Stdout must stay empty even
    // for a search that ran and found nothing, so a script never reads a figure from a failed
    // call.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"optimize"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.status == 1) {
            args.insert(args.end(), box.begin(), box.end());
        }
        const Outcome o = Velmora(dir, args);
        EXPECT_EQ(o.status, c.status) << c.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
    }
}

// zone3_gas_temperature=70 is zone3_gas_temperature1=70 and zone3_gas_temperature2=70, in
// --set and in a sweep's --vary.
TEST(VelmoraOptimize, GroupKeysSetBothFacesOfTheZone)
{
    TempDir dir;
    // Two group keys are tried in one run, a temperature and a heat coefficient. The runs write to
    // different names because they share the directory.
    ASSERT_EQ(Velmora(dir, {"run", "--set", "zone3_gas_temperature=70", "--set", "zone2_heat_coeff=30", "-o", "a.txt"})
                  .status,
              0);
    ASSERT_EQ(Velmora(dir, {"run", "--set", "zone3_gas_temperature1=70", "--set", "zone3_gas_temperature2=70", "--set",
                            "zone2_heat_coeff1=30", "--set", "zone2_heat_coeff2=30", "-o", "b.txt"})
                  .status,
              0);
    EXPECT_EQ(ReadBytes(dir.file("a.txt")), ReadBytes(dir.file("b.txt")));

    const Outcome group = Velmora(dir, {"sweep", "--vary", "zone3_gas_temperature=70"});
    // A sweep of both faces would be two varied fields, so one face is varied and the other set;
    // each sweep then has a single case with one varied column.
    const Outcome faces =
        Velmora(dir, {"sweep", "--vary", "zone3_gas_temperature1=70", "--set", "zone3_gas_temperature2=70"});
    ASSERT_EQ(group.status, 0) << group.err;
    EXPECT_EQ(group.out.rfind("case,zone3_gas_temperature,status", 0), 0u) << group.out;
    // The headers name different keys, so the comparison starts at the newline that ends them.
    EXPECT_EQ(group.out.substr(group.out.find('\n')), faces.out.substr(faces.out.find('\n')));
}

}  // namespace
}  // namespace velmora
