#include "datafile/DataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "input/FieldTable.h"
#include "input/SolventLibrary.h"
#include "report/OutputFile.h"

namespace velmora {

namespace {

// Closes the descriptor on every way out of the reader.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// The value of one data-file line: after the first "=", past the leading spaces, up to the
// next space. Only the space counts as a blank: a tab is kept, because the run's own number
// conversion decides what to make of it. Nothing when the line has no "=".
std::optional<std::string> ExtractValue(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(equals + 1);
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return std::string();
    }
    rest = rest.substr(start);
    return std::string(rest.substr(0, rest.find(' ')));
}

// The value of line 109 + i when it is the line the writer puts there, told by its label:
// files from before these lines may hold anything after line 108, and it stays ignored.
std::optional<std::string> ExtraValue(const std::vector<std::string>& lines, std::size_t i)
{
    const std::size_t index = static_cast<std::size_t>(DataFileLineCount) + i;
    if (index >= lines.size()) {
        return std::nullopt;
    }
    const std::string_view line = lines[index];
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view label = line.substr(0, equals);
    while (!label.empty() && label.back() == ' ') {
        label.remove_suffix(1);
    }
    while (!label.empty() && label.front() == ' ') {
        label.remove_prefix(1);
    }
    if (label != DataFileExtraLines()[i].Label) {
        return std::nullopt;
    }
    return ExtractValue(line);
}

}  // namespace

std::optional<std::vector<std::string>> ReadDataFileLines(const std::string& path)
{
    // O_NONBLOCK keeps the open itself from waiting on a pipe without a writer; anything
    // but a regular file is refused below before a byte is read.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return std::nullopt;
    }

    // Only regular files are data files. A directory cannot be read as text at all, and a
    // device or a pipe may never end (/dev/zero is one endless line), which would hang
    // the window; all of these are answered as a file that cannot be opened.
    struct stat info
    {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }

    std::vector<std::string> lines;
    lines.reserve(DataFileReadLineCount());
    std::string current;
    bool pendingLine = false;  // bytes seen since the last line feed
    std::array<char, 64 * 1024> buffer{};

    while (static_cast<int>(lines.size()) < DataFileReadLineCount()) {
        const ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }

        std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        while (!chunk.empty() && static_cast<int>(lines.size()) < DataFileReadLineCount()) {
            const auto lf = chunk.find('\n');
            if (lf == std::string_view::npos || current.size() + lf > MaxDataFileLineBytes + 1) {
                if (current.size() + std::min(lf, chunk.size()) > MaxDataFileLineBytes + 1) {
                    // No label and value are this long: the file is no data file, and the
                    // rest of it (which may never end) is not read. The line's start, one
                    // byte longer than any line kept whole, stands for it, and the loader
                    // refuses the file naming it.
                    current.append(chunk.substr(0, std::min(chunk.size(), TooLongLineBytes - current.size())));
                    lines.push_back(std::move(current));
                    lines.resize(DataFileReadLineCount());
                    return lines;
                }
                // A long line grows chunk by chunk; appending keeps the whole read linear.
                current.append(chunk);
                pendingLine = true;
                break;
            }
            current.append(chunk.substr(0, lf));
            // A CR right before the LF is part of the line end (files written on Windows);
            // any other CR is an ordinary byte of the line.
            if (!current.empty() && current.back() == '\r') {
                current.pop_back();
            }
            lines.push_back(std::move(current));
            current.clear();
            pendingLine = false;
            chunk.remove_prefix(lf + 1);
        }
    }

    // A last line without a line feed still counts.
    if (pendingLine && static_cast<int>(lines.size()) < DataFileReadLineCount()) {
        lines.push_back(std::move(current));
    }
    // Past the end of the file every further line reads empty.
    lines.resize(DataFileReadLineCount());
    return lines;
}

