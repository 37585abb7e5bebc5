#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/DefaultInputs.h"
#include "support/TempDir.h"

namespace velmora::testing {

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

}  // namespace velmora::testing
