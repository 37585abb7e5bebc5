#include "cli/VaryOption.h"

#include <cmath>
#include <string>

#include "cli/CommandLine.h"
#include "input/Conversion.h"
#include "input/FieldTable.h"
#include "input/SolventLibrary.h"

namespace velmora::cli {
namespace {

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        pieces.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

double RangeEnd(std::string_view text, std::string_view what)
{
    const double value = ParseNumber(text, what);
    if (!std::isfinite(value)) {
        throw BadUsage(std::string(what) + ": '" + std::string(text) + "' is not a finite number");
    }
    return value;
}

}  // namespace

SweepAxis ParseVary(std::string_view text, char decimalSeparator)
{
    const FieldOverride first = ParseOverride(text, "--vary");
    SweepAxis axis;
    axis.Name = std::string(text.substr(0, text.find('=')));
    axis.Field = first.Fields[0];
    axis.MoreFields.assign(first.Fields.begin() + 1, first.Fields.end());
    const std::string what = "--vary " + axis.Name;
    const std::vector<std::string> range = Split(first.Value, ':');
    if (range.size() == 3) {
        const double from = RangeEnd(range[0], what);
        const double to = RangeEnd(range[1], what);
        const int count = ParseCount(range[2], what);
        // Refused before the values are made: a count past the limit would take the memory
        // of a sweep that is refused anyway.
        if (static_cast<std::size_t>(count) > MaxSweepCases) {
            throw BadUsage(what + ": " + range[2] + " values are more than the " + std::to_string(MaxSweepCases)
                           + " cases one sweep takes");
        }
        // The values are from + (to - from) * i / (count - 1): ends too far apart for that
        // product give no number at all.
        if (!std::isfinite((to - from) * (count > 1 ? count - 1 : 1))) {
            throw BadUsage(what + ": the range from " + range[0] + " to " + range[1] + " is too wide to divide");
        }
        axis.Values = EvenlySpaced(from, to, count);
    } else if (range.size() == 1) {
        for (std::string& text : Split(first.Value, decimalSeparator == ',' ? ';' : ',')) {
            axis.Values.push_back(FieldValue::Written(std::move(text)));
        }
    } else {
        throw BadUsage("--vary " + std::string(text) + ": expected KEY=V1,V2,... or KEY=FROM:TO:COUNT");
    }
    if (axis.Field == SolventField) {
        for (const FieldValue& key : axis.Values) {
            if (auto unknown = UnknownMaterial(key.Shown(decimalSeparator), InstalledLibrary())) {
                throw BadUsage("--vary: " + *unknown);
            }
        }
    }
    return axis;
}

void CheckSweep(const std::vector<SweepAxis>& axes, Shard shard)
{
    if (const auto problem = SweepProblem(axes, shard)) {
        throw BadUsage("--vary: " + *problem);
    }
}

}  // namespace velmora::cli
