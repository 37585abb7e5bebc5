#include "report/Numbers.h"

#include <algorithm>
#include <charconv>

namespace velmora {

std::string ShortestNumber(double value, char decimalSeparator)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    std::replace(text.begin(), text.end(), '.', decimalSeparator);
    return text;
}

}  // namespace velmora
