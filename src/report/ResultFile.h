#pragma once

#include <string>
#include <string_view>

namespace velmora {

// The result file is never held open between stages: each stage opens it by name,
// writes whole lines (CR LF ends, bytes as given) and closes it again. The lines are
// gathered and go to the file in large writes, at the latest when it is closed.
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
    // Writes out what has been gathered; throws ResultWriteError on an error.
    void Flush();
    [[noreturn]] void Fail(const char* what);

    int fd_ = -1;
    std::string pending_;
    std::string path_;
};

}  // namespace velmora
