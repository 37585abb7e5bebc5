#include "cli/Signals.h"

#include <signal.h>

#include "report/TempFiles.h"

namespace velmora::cli {
namespace {

// The signal that asked a study to stop, 0 while none has. A handler can do no more than
// set it; the study looks at it between its runs. Process-wide, because a signal reaches the
// process, not a session.
volatile std::sig_atomic_t stopSignal = 0;

void Install(int signal, void (*handler)(int), struct sigaction* old = nullptr)
{
    struct sigaction action
    {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Both handlers block each other's signals, so that one runs at a time.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    ::sigaction(signal, &action, old);
}

extern "C" void RemoveTemporariesAndEnd(int signal)
{
    RemoveTemporariesNow();
    // The default action, so that the parent sees the command ended by this signal.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

extern "C" void AskToStop(int signal)
{
    if (stopSignal != 0) {
        RemoveTemporariesAndEnd(signal);  // asked twice: stop now
        return;
    }
    stopSignal = signal;
}

}  // namespace

void RemoveTemporariesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old
        {};
        ::sigaction(signal, nullptr, &old);
        // A signal the caller ignores (nohup) stays ignored.
        if (old.sa_handler != SIG_IGN) {
            Install(signal, RemoveTemporariesAndEnd);
        }
    }
}

StopOnSignals::StopOnSignals()
{
    stopSignal = 0;
    Install(SIGINT, AskToStop, &oldInt_);
    Install(SIGTERM, AskToStop, &oldTerm_);
}

StopOnSignals::~StopOnSignals()
{
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGTERM, &oldTerm_, nullptr);
}

int StopOnSignals::Signal()
{
    return static_cast<int>(stopSignal);
}

int StopOnSignals::ExitStatus()
{
    return 128 + (Requested() ? Signal() : SIGINT);
}

}  // namespace velmora::cli