namespace {

// Which line has no "=", and what it holds (its start, for a long one).
std::string MissingValueDetail(const std::vector<std::string>& lines, int index)
{
    const std::string number = std::to_string(index + 1);
    int read = static_cast<int>(lines.size());
    while (read > 0 && lines[static_cast<std::size_t>(read) - 1].empty()) {
        --read;
    }
    if (index >= read) {
        return "line " + number + " is missing: the file ends after line " + std::to_string(read);
    }
    std::string text = lines[static_cast<std::size_t>(index)];
    if (text.size() > 80) {
        text = text.substr(0, 80) + "...";
    }
    return "line " + number + " has no \"=\": \"" + text + "\"";
}

}  // namespace

DataFileResult ApplyDataFile(const std::vector<std::string>& lines, const std::string& fileName, InputSheet& sheet,
                             TRunControl& control)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() >= TooLongLineBytes) {
            return {DataFileLoad::Refused,
                    "\"" + fileName + "\" is not a correct data file!",
                    {0,
                     {"line " + std::to_string(i + 1) + " is longer than " + std::to_string(MaxDataFileLineBytes)
                          + " bytes: \"" + lines[i].substr(0, 80) + "...\"",
                      "a data file has 108 lines, each a label, \"=\" and a value"}},
                    {}};
        }
    }
    // Every value is taken before anything is set, so a refused file leaves the sheet as it was.
    std::array<std::string, DataFileLineCount> values;
    for (int i = 0; i < DataFileLineCount; ++i) {
        const std::string_view line =
            i < static_cast<int>(lines.size()) ? std::string_view(lines[i]) : std::string_view();
        auto value = ExtractValue(line);
        if (!value) {
            return {DataFileLoad::Refused, "\"" + fileName + "\" is not a correct data file!",
                    {0, {MissingValueDetail(lines, i), "a data file has 108 lines, each a label, \"=\" and a value"}},
                    {}};
        }
        values[i] = std::move(*value);
    }

    // The material decides whether the constant lines count. Without line 109, or with
    // "builtin", the sheet's own constants stay and the constant lines are dropped (their
    // fields are disabled), as they always were. Any other material takes the file's
    // numbers, never the library's, so that the file runs the same wherever it is opened.
    const SolventLibrary* library = InstalledLibrary();
    const std::string material = ExtraValue(lines, 0).value_or(std::string());
    if (IsBuiltinMaterial(material)) {
        ChooseMaterial(sheet, BuiltinMaterial, library);
    } else {
        sheet.setText(SolventField, std::string(CustomMaterial));
    }

    const auto layout = DataFileLayout();
    for (int i = 0; i < FirstZoneLineIndex; ++i) {
        const int field = layout[i].Field;
        if (sheet.isEnabled(field)) {
            sheet.setText(field, values[i]);
        }
    }

    DataFileResult result;
    if (!IsBuiltinMaterial(material)) {
        // A key whose numbers are the library's shows as that key; edited numbers are custom.
        sheet.setText(SolventField, MaterialOfConstants(sheet, material, library));
        if (material != CustomMaterial && (library == nullptr || library->Find(material) == nullptr)) {
            result.Warnings.push_back("The data file names the solvent \"" + material
                                      + "\", which the solvent library here does not hold; its constants are "
                                        "loaded from the file as a custom material.");
        }
    }
    // The flammable limit is an ordinary field: loaded when the line is there, else the
    // material's. The design inputs take their defaults when the file has no line for them.
    if (auto lfl = ExtraValue(lines, 1)) {
        sheet.setText(SolventLflField, *lfl);
    }
    for (std::size_t i = 2; i < DataFileExtraLines().size(); ++i) {
        const int field = DataFileExtraLines()[i].Field;
        sheet.setText(field, ExtraValue(lines, i).value_or(DefaultText(Field(field), sheet.decimalSeparator())));
    }

    // Zones 3 ... 14 are a chain: the first zone without a length ends the oven, and every
    // zone from there on is emptied so that no stale zone from an earlier load stays behind.
    control.ZoneCount = 2;
    bool chainBroken = false;
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        const int first = FirstZoneLineIndex + ZoneTextsPerRow * (zone - FirstTableZone);
        if (!chainBroken && !values[first].empty()) {
            for (int i = 0; i < ZoneTextsPerRow; ++i) {
                const int field = layout[first + i].Field;
                if (sheet.isEnabled(field)) {
                    sheet.setText(field, values[first + i]);
                }
            }
            control.ZoneCount = zone;
        } else {
            chainBroken = true;
            for (int i = 0; i < ZoneTextsPerRow; ++i) {
                sheet.setText(layout[first + i].Field, std::string());
            }
        }
    }
    return result;
}

