/*
 * Runs a case through RunCommand and checks that the CSV text made from the run's record agrees
 * with the result file the same run wrote. Both texts are cut into lines; a CSV line is formatted
 * the way the result file prints a row block, and the two are compared as strings. Formatting from
 * CSV to print is the workable direction, because the printed figures are rounded and can't give
 * the doubles back. Two columns are also compared with the record directly, without rounding.
 */
#include "report/RecordCsv.h"
#include "input/TypedCase.h"

#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "app/RunCommand.h"
#include "input/FieldTable.h"
#include "input/InputSheet.h"
#include "report/Format.h"
#include "report/ResultTables.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

namespace velmora {
namespace {

using testing::ReadBytes;
using testing::RecordingHost;
using testing::TempDir;

// Empty pieces are kept, so "a,,b" split at "," gives "a", "" and "b", and text ending in the
// separator gives a last empty piece. The separator must not be empty, or start would never
// advance.
std::vector<std::string> Split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + separator.size()) {
        pieces.push_back(text.substr(start, end - start));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// The whole text has to be a number: "1.5x" records a failure because parsing stops before the
// end. The failure doesn't stop the test, and unparsable text comes back as 0.
double Number(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << "not a number: " << text;
    return value;
}

// The three printed lines of every row block of a result file, in order.
std::vector<std::array<std::string, 3>> PrintedRowBlocks(const std::string& resultFile)
{
    const std::vector<std::string> lines = Split(resultFile, "\r\n");
    std::vector<std::array<std::string, 3>> blocks;
    // Written as i + 2 < size because size() - 2 would wrap around for fewer than two lines. It
    // also keeps the two lines after a time line in range.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].starts_with("[ ") && lines[i].ends_with(" sec]")) {
            blocks.push_back({lines[i], lines[i + 1], lines[i + 2]});
        }
    }
    return blocks;
}

// A CSV line rendered as the result file prints a row block: time; z, the eleven printed
// temperature columns and the mean; thickness, the eleven weight-ratio columns and the mean.
std::array<std::string, 3> AsPrinted(const std::vector<std::string>& header, const std::vector<std::string>& fields,
                                     int layers)
{
    // Columns are found by header name, so a change in column order is followed here. A missing
    // name fails the test and yields 0.0.
    const auto column = [&](const std::string& name) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) {
                return Number(fields.at(i));
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0.0;
    };
    std::array<std::string, 3> block;
    block[0] = "[ ";
    block[0] += FormatGeneral(column("time_s"), 15, 0);
    block[0] += " sec]";
    block[1] = FormatFixedField(column("z_cm"), 7, 2);
    for (const int node : TemperatureColumnNodes(layers)) {
        block[1] += ' ';
        block[1] += FormatFixedField(column(std::string(1, 'T').append(std::to_string(node))), 5, 1);
    }
    block[1] += ' ';
    block[1] += FormatFixedField(column("mean_temperature_c"), 5, 1);
    block[2] = FormatFixedField(column("thickness_cm"), 7, 4);
    for (const int node : WeightRatioColumnNodes(layers)) {
        block[2] += ' ';
        block[2] += FormatFixedField(column(std::string(1, 'W').append(std::to_string(node))), 5, 3);
    }
    block[2] += ' ';
    block[2] += FormatFixedField(column("mean_weight_ratio"), 5, 3);
    return block;
}

struct CsvCase
{
    const char* name;
    std::vector<std::pair<int, const char*>> texts;  // field number, text
    bool halted;
};

class RecordCsvTest : public ::testing::TestWithParam<CsvCase>
{};

TEST_P(RecordCsvTest, AgreesRowForRowWithTheResultFile)
{
    TempDir dir;
    MemorySheet sheet;
    sheet.setText(SaveFileNameField, dir.file("result.txt"));
    for (const auto& [field, text] : GetParam().texts) {
        sheet.setText(field, text);
    }
    Session session;
    RecordingHost host;
    const RunResult run = RunCommand(ConvertSheet(sheet), session, host);
    ASSERT_EQ(run.Outcome, RunOutcome::Finished);
    ASSERT_EQ(run.Record.Halted, GetParam().halted);
    const int n = run.Record.LayerCount;

    const std::string csv = RecordCsv(run.Record);
    ASSERT_TRUE(csv.ends_with("\r\n"));
    // The final line end is cut off first; otherwise Split would add an empty last line and the
    // row count below would be one too high.
    std::vector<std::string> lines = Split(csv.substr(0, csv.size() - 2), "\r\n");
    const std::vector<std::string> header = Split(lines.front(), ",");
    // Seven fixed columns, then T0 to T2n, then W0 to Wn. For n = 10 that is 7 + 21 + 11 = 39.
    ASSERT_EQ(header.size(), 7u + (2 * n + 1) + (n + 1));
    EXPECT_EQ(header[0], "zone");
    EXPECT_EQ(header[7], "T0");
    EXPECT_EQ(header[7 + 2 * n], "T" + std::to_string(2 * n));
    EXPECT_EQ(header.back(), "W" + std::to_string(n));

    const auto printed = PrintedRowBlocks(ReadBytes(dir.file("result.txt")));
    ASSERT_EQ(lines.size() - 1, printed.size());
    for (std::size_t r = 0; r < printed.size(); ++r) {
        const std::vector<std::string> fields = Split(lines[r + 1], ",");
        ASSERT_EQ(fields.size(), header.size()) << "line " << r + 2;
        EXPECT_EQ(AsPrinted(header, fields, n), printed[r]) << "row block " << r;
        // Nothing is lost on the way: each number reads back to the record's double.
        EXPECT_EQ(Number(fields[3]), run.Record.Rows[r].TimeS) << "row block " << r;
        // Temperatures start at column 7, so column 7 + n is node n.
        EXPECT_EQ(Number(fields[7 + n]), run.Record.TemperaturesAt(r)[n]) << "row block " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordCsvTest,
                         ::testing::Values(CsvCase{"Defaults", {}, false},
                                           CsvCase{"HotOvenHaltsInZoneTwo",
                                                   {{3, "0.05"}, {6, "10"}, {10, "2000"}, {11, "120"}, {12, "120"}},
                                                   true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
