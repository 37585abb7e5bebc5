#pragma once

// What `velmora chart` is asked to draw. The velmora program reads it to refuse a bad
// command line before it hands over to the chart program, and the chart program reads the
// same arguments with the same code, so both say the same of them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Case.h"
#include "app/Studies.h"

namespace velmora::cli {

// The most cases one chart overlays.
inline constexpr std::size_t MaxChartCases = 6;

struct ChartRequest
{
    enum class Kind {
        Curve,
        Profiles,
        Map,
        Oven
    };

    Case Inputs;
    std::string Output;  // .png or .svg
    Kind Chart = Kind::Curve;
    std::optional<int> Width;  // px; the chart's own export size when absent
    std::optional<int> Height;
    bool LogRatio = false;
    std::optional<double> TargetResidual;
    // --vary: the cases overlaid, each the inputs with the axis's field set to one of its values.
    std::optional<SweepAxis> Vary;
    // --vary given twice: the map of the sweep of the two fields, the first down, the second across.
    std::vector<SweepAxis> MapAxes;
    // --uncertainty: the charts of an uncertainty study, drawn from its summary; no case runs.
    std::optional<std::string> UncertaintySummary;
};

extern const char* const ChartUsage;

// Whether the path ends in .png or .svg (in any case), the suffixes that choose a chart's format.
bool ChartFileNamed(std::string_view path);

// Reads the arguments of `velmora chart` into the request. The exit status when the
// command is done already: help shown, or a usage error reported on stderr.
std::optional<int> ReadChartRequest(std::vector<std::string_view> argv, ChartRequest& request);

}  // namespace velmora::cli
