#pragma once

#include <optional>
#include <string>
#include <vector>

#include "input/InputSheet.h"
#include "input/ZoneTable.h"

namespace velmora {

inline constexpr int DataFileLineCount = 108;

// Reads the first 108 lines of a data file: each line up to a line feed, a carriage
// return just before it belonging to the line end; lines past the end read empty.
// Nothing when the file cannot be opened or read (missing, no access, a read error), or
// is not a regular file (a directory, a device, a pipe).
std::optional<std::vector<std::string>> ReadDataFileLines(const std::string& path);

enum class DataFileLoad {
    Loaded,     // the sheet holds the file's values
    Refused,    // a line without "=": the sheet is unchanged
    NotOpened,  // the file could not be opened or read: the sheet is unchanged
};

// How a load went, with the message for the user when it did not.
struct DataFileResult
{
    DataFileLoad Status = DataFileLoad::Loaded;
    std::string Message;  // empty when loaded
};

// Takes the value after the first "=" of every line into the enabled fields, zones 3 ...
// 14 as a chain up to the first empty zone length, and sets control.ZoneCount.
// Refuses a file with a line that has no "=" ("\"<fileName>\" is not a correct data
// file!") and leaves the sheet and ZoneCount unchanged.
DataFileResult ApplyDataFile(const std::vector<std::string>& lines, const std::string& fileName, InputSheet& sheet,
                             TRunControl& control);

// Reads and applies the data file at path (made absolute for the messages).
// "Data file can not open!" when it cannot be read.
DataFileResult LoadDataFile(const std::string& path, InputSheet& sheet, TRunControl& control);

}  // namespace velmora
