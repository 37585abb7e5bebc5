#pragma once

// Data files: reading one into the input sheet, with the loader's checks and messages, and
// writing the sheet as one.

#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFileLayout.h"
#include "input/InputSheet.h"
#include "input/MessageDetails.h"
#include "input/ZoneTable.h"

namespace velmora {

// The longest line a data file may hold, in bytes without its line end: far more than any
// label and value need, little enough that a file of one endless line cannot exhaust memory.
inline constexpr std::size_t MaxDataFileLineBytes = 64 * 1024;
// The length a line read too long is cut to: beyond a line and a carriage return of the most.
inline constexpr std::size_t TooLongLineBytes = MaxDataFileLineBytes + 2;

// Reads the first 112 lines of a data file: each line up to a line feed, a carriage
// return just before it belonging to the line end; lines past the end read empty.
// A line longer than MaxDataFileLineBytes stops the reading: it reads as its first
// TooLongLineBytes bytes (longer than any line kept whole), and the loader refuses the file
// as not a correct data file, naming that line.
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
    std::string Message;                // empty when loaded
    MessageDetails Details;             // for a file refused or not read: the line, or the system's reason
    std::vector<std::string> Warnings;  // what the user should know of a file that loaded
};

// Takes the value after the first "=" of every line into the enabled fields, zones 3 ...
// 14 as a chain up to the first empty zone length, and sets control.ZoneCount. Lines 109 ...
// 112, each told by its label, carry the material, its flammable limit and the design inputs:
// without a material (or with "builtin") the constant lines are dropped; with any other the
// ten constants are loaded and the material shows as its key while they are the library's.
// Refuses a file with a line that has no "=" ("\"<fileName>\" is not a correct data
// file!") and leaves the sheet and ZoneCount unchanged.
DataFileResult ApplyDataFile(const std::vector<std::string>& lines, const std::string& fileName, InputSheet& sheet,
                             TRunControl& control);

// Why the file at path cannot be read as a data file, in the system's words where it has
// them ("No such file or directory", "Permission denied") or "it is a directory" and the like.
std::string UnreadableReason(const std::string& path);

// Reads and applies the data file at path (made absolute for the messages).
// "Data file can not open!" when it cannot be read.
DataFileResult LoadDataFile(const std::string& path, InputSheet& sheet, TRunControl& control);

// Why the sheet's texts cannot be written as a data file that loads back to the same
// sheet, naming the field and the value; nothing when they can. A value is one line up to
// its first space, and the zones after the first one without a length are not read.
std::optional<std::string> UnwritableValue(const InputSheet& sheet);

// The sheet's texts as a data file: the 108 lines of DataFileLayout and the four after them, each "label = value"
// ending in CR LF, the values byte for byte as the sheet holds them (so numbers keep the
// session's decimal separator). Call it on a sheet UnwritableValue accepts.
std::string DataFileText(const InputSheet& sheet);

enum class DataFileSave {
    Saved,       // the file holds the sheet's texts
    Refused,     // a value would not load back the same: nothing was written
    NotWritten,  // the file could not be created or written
};

struct DataFileSaveResult
{
    DataFileSave Status = DataFileSave::Saved;
    std::string Message;  // empty when saved
};

// Writes the sheet as a data file at path, replacing a file of that name whole: a write
// that fails leaves the file that was there as it was.
DataFileSaveResult SaveDataFile(const std::string& path, const InputSheet& sheet);

}  // namespace velmora
