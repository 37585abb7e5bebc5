// velmora run --csv/--summary and velmora chart as a user runs them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs `velmora args` in dir with no display (and the environment's settings given), stdout
// and stderr to files; the exit status.
int Velmora(const TempDir& dir, const std::string& args, const std::string& environment = "")
{
    const std::string command = "cd '" + dir.path().string()
                                + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + "LC_ALL=C "
                                + environment + " '" VELMORA_CLI "' " + args + " >.out 2>.err </dev/null";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::vector<std::string> CsvLines(const std::string& csv)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = csv.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(csv.substr(start, end - start));
    }
    return lines;
}

std::string LastField(const std::string& line, std::size_t fieldsFromEnd)
{
    std::size_t end = line.size();
    for (std::size_t i = 0; i < fieldsFromEnd; ++i) {
        end = line.rfind(',', end - 1);
    }
    const std::size_t start = line.rfind(',', end - 1) + 1;
    return line.substr(start, end - start);
}

TEST(VelmoraRunExports, DefaultRunWritesTheCsvAndTheSummaryBesideTheResult)
{
    TempDir dir;
    ASSERT_EQ(Velmora(dir, "run --csv run.csv --summary run.json"), 0) << ReadBytes(dir.file(".err"));
    EXPECT_EQ(ReadBytes(dir.file(".out")).rfind("Calculation is successfully finished !\n", 0), 0u);
    const std::vector<std::string> lines = CsvLines(ReadBytes(dir.file("run.csv")));
    ASSERT_EQ(lines.size(), 1u + 37u + 21u + 41u + 21u);  // a header, then the file's row blocks
    EXPECT_TRUE(lines[0].starts_with("zone,z_cm,distance_cm,time_s,thickness_cm,mean_temperature_c,"
                                     "mean_weight_ratio,T0,"));
    EXPECT_TRUE(lines[0].ends_with(",T20,W0,W1,W2,W3,W4,W5,W6,W7,W8,W9,W10"));

    const std::string summary = ReadBytes(dir.file("run.json"));
    EXPECT_NE(summary.find("\"status\": \"finished\""), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"solvent_boiling_point_c\": 79.589"), std::string::npos) << summary;
    // The exit's mean weight ratio is the last row's, to the digit: column 7 of the last line.
    const std::string lastMean = LastField(lines.back(), 11 + 21);
    EXPECT_NE(summary.find("\"mean_weight_ratio\": " + lastMean + ","), std::string::npos) << lastMean;
}

TEST(VelmoraRunExports, SummaryTellsWhyARunWasRefused)
{
    const struct
    {
        const char* args;
        int status;
        const char* summaryStatus;
        const char* message;
    } cases[] = {
        {"run --set speed=0 --summary s.json", 1, "refused", "Value of Spped is not correct"},
        {"run -o no/such/dir/r.txt --summary s.json", 3, "fault", "File can not open!"},
        // Refused at zone 3, after two zones ran: where it stopped is no exit.
        {"run --set zone3_heat_coeff1=-1 --summary s.json", 1, "refused",
         "Value of Heat Transfer Coefficient (1) [Zone 3] is not correct"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        EXPECT_EQ(Velmora(dir, c.args), c.status) << c.args;
        const std::string summary = ReadBytes(dir.file("s.json"));
        EXPECT_NE(summary.find(std::string("\"status\": \"") + c.summaryStatus + "\""), std::string::npos) << summary;
        EXPECT_NE(summary.find(std::string("\"message\": \"") + c.message + "\""), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"exit\": null"), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"oven_length_cm\": null"), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"residence_time_s\": null"), std::string::npos) << summary;
        EXPECT_NE(summary.find("\"solvent_removed_percent\": null"), std::string::npos) << summary;
    }
}

#ifdef VELMORA_CHART_BUILT
// Width and height from a PNG's header chunk.
std::pair<unsigned, unsigned> PngSize(const std::string& png)
{
    const auto at = [&png](std::size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(png[i])) << 24
               | static_cast<unsigned>(static_cast<unsigned char>(png[i + 1])) << 16
               | static_cast<unsigned>(static_cast<unsigned char>(png[i + 2])) << 8
               | static_cast<unsigned>(static_cast<unsigned char>(png[i + 3]));
    };
    return png.size() > 24 && png.compare(1, 3, "PNG") == 0 ? std::pair{at(16), at(20)} : std::pair{0u, 0u};
}

