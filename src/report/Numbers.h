#pragma once

// Numbers as the exports write them: the shortest text that reads back to the same double.

#include <string>

namespace velmora {

// The shortest text that reads back to the same double ("0.1", "1e-05", "20"), written with
// the decimal separator given: numbers in exports, in JSON and in the texts of the sheet.
std::string ShortestNumber(double value, char decimalSeparator = '.');

}  // namespace velmora
