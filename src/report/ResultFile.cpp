#include "report/ResultFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Faults.h"

namespace velmora {

namespace {

// Opens the result file for writing. Every stage after the head continues a file that
// the head created; if it has gone meanwhile, appending must fail rather than start a new,
// headless file. A pipe or a socket is no result file: opening one would wait for a
// reader, so it is opened without waiting and refused (devices such as /dev/full are
// files to write to and stay allowed).
std::FILE* OpenResultFile(const std::string& path, ResultFile::Mode mode)
{
    const int flags = mode == ResultFile::Mode::Create ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)
        || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode == ResultFile::Mode::Create ? "wb" : "ab");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

// The text of an error number. strerror_r, unlike strerror, is safe in threads; the GNU
// form returns the text, the POSIX form fills the buffer and returns 0.
[[maybe_unused]] std::string ErrorTextOf(const char* text, const char*)
{
    return text;
}
[[maybe_unused]] std::string ErrorTextOf(int result, const char* buffer)
{
    return result == 0 ? std::string(buffer) : "I/O error";
}

std::string ErrorText(int error)
{
    char buffer[256] = "";
    return ErrorTextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace

ResultFile::~ResultFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool ResultFile::Open(const std::string& path, Mode mode)
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    file_ = OpenResultFile(path, mode);
    if (file_ == nullptr) {
        return false;
    }
    path_ = path;
    return true;
}

void ResultFile::WriteLine(std::string_view text)
{
    if (file_ == nullptr) {
        errno = EBADF;
        Fail("write");
    }
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        Fail("write");
    }
    if (std::fwrite("\r\n", 1, 2, file_) != 2) {
        Fail("write");
    }
}

void ResultFile::Close()
{
    if (file_ == nullptr) {
        return;
    }
    if (std::fflush(file_) != 0) {
        Fail("write");
    }
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0) {
        const int error = errno;
        throw ResultWriteError("Can not write the result file " + path_ + ": " + ErrorText(error));
    }
}

void ResultFile::Fail(const char* what)
{
    const int error = errno;
    // The lines that reached the file stay. The handle is given up at once (its last
    // attempt to flush may fail as well), so nothing more is written after the error.
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    throw ResultWriteError("Can not " + std::string(what) + " the result file " + path_ + ": " + ErrorText(error));
}

}  // namespace velmora