TEST(VelmoraChart, DrawsEachKindWithoutADisplay)
{
    TempDir dir;
    for (const char* kind : {"curve", "profiles", "map", "oven"}) {
        const std::string file = std::string(kind) + ".png";
        ASSERT_EQ(Velmora(dir, "chart -o " + file + " --kind " + kind), 0) << ReadBytes(dir.file(".err"));
        const auto [width, height] = PngSize(ReadBytes(dir.file(file)));
        EXPECT_GE(width, 800u) << kind;
        EXPECT_GE(height, 500u) << kind;
    }
    ASSERT_EQ(Velmora(dir, "chart --set zone1_gas_temperature1=30 -o curve.svg"), 0) << ReadBytes(dir.file(".err"));
    const std::string svg = ReadBytes(dir.file("curve.svg"));
    EXPECT_NE(svg.find("<svg"), std::string::npos);
    EXPECT_NE(svg.find("Zone 1: 30"), std::string::npos);  // the override reached the chart

    // The oven's design bars, for a solvent of the library, with the flammable-limit rule.
    ASSERT_EQ(Velmora(dir, "chart --set solvent=ethyl_acetate --kind oven -o oven.svg"), 0)
        << ReadBytes(dir.file(".err"));
    const std::string oven = ReadBytes(dir.file("oven.svg"));
    EXPECT_NE(oven.find("<svg"), std::string::npos);
    EXPECT_NE(oven.find("Minimum exhaust air per zone"), std::string::npos);
}

