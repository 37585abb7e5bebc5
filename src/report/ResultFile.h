#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velmora {

// The result file is never held open between stages: each stage opens it by name,
// writes whole lines (CR LF ends, bytes as given) and closes it again.
class ResultFile
{
public:
    enum class Mode {
        Create,
        Append
    };

    ResultFile() = default;
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;
    ~ResultFile();

    // Creates (truncating) or opens for appending. False when that is impossible;
    // nothing has been written then, and a file that existed is left as it was.
    [[nodiscard]] bool Open(const std::string& path, Mode mode);

    // Writes text followed by CR LF. Throws ResultWriteError naming the I/O error.
    void WriteLine(std::string_view text);

    // Flushes and closes. Throws ResultWriteError naming the I/O error.
    void Close();

private:
    void Fail(const char* what);

    std::FILE* file_ = nullptr;
    std::string path_;
};

}  // namespace velmora
