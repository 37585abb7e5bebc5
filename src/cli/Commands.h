#pragma once

#include <string_view>
#include <vector>

namespace velmora::cli {

// Each command takes the arguments after its name and returns the exit status.
int RunMain(std::vector<std::string_view> args);
int ChartMain(std::vector<std::string_view> args);

}  // namespace velmora::cli
