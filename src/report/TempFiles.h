#pragma once

// The temporary files an output is written to before it takes its target's place. Each is
// named for its target and for the process writing it ("out.csv.velmora-tmp-4711-1a2b3c4d"),
// so that one a kill leaves behind says what it is, and the next command writing the same
// target can tell it is stale (its process has gone) and remove it. While one is being
// written it is registered, so that a signal that ends the process removes it first.

#include <string>

namespace velmora {

// A new name for a temporary file beside target (target's directory, target's file name
// with ".velmora-tmp-PID-RANDOM" after it). Only the name: nothing is created.
std::string TemporaryNameBeside(const std::string& target);

// Removes the temporary files beside target whose process no longer runs. Files of a
// process still running (another command writing the same target) are left alone.
void RemoveStaleTemporaries(const std::string& target);

// A registered temporary file: from construction until Forget or destruction, a signal
// handler that calls RemoveTemporariesNow removes it. The file itself is the owner's to
// create, rename or remove.
class TemporaryRegistration
{
public:
    TemporaryRegistration() = default;
    explicit TemporaryRegistration(const std::string& path);
    TemporaryRegistration(const TemporaryRegistration&) = delete;
    TemporaryRegistration& operator=(const TemporaryRegistration&) = delete;
    ~TemporaryRegistration() { Forget(); }

    // The file no longer needs removing (renamed into place, or removed by its owner).
    void Forget();

private:
    int slot_ = -1;
};

// Removes every registered temporary file. Safe to call from a signal handler (it only
// reads the registry and calls unlink).
void RemoveTemporariesNow() noexcept;

}  // namespace velmora
