#include "report/Echo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "ReportTestSupport.h"

namespace velmora {
namespace {

using testing::JoinCrLf;
using testing::ReadBytes;
using testing::ReferenceLines;
using testing::SplitCrLf;
using testing::TempDir;

constexpr std::size_t HeadLines = 55;

class EchoTest : public ::testing::Test
{
protected:
    EchoTest()
    {
        params_ = testing::DefaultRunParameters();
        params_.ResultFileName = dir_.file("result.txt");
    }

    const std::string& Path() const { return params_.ResultFileName; }

    TempDir dir_;
    TRunParameters params_;
    char separator_ = '.';
};

TEST_F(EchoTest, HeadOfTheDefaultInputsEqualsTheReferenceFile)
{
    ASSERT_TRUE(WriteEchoHead(Path(), params_, separator_));

    const std::string bytes = ReadBytes(Path());
    EXPECT_EQ(bytes, JoinCrLf(ReferenceLines(), 0, HeadLines));

    // Every line ends in CR LF, there are 55 of them and no bare LF or CR anywhere.
    const std::vector<std::string> lines = SplitCrLf(bytes);
    ASSERT_EQ(lines.size(), HeadLines);
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(HeadLines));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), static_cast<long>(HeadLines));
    EXPECT_EQ(lines[52], "");
    EXPECT_EQ(lines[53], "");
    EXPECT_EQ(lines[54], "");

    // The degree sign is the two bytes 0x81 0x8E and counts twice in the label width.
    EXPECT_EQ(lines[7], "    Specific Heat                  (cal/g.\x81\x8E) =  0.400");
    EXPECT_EQ(lines[7].find('='), 46u);
    EXPECT_EQ(lines[39].find('='), 45u);
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.empty() || line.back() != ' ') << line;
    }
}

TEST_F(EchoTest, HeadTruncatesAnEarlierFile)
{
    testing::WriteBytes(Path(), std::string(10000, 'x'));
    ASSERT_TRUE(WriteEchoHead(Path(), params_, separator_));
    EXPECT_EQ(ReadBytes(Path()), JoinCrLf(ReferenceLines(), 0, HeadLines));
}

TEST_F(EchoTest, HeadUsesTheSessionsDecimalSeparator)
{
    separator_ = ',';
    ASSERT_TRUE(WriteEchoHead(Path(), params_, separator_));
    const std::vector<std::string> lines = SplitCrLf(ReadBytes(Path()));
    ASSERT_EQ(lines.size(), HeadLines);
    EXPECT_EQ(lines[12], "    Temperature Dependency n = -0,02130 *T + 2,920");
    EXPECT_EQ(lines[25], "    Vapor Pressure(atm)  Ps = 4,182950 - (  1261,460 /(T + 221,982))");
    EXPECT_EQ(lines[50], "    Number of Layers                         =  10");
}

TEST_F(EchoTest, HeadFailsWithoutWritingWhenTheFileCannotBeCreated)
{
    params_.ResultFileName = dir_.file("missing/result.txt");
    EXPECT_FALSE(WriteEchoHead(Path(), params_, separator_));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

TEST_F(EchoTest, ZoneTwoBlockOfTheDefaultInputsEqualsTheReferenceFile)
{
    const std::string earlier = "earlier stages\r\n";
    testing::WriteBytes(Path(), earlier);
    testing::SetZone(params_, 100.0, 40.0, 40.0, 0.0, 40.0, 9.0);  // zone 2 defaults

    ASSERT_TRUE(AppendZoneEcho(Path(), params_, 2, separator_));

    const std::vector<std::string> reference = ReferenceLines();
    const auto zoneLine = std::find(reference.begin(), reference.end(), "  ZONE 2");
    ASSERT_NE(zoneLine, reference.end());
    const std::size_t blockStart = static_cast<std::size_t>(zoneLine - reference.begin()) - 2;
    EXPECT_EQ(ReadBytes(Path()), earlier + JoinCrLf(reference, blockStart, 12));
}

TEST_F(EchoTest, ZoneRuleIsAsLongAsTheZoneLine)
{
    const struct
    {
        int Zone;
        const char* Rule;
    } cases[] = {{2, "  ------"}, {9, "  ------"}, {10, "  -------"}, {14, "  -------"}};

    for (const auto& c : cases) {
        testing::WriteBytes(Path(), "");
        ASSERT_TRUE(AppendZoneEcho(Path(), params_, c.Zone, separator_));
        const std::vector<std::string> lines = SplitCrLf(ReadBytes(Path()));
        ASSERT_EQ(lines.size(), 12u) << "zone " << c.Zone;
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], c.Rule);
        EXPECT_EQ(lines[2], "  ZONE " + std::to_string(c.Zone));
        EXPECT_EQ(lines[3], c.Rule);
        EXPECT_EQ(lines[4], "    Zone Length                         (cm) =  180.0");
        EXPECT_EQ(lines[10], "");
        EXPECT_EQ(lines[11], "");
    }
}

TEST_F(EchoTest, ZoneBlockNeedsTheFileTheHeadCreated)
{
    // The file was deleted between stages: nothing is written, and no headless
    // file appears in its place.
    EXPECT_FALSE(AppendZoneEcho(Path(), params_, 2, separator_));
    EXPECT_FALSE(std::filesystem::exists(Path()));

    params_.ResultFileName = dir_.file("missing/result.txt");
    EXPECT_FALSE(AppendZoneEcho(Path(), params_, 3, separator_));
}

}  // namespace
}  // namespace velmora
