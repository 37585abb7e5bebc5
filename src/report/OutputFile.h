#pragma once

// The one way this program writes a file other than the result file: data files, CSV,
// JSON, pictures, drawings, sweep tables and traces. An output is written whole or not at
// all: the bytes go to a temporary file beside the target, which takes the target's place
// only once it is complete and on disk, so a failed write (a full disk, a file size limit)
// never leaves the file the user had cut short or changed. A device (/dev/null, /dev/full,
// a terminal) cannot be replaced and is written directly, its errors reported like any
// other. A FIFO, a socket or a directory is refused before a byte is written, so that no
// command waits forever for a reader.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class TemporaryRegistration;

// An output that cannot be written; what() names the path and the system's reason
// ("cannot write \"out.csv\": No space left on device").
class OutputFileError : public std::runtime_error
{
public:
    OutputFileError(const std::string& path, const std::string& reason)
        : std::runtime_error("cannot write \"" + path + "\": " + reason),
          reason_(reason)
    {
    }

    // The system's reason alone ("No space left on device").
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// True when the two paths name one file: the same device and inode when both exist
// (links and other spellings of one file count), otherwise the same path once made
// absolute with its symbolic links resolved.
bool SameTarget(const std::string& a, const std::string& b);

// The path made absolute with its symbolic links resolved as far as it exists, a link whose
// target does not exist yet included: the file an output to path writes.
std::string ResolvedPath(const std::string& path);

// A path given to a command for one purpose: "--csv file", "data file", ...
struct NamedPath
{
    std::string Role;
    std::string Path;
};

// Why the outputs of one command cannot all be written without destroying something:
// an output that is one of the inputs, or two outputs that are one file (one would
// overwrite the other). The sentence names both; nothing when every output is distinct.
std::optional<std::string> OutputConflict(const std::vector<NamedPath>& outputs, const std::vector<NamedPath>& inputs);

// An output being written. Opening checks the target and that a file can be created beside
// it, so a target that cannot be written (a FIFO, a directory, a directory without write
// access) is found before any work is done; the temporary file itself is created with the
// first bytes, beside the target and named for it ("out.csv.velmora-tmp-PID-RANDOM"). Left
// without Commit or KeepAs, the temporary file is removed and the target is as it was; a
// signal that ends the process removes it too (see TempFiles.h), and one a kill leaves is
// removed by the next output to the same target.
class OutputFile
{
public:
    // Throws OutputFileError when the target cannot take an output.
    explicit OutputFile(const std::string& path);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Appends bytes. Throws OutputFileError on a write error; the target is unchanged.
    void Write(std::string_view bytes);

    // Flushes the bytes to disk, so that Commit only has the rename left to do: outputs
    // that belong together are each prepared before any is committed. No writes after it.
    // Throws OutputFileError; the target is unchanged then.
    void Prepare();

    // Flushes the bytes to disk and puts them in the target's place (a file there keeps its
    // permissions). Throws OutputFileError; the target is unchanged then.
    void Commit();

    // Where an unfinished output's bytes were kept.
    struct Kept
    {
        std::string Path;                       // where they are now
        std::optional<std::string> PassedOver;  // why they are not under the name asked for
        std::optional<std::string> Problem;     // a write error: they may be incomplete
    };

    // Flushes what was written and keeps it under another name (for an unfinished output),
    // leaving the target untouched: preferred, unless that is one of others (the command's
    // inputs and outputs), a directory or anything but a regular file, or cannot be
    // renamed to; then the first free "preferred.N". Never throws and never removes the
    // bytes: when no name can take them, they stay in the temporary file, which Path names.
    // For a device, which was written directly, Path is the device's own.
    Kept KeepAs(const std::string& preferred, const std::vector<NamedPath>& others);

    const std::string& Path() const { return path_; }

private:
    [[noreturn]] void Fail(const std::string& path, int error);
    void Begin();  // creates the temporary file if it is not there yet
    void Flush();

    std::string path_;     // as the user gave it, for messages
    std::string target_;   // with symbolic links resolved: what is replaced
    std::string temp_;     // empty before the first bytes and when the target is a device
    std::unique_ptr<TemporaryRegistration> registration_;  // removes temp_ on a signal
    bool device_ = false;  // written directly
    bool flushed_ = false;  // on disk and closed: only the rename is left
    int fd_ = -1;
};

// Writes the bytes as the file at path, whole or not at all. Throws OutputFileError.
void WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace velmora
