// Fuzzed bytes as the argument of velmora sweep's --vary, then the checks of the sweep.

#include <algorithm>
#include <cmath>
#include <string>

#include "FuzzSupport.h"
#include "app/Studies.h"
#include "cli/CommandLine.h"
#include "cli/VaryOption.h"
#include "input/Conversion.h"

using namespace velmora;

constexpr std::int32_t MaxFuzzedRangeCount = 100000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A range of millions of values is legal and made in full, which takes more memory than
    // the fuzzer allows under the address checks: such counts are skipped (those past the
    // sweep's limit are refused before any value is made, and stay in).
    const std::size_t lastColon = text.rfind(':');
    if (lastColon != std::string::npos && std::count(text.begin(), text.end(), ':') >= 2) {
        const std::optional<std::int32_t> count = TextToInt(std::string_view(text).substr(lastColon + 1));
        if (count && *count > MaxFuzzedRangeCount && static_cast<std::size_t>(*count) <= MaxSweepCases) {
            return 0;
        }
    }
    for (const char separator : {'.', ','}) {
        SweepAxis axis;
        try {
            axis = cli::ParseVary(text, separator);
        } catch (const cli::BadUsage& problem) {
            fuzz::Require(*problem.what() != '\0', "a refusal says what is wrong");
            continue;
        }
        fuzz::Require(!axis.Values.empty(), "an axis has at least one value");
        fuzz::Require(text.compare(0, axis.Name.size() + 1, axis.Name + "=") == 0, "the axis is named as given");
        // A range's values are finite numbers, and their texts read back to them.
        const std::string value = text.substr(axis.Name.size() + 1);
        if (std::count(value.begin(), value.end(), ':') == 2) {
            for (const FieldValue& v : axis.Values) {
                fuzz::Require(v.Number && std::isfinite(*v.Number), "a range gives finite numbers");
                fuzz::Require(TextToFloat(v.Shown(separator), separator) == v.Number, "its text reads back to it");
            }
        }
        // Twice the same axis is always refused (checked on short axes: copying long ones
        // only slows the fuzzing down).
        if (axis.Values.size() <= 1000) {
            try {
                cli::CheckSweep({axis, axis}, Shard{});
                fuzz::Require(false, "a field varied twice is refused");
            } catch (const cli::BadUsage&) {
            }
        }
        try {
            cli::CheckSweep({axis}, Shard{});
            fuzz::Require(axis.Values.size() <= MaxSweepCases, "a sweep within the limit passes");
        } catch (const cli::BadUsage&) {
            fuzz::Require(axis.Values.size() > MaxSweepCases, "only a sweep past the limit is refused");
        }
    }
    return 0;
}