TEST(VelmoraRun, ZonesWritesTheDesignFiguresAsCsv)
{
    TempDir dir;
    ASSERT_EQ(Velmora(dir, "run -o r.txt --zones zones.csv --set solvent=water"), 0) << ReadBytes(dir.file(".err"));
    const std::string csv = ReadBytes(dir.file("zones.csv"));
    EXPECT_EQ(csv.rfind("zone,length_cm,gas_temperature_c,evaporated_g_per_m2,", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\n4,100,60,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\ntotal,,,"), std::string::npos) << csv;
    // Water does not burn: no exhaust figures, and stderr says why.
    EXPECT_NE(ReadBytes(dir.file(".err")).find("Warning: The minimum exhaust for flammable-limit safety is not given"),
              std::string::npos);
}

TEST(VelmoraChart, ExportsAtTheSizeAskedForAndOverlaysTheCasesOfAField)
{
    TempDir dir;
    ASSERT_EQ(Velmora(dir, "chart -o big.png"), 0) << ReadBytes(dir.file(".err"));
    EXPECT_EQ(PngSize(ReadBytes(dir.file("big.png"))), std::make_pair(1600u, 1000u));
    ASSERT_EQ(Velmora(dir, "chart -o small.png --size 900x600 --log --residual 0.02"), 0) << ReadBytes(dir.file(".err"));
    EXPECT_EQ(PngSize(ReadBytes(dir.file("small.png"))), std::make_pair(900u, 600u));

    ASSERT_EQ(Velmora(dir, "chart --vary speed=0.8,1.0 -o cmp.svg"), 0) << ReadBytes(dir.file(".err"));
    const std::string svg = ReadBytes(dir.file("cmp.svg"));
    EXPECT_NE(svg.find("width=\"1600\" height=\"1000\""), std::string::npos);
    // Named by the solvent, the second also by its speed; a long name wraps in the legend.
    for (const char* name : {"built-in material: surface T", "built-in material,", "speed 1.0:", "mean weight ratio"}) {
        EXPECT_NE(svg.find(name), std::string::npos) << name;
    }
    ASSERT_EQ(Velmora(dir, "chart --kind profiles --vary zone2_gas_temperature1=40:60:3 -o cmp.png"), 0)
        << ReadBytes(dir.file(".err"));

    // Two fields: the map of their sweep, the group key's label on its axis and the target outlined.
    ASSERT_EQ(
        Velmora(dir, "chart --vary speed=0.6:1.2:4 --vary zone2_gas_temperature=40,60,80 --residual 0.02 -o map.svg"),
        0)
        << ReadBytes(dir.file(".err"));
    const std::string map = ReadBytes(dir.file("map.svg"));
    for (const char* text : {"Zone 2 gas temperature, both faces", "the cases that leave at most 0.02", "Speed"}) {
        EXPECT_NE(map.find(text), std::string::npos) << text;
    }
}

TEST(VelmoraChart, DrawsAFaultedRunAsFarAsItWentAndStillSaysItFaulted)
{
    TempDir dir;
    // A 90 cm step in a 150 degree zone drives a coating node's solvent ratio below zero.
    EXPECT_EQ(Velmora(dir, "chart --set z_increment=90 --set zone1_gas_temperature=150 -o fault.svg"), 3);
    EXPECT_EQ(ReadBytes(dir.file(".err")).rfind("No physical state in the drying calculation in zone 1", 0), 0u);
    EXPECT_NE(ReadBytes(dir.file("fault.svg")).find("<svg"), std::string::npos);
}

// velmora uncertainty --chart: the study's summary handed to the chart program, its charts
// drawn as velmora chart --uncertainty draws them from the summary file, the scratch summary
// gone afterwards; a small study on a coarse case.
TEST(VelmoraChart, DrawsAnUncertaintyStudysHistogramsAndTornadoCharts)
{
    TempDir dir;
    const std::string study = "uncertainty --set z_increment=20 --spread zone3_gas_temperature=uniform:40:60 "
                              "--spread speed=normal:0.02 --samples 32 --sensitivity --residual 0.02";
    ASSERT_EQ(Velmora(dir, study + " --chart u.svg --summary u.json"), 0) << ReadBytes(dir.file(".err"));
    const std::string svg = ReadBytes(dir.file("u.svg"));
    // Every output's histogram, the limit named with its failure share, a tornado chart each.
    for (const char* text : {"Exit mean weight ratio", "Heat to the web", "At most 0.02:", "Sobol' indices: Exit",
                             "zone3_gas_temperature", "95 % interval", "32 samples of zone3_gas_temperature"}) {
        EXPECT_NE(svg.find(text), std::string::npos) << text;
    }
    // The same chart from the summary file; without --summary, from a scratch copy that goes.
    ASSERT_EQ(Velmora(dir, "chart --uncertainty u.json -o again.svg"), 0) << ReadBytes(dir.file(".err"));
    EXPECT_EQ(ReadBytes(dir.file("again.svg")), svg);
    ASSERT_EQ(Velmora(dir, study + " --chart u.png", "TMPDIR=."), 0) << ReadBytes(dir.file(".err"));
    const auto [width, height] = PngSize(ReadBytes(dir.file("u.png")));
    EXPECT_EQ(width, 1600u);
    EXPECT_GT(height, 1600u);  // two rows of histograms and two of tornado charts, each readable
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("velmora-uncertainty"), std::string::npos);
    }

    // A velmora with its studies program but no chart program beside it says so before the
    // study runs.
    std::filesystem::create_directory(dir.file("alone"));
    for (const char* program : {"velmora", "velmora-studies"}) {
        const std::filesystem::path copy = dir.file(std::string("alone/") + program);
        std::filesystem::copy_file(std::filesystem::path(VELMORA_CLI).parent_path() / program, copy);
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    }
    const std::string alone =
        "cd '" + dir.path().string() + "' && ./alone/velmora " + study + " --chart n.png >.out 2>.err";
    const int raw = std::system(alone.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    EXPECT_EQ(ReadBytes(dir.file(".err")),
              "velmora uncertainty: the chart program velmora-chart is not built beside velmora; build it with "
              "'make chart' (or 'make test', which builds everything)\n");
    EXPECT_EQ(ReadBytes(dir.file(".out")), "");

    EXPECT_EQ(Velmora(dir, study + " --chart u.jpg"), 2);
    EXPECT_EQ(Velmora(dir, "chart --uncertainty u.json --kind map -o m.png"), 2);
    EXPECT_EQ(Velmora(dir, "chart --uncertainty u.json -o u.json"), 2);
    WriteBytes(dir.file("other.json"), "{\"rows\": []}");
    EXPECT_EQ(Velmora(dir, "chart --uncertainty other.json -o o.png"), 3);
    EXPECT_EQ(ReadBytes(dir.file(".err")),
              "velmora chart: \"other.json\" is not the summary of velmora uncertainty: it has no \"outputs\"\n");
}

TEST(VelmoraChart, RefusesWhatItCannotDraw)
{
    TempDir dir;
    EXPECT_EQ(Velmora(dir, "chart -o chart.txt"), 2);
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --kind pie"), 2);
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --size 10x10"), 2);
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --vary speed=0.8"), 2);          // one case is no comparison
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --vary speed=1,2,3,4,5,6,7"), 2);  // at most six
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --kind map --vary speed=1,2"), 2);
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --kind curve --vary speed=1,2 --vary layers=4,6"), 2);  // a map only
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --vary speed=1,2 --vary layers=4,6 --vary zone1_length=9,10"), 2);
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --vary speed=1,2 --set speed=0"), 0);  // --vary sets the speed
    EXPECT_EQ(Velmora(dir, "chart -o chart.png --set speed=0"), 1);
    // Said as velmora run says it: the message, then where the value came from.
    EXPECT_EQ(ReadBytes(dir.file(".err")), "Value of Spped is not correct\n  field: speed (Edit4)\n  given by --set "
                                           "speed=0\n  value: \"0\"\n  allowed: above 0\n");
}
#endif

}  // namespace
}  // namespace velmora
