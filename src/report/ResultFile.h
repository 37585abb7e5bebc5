#pragma once

// The result file: where it is written (beside its target, then renamed into place), the
// lock that keeps two runs from writing it at once.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace velmora {

class TemporaryRegistration;

// Where a run's result file is written. A result file that is a regular file, or none yet,
// is written to a temporary file beside it (named for it, see TempFiles.h) that takes its
// place when the run ends, whatever ended it: a kill, a signal or a full disk part-way
// never leaves it cut short, and the file the user had stays until the new one is whole.
// A device (/dev/null, /dev/full) or anything else that is no regular file is written
// directly, as before, and so is a file in a directory where no file can be created beside
// it (the file itself may still be writable).
class ResultFileTarget
{
public:
    ResultFileTarget();
    ResultFileTarget(const ResultFileTarget&) = delete;
    ResultFileTarget& operator=(const ResultFileTarget&) = delete;
    ~ResultFileTarget();  // discards what was not finished

    // Chooses where the lines of the result file at path go, creating the temporary file.
    void Begin(const std::string& path);

    // The file the run's stages create and append to.
    const std::string& WritePath() const { return write_; }

    // The temporary file, or empty when the target is written directly.
    const std::string& TemporaryPath() const { return temp_; }

    // Puts what was written in the target's place (a file that was there keeps its
    // permissions). False with errno set when it cannot; what was written is discarded then.
    bool Finish();

    // Gives up what was written; the target is as it was.
    void Discard();

private:
    std::string target_;  // with symbolic links resolved: what is replaced
    std::string temp_;
    std::string write_;
    std::unique_ptr<TemporaryRegistration> registration_;
};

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

// An exclusive advisory lock (flock) on a result file, held by a run from the creation of
// its head to its last rows, so that two runs aimed at one file (two windows, two scripts)
// never interleave in it. Only a regular file is locked; a device such as /dev/null is
// shared by nature.
class ResultFileLock
{
public:
    enum class Outcome {
        Locked,     // held (or nothing to hold: not a regular file)
        Busy,       // another run held it for the whole wait
        NotOpened,  // the file cannot be opened: the run's own open will say so
    };

    ResultFileLock() = default;
    ResultFileLock(const ResultFileLock&) = delete;
    ResultFileLock& operator=(const ResultFileLock&) = delete;
    ~ResultFileLock();

    // Opens the file (creating it empty if missing, never truncating it) and takes the
    // lock, trying again for up to `wait` while another process holds it. A lock taken on a
    // file that another run has meanwhile replaced by its finished result is taken again
    // on the file now in its place.
    Outcome Acquire(const std::string& path, std::chrono::milliseconds wait);

    // Lets the file go; a lock not held is no error.
    void Release();

private:
    int fd_ = -1;
};

}  // namespace velmora
