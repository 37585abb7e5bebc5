#pragma once

// The faults that end a run: an engine fault with its message, a singular system.

#include <stdexcept>

namespace velmora {

// A fault that ends the run command at once with its message (not a refused input,
// which the zone reads report themselves). The run command catches it, shows what()
// and restores the cursors; nothing further is written to the result file.
class RunFault : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An arithmetic fault inside the engine: division by zero, an invalid operation
// or an overflow, or a march that would leave the history.
class EngineFault : public RunFault
{
public:
    using RunFault::RunFault;
};

// The march's listener asked to stop.
class MarchCancelled : public RunFault
{
public:
    MarchCancelled()
        : RunFault("The calculation was cancelled.")
    {
    }
};

// A write to an opened result file that failed (a full disk, an I/O error).
class ResultWriteError : public RunFault
{
public:
    using RunFault::RunFault;
};

}  // namespace velmora
