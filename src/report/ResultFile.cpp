#include "report/ResultFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "engine/Faults.h"
#include "report/OutputFile.h"
#include "report/TempFiles.h"

namespace velmora {

namespace {

// Opens the result file for writing. Every stage after the head continues a file that
// the head created; if it has gone meanwhile, appending must fail rather than start a new,
// headless file. A pipe or a socket is no result file: opening one would wait for a
// reader, so it is opened without waiting and refused. Devices such as /dev/full are
// files to write to and stay allowed; for them the descriptor goes back to blocking
// writes (a regular file's writes block whatever the flag says).
int OpenResultFile(const std::string& path, ResultFile::Mode mode)
{
    const int flags = mode == ResultFile::Mode::Create ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return -1;
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)
        || (!S_ISREG(info.st_mode) && ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gathered lines go out once this much has piled up.
constexpr std::size_t FlushThreshold = 64 * 1024;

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
    // Left without Close (an exception on its way): what was gathered still goes out if
    // it can, as the lines of a stage that failed later stay in the file.
    if (fd_ >= 0) {
        try {
            Flush();
        } catch (const ResultWriteError&) {
            // the error that ends the stage is already on its way
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
}

bool ResultFile::Open(const std::string& path, Mode mode)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    pending_.clear();
    fd_ = OpenResultFile(path, mode);
    if (fd_ < 0) {
        return false;
    }
    path_ = path;
    // Room for all that is gathered before a write, taken once.
    pending_.reserve(FlushThreshold + 4096);
    return true;
}

void ResultFile::WriteLine(std::string_view text)
{
    if (fd_ < 0) {
        errno = EBADF;
        Fail("write");
    }
    pending_.append(text);
    pending_.append("\r\n");
    if (pending_.size() >= FlushThreshold) {
        Flush();
    }
}

void ResultFile::Flush()
{
    std::size_t written = 0;
    while (written < pending_.size()) {
        const ssize_t count = ::write(fd_, pending_.data() + written, pending_.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail("write");
        }
        written += static_cast<std::size_t>(count);
    }
    pending_.clear();
}

void ResultFile::Close()
{
    if (fd_ < 0) {
        return;
    }
    Flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        throw ResultWriteError("Can not write the result file " + path_ + ": " + ErrorText(error));
    }
}

void ResultFile::Fail(const char* what)
{
    const int error = errno;
    // The lines that reached the file stay. The handle and what is still gathered are
    // given up at once, so nothing more is written after the error.
    pending_.clear();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    throw ResultWriteError("Can not " + std::string(what) + " the result file " + path_ + ": " + ErrorText(error));
}

ResultFileTarget::ResultFileTarget() = default;

ResultFileTarget::~ResultFileTarget()
{
    Discard();
}

void ResultFileTarget::Begin(const std::string& path)
{
    Discard();
    write_ = path;
    target_ = ResolvedPath(path);
    struct stat info
    {};
    if (::stat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return;  // a device, or a file kind the stages' own open refuses with its reason
    }
    RemoveStaleTemporaries(target_);
    std::string temp = TemporaryNameBeside(target_);
    // Registered before it exists, so that no signal finds it unregistered; the name holds
    // this process's id, so no other process's file can be under it.
    registration_ = std::make_unique<TemporaryRegistration>(temp);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        registration_.reset();
        return;  // written directly: its open says why when that fails too
    }
    ::close(fd);
    temp_ = std::move(temp);
    write_ = temp_;
}

bool ResultFileTarget::Finish()
{
    if (temp_.empty()) {
        return true;
    }
    // The lines reach the disk before the file takes the target's place, as every other
    // output's do: after a crash the target holds either its old lines or all the new ones.
    const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        Discard();
        errno = error;
        return false;
    }
    ::close(fd);
    struct stat old
    {};
    if (::stat(target_.c_str(), &old) == 0) {
        ::chmod(temp_.c_str(), old.st_mode & 07777);
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Discard();
        errno = error;
        return false;
    }
    temp_.clear();
    registration_.reset();
    return true;
}

void ResultFileTarget::Discard()
{
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
    registration_.reset();
}

ResultFileLock::~ResultFileLock()
{
    Release();
}

ResultFileLock::Outcome ResultFileLock::Acquire(const std::string& path, std::chrono::milliseconds wait)
{
    Release();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return Outcome::NotOpened;
    }
    struct stat info
    {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Outcome::Locked;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            const bool busy = error == EWOULDBLOCK || error == EINTR;
            ::close(fd);
            return busy ? Outcome::Busy : Outcome::NotOpened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The run that held it may have put its finished file in this one's place: the lock
    // belongs on the file the name holds now.
    struct stat now
    {};
    if (::stat(path.c_str(), &now) == 0 && (now.st_dev != info.st_dev || now.st_ino != info.st_ino)
        && std::chrono::steady_clock::now() < deadline) {
        ::close(fd);
        return Acquire(
            path, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    }
    fd_ = fd;
    return Outcome::Locked;
}

void ResultFileLock::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor of the open file lets the lock go
        fd_ = -1;
    }
}

}  // namespace velmora
