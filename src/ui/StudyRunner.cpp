#include "StudyRunner.h"

#include <algorithm>
#include <thread>

void RunSweepForWindow(const velmora::TypedCase& base, const std::vector<velmora::SweepAxis>& axes,
                       const std::atomic<bool>& stop, const velmora::SweepProgress& progress,
                       const SweepRowsDone& rowsDone)
{
    const std::size_t total = velmora::SweepSize(axes);
    // Rows go to the window a handful at a time: often enough to watch the table fill, rarely
    // enough that the table and chart are not redrawn for every case.
    const std::size_t handful = std::max<std::size_t>(4, 4 * std::max(1U, std::thread::hardware_concurrency()));
    std::vector<velmora::SweepRow> pending;
    std::size_t done = 0;
    velmora::SweepHooks hooks;
    hooks.Row = [&](const velmora::SweepRow& row) {
        pending.push_back(row);
        ++done;
        if (pending.size() == handful || done == total) {
            rowsDone(std::move(pending), done, total);
            pending.clear();
        }
    };
    hooks.Progress = progress;
    hooks.StopRequested = [&stop] { return stop.load(); };
    velmora::StreamSweep(base, axes, velmora::Shard{}, 0, hooks);
    if (!pending.empty()) {
        rowsDone(std::move(pending), done, total);
    }
}
