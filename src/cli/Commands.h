#pragma once

// The velmora commands, one function each (one file each in this folder), called by main.

#include <string_view>
#include <vector>

namespace velmora::cli {

// Each command takes the arguments after its name and returns the exit status.
int RunMain(std::vector<std::string_view> args);
int InputsMain(std::vector<std::string_view> args);
int FieldsMain(std::vector<std::string_view> args);
int SweepMain(std::vector<std::string_view> args);
int MaxSpeedMain(std::vector<std::string_view> args);
int CheckAccuracyMain(std::vector<std::string_view> args);
int OptimizeMain(std::vector<std::string_view> args);
int ChartMain(std::vector<std::string_view> args);
int SolventsMain(std::vector<std::string_view> args);
// uncertainty studies
int UncertaintyMain(std::vector<std::string_view> args);
// Fitting constants to measurements.
int FitMain(std::vector<std::string_view> args);

}  // namespace velmora::cli
