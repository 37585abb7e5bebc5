#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Host.h"
#include "app/Session.h"

namespace velmora::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-report-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary directory");
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Records what the core asks a host to show.
struct RecordingHost : Host {
    std::vector<std::string> Messages;

    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    void SetBusyCursor(bool) override {}
    void ShowFinishDialog() override {}
    void RefreshFileList() override {}
    std::optional<std::string> ChooseDataFile(const std::string&) override { return std::nullopt; }
};

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lines of a result file split at CR LF; a trailing piece without a line end is
// kept as a last element so that it shows up in comparisons.
inline std::vector<std::string> SplitCrLf(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    if (start < bytes.size()) {
        lines.push_back(bytes.substr(start));
    }
    return lines;
}

inline std::string JoinCrLf(const std::vector<std::string>& lines, std::size_t first, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = first; i < first + count && i < lines.size(); ++i) {
        bytes += lines[i];
        bytes += "\r\n";
    }
    return bytes;
}

inline std::vector<std::string> ReferenceLines()
{
    return SplitCrLf(ReadBytes(std::string(VELMORA_TEST_DATA_DIR) + "/default-result.txt"));
}

// The run parameters the input sheet's default texts give for zone 1 (zone fields
// are zone 1's), as the zone-1 read leaves them.
inline TRunParameters DefaultZone1Parameters()
{
    TRunParameters p;
    p.CoatingThickness = 0.0143;
    p.BaseFilmThickness = 0.01;
    p.SolventWeightRatio = 0.6;
    p.LineSpeed = 0.8;
    p.InitialTemperature = 20.0;
    p.ZoneLength = 180.0;
    p.OuterTemperature1 = 20.0;
    p.OuterTemperature2 = 20.0;
    p.GasSolventMolarRatio = 0.0;
    p.CoatingDensity = 1.0;
    p.CoatingSpecificHeat = 0.4;
    p.CoatingConductivity = 0.0005;
    p.FilmDensity = 1.37;
    p.FilmSpecificHeat = 0.3;
    p.FilmConductivity = 0.00069;
    p.HeatOfVaporization = 7600.0;
    p.SolventMolarWeight = 72.1;
    p.HeatTransCoeff1 = 9.0;
    p.HeatTransCoeff2 = 9.0;
    p.DiffusionC1 = 0.001;
    p.DiffusionC2 = -2000.0;
    p.CriticalWeightRatio = 0.25;
    p.ExponentSlope = -0.0213;
    p.ExponentIntercept = 2.92;
    p.VaporPressureA = 4.18295;
    p.VaporPressureB = 1261.46;
    p.VaporPressureC = 221.982;
    p.HOverKx = 10.0;
    p.ZIncrement = 5.0;
    p.LayerCount = 10;
    p.NodeCount = 21;
    p.ResultFileName = "result.txt";
    return p;
}

// Zone 2's default conditions over the zone-1 parameters.
inline void SetDefaultZone2(TRunParameters& p)
{
    p.ZoneLength = 100.0;
    p.OuterTemperature1 = 40.0;
    p.OuterTemperature2 = 40.0;
    p.GasSolventMolarRatio = 0.0;
    p.HeatTransCoeff1 = 40.0;
    p.HeatTransCoeff2 = 9.0;
}

}  // namespace velmora::test
