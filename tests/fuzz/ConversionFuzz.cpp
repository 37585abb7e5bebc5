// Fuzzed bytes as a field text, through both number conversions.

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#include "FuzzSupport.h"
#include "input/Conversion.h"

using namespace velmora;

namespace {

bool Same(std::optional<double> a, std::optional<double> b)
{
    return a.has_value() == b.has_value()
           && (!a || std::bit_cast<std::uint64_t>(*a) == std::bit_cast<std::uint64_t>(*b));
}

// "0", or an optional minus and digits without a leading zero: how std::to_string writes an int.
bool Canonical(std::string_view text)
{
    const std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    return digits == "0" ? text == "0" : digits[0] != '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto point = TextToFloat(text, '.');
    const auto comma = TextToFloat(text, ',');
    for (const auto& value : {point, comma}) {
        fuzz::Require(!value || std::isfinite(*value), "a value is finite");
    }

    // Only the separator tells the two apart, and blanks around a number do not count.
    std::string swapped = text;
    std::replace(swapped.begin(), swapped.end(), '.', ',');
    if (text.find(',') == std::string::npos) {
        fuzz::Require(Same(TextToFloat(swapped, ','), point), "',' reads as '.'");
    }
    fuzz::Require(Same(TextToFloat(" " + text + " ", '.'), point), "surrounding blanks do not count");

    const auto whole = TextToInt(text);
    if (whole) {
        fuzz::Require(Same(point, double(*whole)) || (*whole == 0 && point == 0.0),
                      "a whole number reads as a decimal");
        fuzz::Require(TextToInt(std::to_string(*whole)) == whole, "a whole number round-trips");
        if (Canonical(text)) {
            fuzz::Require(std::to_string(*whole) == text, "a canonical text round-trips");
        }
    } else if (Canonical(text)) {
        fuzz::Require(text.size() - text.starts_with('-') >= 10, "a canonical text of up to 9 digits converts");
    }
    return 0;
}