std::string UnreadableReason(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        return std::generic_category().message(errno);
    }
    struct stat info
    {};
    if (::fstat(file.get(), &info) != 0) {
        return std::generic_category().message(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "it is a directory";
    }
    if (!S_ISREG(info.st_mode)) {
        return "it is not a regular file (a device, a pipe or a socket)";
    }
    return "it could not be read";
}

DataFileResult LoadDataFile(const std::string& path, InputSheet& sheet, TRunControl& control)
{
    // The refusal names the file as the user would find it again: absolute, but with any
    // symbolic link left as given rather than resolved.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string fileName = error ? path : absolute.string();

    const auto lines = ReadDataFileLines(fileName);
    if (!lines) {
        return {DataFileLoad::NotOpened,
                "Data file can not open!",
                {0, {"file: \"" + fileName + "\"", "reason: " + UnreadableReason(fileName)}},
                {}};
    }
    return ApplyDataFile(*lines, fileName, sheet, control);
}

namespace {

// The text in double quotes, for the messages of the writer.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

}  // namespace

std::optional<std::string> UnwritableValue(const InputSheet& sheet)
{
    const auto layout = DataFileLayout();
    std::vector<DataFileLine> written(layout.begin(), layout.end());
    written.insert(written.end(), DataFileExtraLines().begin(), DataFileExtraLines().end());
    for (const DataFileLine& line : written) {
        const std::string value = sheet.text(line.Field);
        if (value.find_first_of("\r\n") != std::string::npos) {
            return "Can not save the data file: " + Quoted(line.Label)
                   + " holds a line break, and a value in a data file is a single line.";
        }
        if (value.find(' ') != std::string::npos) {
            return "Can not save the data file: " + Quoted(line.Label) + " holds " + Quoted(value)
                   + ", and a value in a data file ends at its first space.";
        }
    }

    // The loader takes zones 3 ... 14 up to the first one without a length and empties the
    // rest, so nothing may stand in that zone or after it.
    for (int zone = FirstTableZone; zone <= LastZone; ++zone) {
        const int first = FirstZoneLineIndex + ZoneTextsPerRow * (zone - FirstTableZone);
        if (!sheet.text(layout[first].Field).empty()) {
            continue;
        }
        for (int i = first + 1; i < DataFileLineCount; ++i) {
            const std::string value = sheet.text(layout[i].Field);
            if (!value.empty()) {
                return "Can not save the data file: " + Quoted(layout[i].Label) + " holds " + Quoted(value)
                       + ", but zone " + std::to_string(zone)
                       + " has no length, and a data file ends the oven at the first zone without one. Give zone "
                       + std::to_string(zone) + " a length or empty the fields after it.";
            }
        }
        break;
    }
    return std::nullopt;
}

std::string DataFileText(const InputSheet& sheet)
{
    std::string text;
    const auto append = [&](const DataFileLine& line, const std::string& value) {
        text.append(line.Label);
        text.append(" = ");
        text.append(value);
        text.append("\r\n");
    };
    for (const DataFileLine& line : DataFileLayout()) {
        append(line, sheet.text(line.Field));
    }
    for (const DataFileLine& line : DataFileExtraLines()) {
        const std::string value = sheet.text(line.Field);
        append(line, line.Field == SolventField && IsBuiltinMaterial(value) ? std::string(BuiltinMaterial) : value);
    }
    return text;
}

DataFileSaveResult SaveDataFile(const std::string& path, const InputSheet& sheet)
{
    if (auto problem = UnwritableValue(sheet)) {
        return {DataFileSave::Refused, std::move(*problem)};
    }
    try {
        WriteOutputFile(path, DataFileText(sheet));
    } catch (const OutputFileError& error) {
        return {DataFileSave::NotWritten, "Can not write the data file " + Quoted(path) + ": " + error.Reason()};
    }
    return {};
}

}  // namespace velmora
