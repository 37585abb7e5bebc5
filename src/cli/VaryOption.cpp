#include "cli/VaryOption.h"

#include "app/Ranges.h"
#include "cli/CommandLine.h"

namespace velmora::cli {

SweepAxis ParseVary(std::string_view text, char decimalSeparator)
{
    try {
        return ParseSweepAxis(text, {'.', decimalSeparator});
    } catch (const RangeError& problem) {
        throw BadUsage(problem.From("--vary"));
    }
}

OptimizeVariable ParseBounds(std::string_view text)
{
    try {
        return ParseOptimizeBounds(text, RangeSyntax{});
    } catch (const RangeError& problem) {
        throw BadUsage(problem.From("--vary"));
    }
}

void CheckSweep(const std::vector<SweepAxis>& axes, Shard shard)
{
    if (const auto problem = SweepProblem(axes, shard)) {
        throw BadUsage("--vary: " + *problem);
    }
}

}  // namespace velmora::cli
