#pragma once

// CSV lines (RFC 4180) for the exports.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One field of a CSV line (RFC 4180): quoted when it holds a comma, a quote, a CR or an
// LF, with every quote doubled.
std::string CsvField(std::string_view text);

// The fields as one CSV line ending in CR LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace velmora
