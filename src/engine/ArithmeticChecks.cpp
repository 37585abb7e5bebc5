#include "engine/ArithmeticChecks.h"

#include <charconv>
#include <string>
#include <utility>

namespace velmora {

namespace {

std::string WithSeparator(const char* first, const char* last, char decimalSeparator)
{
    std::string text(first, last);
    for (char& c : text) {
        if (c == '.') {
            c = decimalSeparator;
        }
    }
    return text;
}

}  // namespace

std::string DescribeArithmeticFlags(int flags)
{
    std::string text;
    const auto add = [&text](const char* name) {
        if (!text.empty()) {
            text += " and ";
        }
        text += name;
    };
    if (flags & FE_DIVBYZERO) {
        add("division by zero");
    }
    if (flags & FE_INVALID) {
        add("invalid operation");
    }
    if (flags & FE_OVERFLOW) {
        add("overflow");
    }
    return text;
}

StepFault::StepFault(std::string detail, std::string advice, int node)
    : EngineFault((node >= 0 ? "At node " + std::to_string(node) + ": " : std::string()) + detail + " " + advice),
      detail_(std::move(detail)),
      advice_(std::move(advice)),
      node_(node)
{
}

std::string SmallerIncrementAdvice(double zIncrement, char decimalSeparator)
{
    return "The increment of z (" + MessageNumber(zIncrement, decimalSeparator)
           + " cm) is too large for the heat of this zone: try a smaller increment of z or more layers.";
}

std::string MessageNumber(double value, char decimalSeparator, int digits)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return WithSeparator(buffer, result.ptr, decimalSeparator);
}

std::string MessageFixed(double value, int decimals, char decimalSeparator)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc{}) {
        return MessageNumber(value, decimalSeparator);
    }
    return WithSeparator(buffer, result.ptr, decimalSeparator);
}

}  // namespace velmora
