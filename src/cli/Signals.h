#pragma once

// What SIGINT, SIGTERM and SIGHUP do to a velmora command. By default they end it as usual,
// after removing the temporary files its outputs were being written to, so that an
// interrupted command leaves every file it was writing as it was. A study that can keep
// what it has finished (a sweep, an optimisation) asks them instead to stop it.

#include <csignal>

namespace velmora::cli {

// Installs the default: remove the temporary files, then end as the signal would.
void RemoveTemporariesOnSignals();

// For as long as it lives, the first SIGINT or SIGTERM asks the command to stop (Signal()
// says which arrived); a second one ends it as the default does.
class StopOnSignals
{
public:
    StopOnSignals();
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The signal that asked to stop, 0 while none has.
    static int Signal();

    // Whether a signal has asked to stop: what a study asks between its runs.
    static bool Requested() { return Signal() != 0; }

    // The exit status of a command that stopped when asked: 128 + the signal (SIGINT when
    // it stopped for no signal), as a shell reports a command a signal ended.
    static int ExitStatus();

private:
    struct sigaction oldInt_
    {};
    struct sigaction oldTerm_
    {};
};

}  // namespace velmora::cli
