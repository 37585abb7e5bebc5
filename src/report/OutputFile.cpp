#include "report/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "report/TempFiles.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;

std::string ErrorText(int error)
{
    return std::generic_category().message(error);
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

}  // namespace

// A link whose target does not exist yet is followed too: the output is written through
// it, to where it points, as for a link to a file that exists (not in the link's place).
std::string ResolvedPath(const std::string& path)
{
    std::error_code error;
    fs::path at = fs::absolute(path, error);
    if (error) {
        return path;
    }
    for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(at, error)); ++hop) {
        const fs::path to = fs::read_symlink(at, error);
        if (error) {
            break;
        }
        at = (to.is_absolute() ? to : at.parent_path() / to).lexically_normal();
    }
    const fs::path resolved = fs::weakly_canonical(at, error);
    return error ? at.string() : resolved.string();
}

namespace {

// Why a file of this kind cannot take an output; nothing for a regular file or a device.
const char* RefusedKind(mode_t mode)
{
    if (S_ISFIFO(mode)) {
        return "Is a FIFO (named pipe), which would wait for a reader";
    }
    if (S_ISSOCK(mode)) {
        return "Is a socket";
    }
    if (S_ISDIR(mode)) {
        return "Is a directory";
    }
    return nullptr;
}

bool IsDevice(mode_t mode)
{
    return S_ISCHR(mode) || S_ISBLK(mode);
}

// Creates a file that no one else has, beside the target and named for it (see
// TemporaryNameBeside). The mode 0666 goes through the umask as a new file's would.
// It is registered before it exists, so that no signal finds it unregistered (the name
// holds this process's id: no other process's file is under it).
int CreateBeside(const std::string& target, std::string& temp, std::unique_ptr<TemporaryRegistration>& registration)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryNameBeside(target);
        registration = std::make_unique<TemporaryRegistration>(temp);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            return fd;
        }
        const int error = errno;
        registration.reset();
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// Renames from to to unless to exists. False with errno set otherwise (EEXIST when taken).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a hard link fails if the name is taken.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

// Why an unfinished output may not be kept under path; nothing when it may.
std::optional<std::string> KeptNameProblem(const std::string& path, const std::vector<NamedPath>& others)
{
    for (const NamedPath& other : others) {
        if (SameTarget(path, other.Path)) {
            return "it is the " + other.Role + " " + Quoted(other.Path);
        }
    }
    struct stat info
    {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? "it is a directory" : "it is not a regular file";
    }
    return std::nullopt;
}

}  // namespace

bool SameTarget(const std::string& a, const std::string& b)
{
    struct stat x
    {
    }, y{};
    if (::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    }
    return ResolvedPath(a) == ResolvedPath(b);
}

std::optional<std::string> OutputConflict(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const NamedPath& out = outputs[i];
        for (const NamedPath& in : inputs) {
            if (SameTarget(out.Path, in.Path)) {
                return "the " + out.Role + " " + Quoted(out.Path) + " is the " + in.Role + " " + Quoted(in.Path)
                       + "; writing it would destroy the " + in.Role + ". Name another file.";
            }
        }
        for (std::size_t j = 0; j < i; ++j) {
            // Two writes to one device are no loss (the output of both goes to /dev/null).
            struct stat info
            {};
            const bool device = ::stat(out.Path.c_str(), &info) == 0 && IsDevice(info.st_mode);
            if (!device && SameTarget(out.Path, outputs[j].Path)) {
                return "the " + out.Role + " " + Quoted(out.Path) + " is also the " + outputs[j].Role + " "
                       + Quoted(outputs[j].Path) + "; one would overwrite the other. Name another file.";
            }
        }
    }
    return std::nullopt;
}

OutputFile::OutputFile(const std::string& path)
    : path_(path),
      target_(ResolvedPath(path))
{
    struct stat info
    {};
    if (::stat(target_.c_str(), &info) == 0) {
        if (const char* kind = RefusedKind(info.st_mode)) {
            throw OutputFileError(path_, kind);
        }
        if (IsDevice(info.st_mode)) {
            device_ = true;
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                Fail(path_, errno);
            }
            return;
        }
    }
    RemoveStaleTemporaries(target_);
    // A file created and removed again proves the directory takes the output. The real
    // temporary file comes with the first bytes, so that a command ended by a signal before
    // it writes leaves nothing behind.
    Begin();
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    temp_.clear();
    registration_.reset();
}

void OutputFile::Begin()
{
    if (fd_ >= 0) {
        return;
    }
    if (device_) {
        Fail(path_, EBADF);  // written and closed already
    }
    fd_ = CreateBeside(target_, temp_, registration_);
    if (fd_ < 0) {
        const int error = errno;
        temp_.clear();
        Fail(path_, error);
    }
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
    }
    registration_.reset();
}

void OutputFile::Fail(const std::string& path, int error)
{
    throw OutputFileError(path, ErrorText(error));
}

void OutputFile::Write(std::string_view bytes)
{
    Begin();
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd_, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail(path_, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
}

void OutputFile::Flush()
{
    if (flushed_) {
        return;
    }
    Begin();  // an empty output is still a file
    // A device may not sync (a terminal, /dev/null): its bytes are written, which is all.
    if (::fsync(fd_) != 0 && !(device_ && (errno == EINVAL || errno == EROFS || errno == ENOTSUP))) {
        Fail(path_, errno);
    }
    // A file that was there keeps its permissions; a new one has the umask's. Set now, so
    // that putting the file in place is the rename alone.
    struct stat old
    {};
    if (!device_ && ::stat(target_.c_str(), &old) == 0) {
        ::fchmod(fd_, old.st_mode & 07777);
    }
    const int fd = fd_;
    fd_ = -1;
    flushed_ = true;
    if (::close(fd) != 0 && errno != EINTR) {
        Fail(path_, errno);
    }
}

void OutputFile::Prepare()
{
    Flush();
}

void OutputFile::Commit()
{
    Flush();
    if (device_) {
        return;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        Fail(path_, errno);
    }
    temp_.clear();
    registration_.reset();
}

OutputFile::Kept OutputFile::KeepAs(const std::string& preferred, const std::vector<NamedPath>& others)
{
    Kept kept;
    try {
        Flush();
    } catch (const OutputFileError& error) {
        kept.Problem = error.what();
    }
    if (device_) {
        kept.Path = path_;
        return kept;
    }
    // Whatever happens below, the bytes stay on disk under some name: never removed.
    kept.Path = temp_;
    temp_.clear();
    registration_.reset();
    if (kept.Problem) {
        return kept;
    }
    const auto passedOver = KeptNameProblem(preferred, others);
    if (!passedOver) {
        if (::rename(kept.Path.c_str(), preferred.c_str()) == 0) {
            kept.Path = preferred;
            return kept;
        }
        kept.PassedOver = Quoted(preferred) + ": " + ErrorText(errno);
    } else {
        kept.PassedOver = Quoted(preferred) + " was not used: " + *passedOver;
    }
    // The first free name after it: "OUT.partial.1", "OUT.partial.2", ...
    for (int n = 1; n <= 1000; ++n) {
        const std::string name = preferred + "." + std::to_string(n);
        if (!KeptNameProblem(name, others) && RenameNoReplace(kept.Path, name)) {
            kept.Path = name;
            return kept;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    return kept;  // left where it was written, which is said
}

void WriteOutputFile(const std::string& path, std::string_view bytes)
{
    OutputFile out(path);
    out.Write(bytes);
    out.Commit();
}

}  // namespace velmora
