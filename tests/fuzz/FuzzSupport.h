#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataFile.h"

namespace velmora::fuzz {

// Ends the input as a finding when a property that must hold does not.
inline void Require(bool holds, const char* what)
{
    if (holds) {
        return;
    }
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}

// The data file's lines as the loader reads them from disk: each line up to a line feed,
// a carriage return just before it belonging to the line end, a last line without a line
// feed still counting, the first DataFileReadLineCount() lines only, every missing line empty; a
// line longer than MaxDataFileLineBytes ends the reading and reads empty.
inline std::vector<std::string> DataFileLines(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    while (!bytes.empty() && static_cast<int>(lines.size()) < DataFileReadLineCount()) {
        const auto lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        if (line.size() > MaxDataFileLineBytes + 1) {
            lines.emplace_back();  // an overlong line ends the reading and reads empty
            break;
        }
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
    }
    lines.resize(DataFileReadLineCount());
    return lines;
}

// A directory of this process's own for the files a target writes, removed at exit.
inline const std::string& ScratchDirectory()
{
    // Never destroyed, so that the exit handler below still finds it.
    static const std::string* const path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr, "a temporary directory can be created");
        return new std::string(pattern);
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(*path, ignored);
                                      })
                                      == 0;
    (void)removedAtExit;
    return *path;
}

}  // namespace velmora::fuzz
