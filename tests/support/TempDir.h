/*
 * Gives tests a scratch directory on disk and helpers to write, read and compare files byte for
 * byte. TempDir owns the directory for its lifetime, so paths from file() or Write() are good only
 * while the object lives. Streams are opened in binary mode, so line endings reach the comparison
 * unchanged.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace velmora::testing {

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
        // mkdtemp creates the directory and overwrites the six X characters in place, so pattern
        // holds the real name only after this call.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary directory");
        }
        path_ = pattern;
    }
    // A copy would remove the same directory a second time, while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir()
    {
        // With an error_code, remove_all reports failure without throwing a filesystem_error out
        // of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes the bytes as the file name in this directory and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

inline std::string TempDir::Write(const std::string& name, const std::string& bytes) const
{
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace velmora::testing

#include <gtest/gtest.h>

namespace velmora::testing {

// Compares two result files, reporting the first line that differs rather than both files.
inline ::testing::AssertionResult SameText(const std::string& actual, const std::string& expected)
{
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t line = 1;
    std::size_t start = 0;
    const std::size_t n = std::min(actual.size(), expected.size());
    std::size_t i = 0;
    for (; i < n && actual[i] == expected[i]; ++i) {
        if (actual[i] == '\n') {
            ++line;
            start = i + 1;
        }
    }
    // start never exceeds either size, so substr cannot throw; without a further newline, npos
    // makes it run to the end.
    const auto lineAt = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
    return ::testing::AssertionFailure() << "files differ from line " << line << " (sizes " << actual.size() << " and "
                                         << expected.size() << ")\n  actual:   " << lineAt(actual)
                                         << "\n  expected: " << lineAt(expected);
}

}  // namespace velmora::testing
