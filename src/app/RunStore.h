#pragma once

// What the runs of one search share. A search (the optimiser's candidates with their speed
// searches) runs many cases of one base that differ in a few inputs. Where two cases agree
// on every input that zones 1 ... k read, those zones march alike to the bit (see
// SharedZones.h): the store keeps runs as they stood at such zone boundaries, keyed by
// exactly those inputs, and a later case goes on from the deepest boundary it shares instead
// of marching those zones again. A case asked for a second time, with every input the same,
// is answered from the summaries of whole runs the store keeps, and costs no run at all.
//
// Both are bounded, the least recently used going first, and the store may be used from
// many threads at once. A summary never depends on what the store held or in which order
// threads filled it: only how much the engine marched to get it does.

#include <cstddef>
#include <memory>

#include "app/Summaries.h"
#include "input/TypedCase.h"

namespace velmora {

class RunStore
{
public:
    struct Capacity
    {
        // Memory for the zone boundaries: each holds the march state (about 45 kB) and the
        // run's record up to the boundary.
        std::size_t BoundaryBytes = std::size_t{64} << 20;
        std::size_t Summaries = 2048;  // whole runs' summaries (a few kB each)
    };

    // What the store saved: runs asked for, and what the engine did for them.
    struct Work
    {
        std::size_t Asked = 0;         // summaries asked for
        std::size_t Recalled = 0;      // of those, answered from a whole run kept
        std::size_t Continued = 0;     // runs that went on from a kept zone boundary
        std::size_t ZonesMarched = 0;  // zones the engine marched
        std::size_t ZonesReused = 0;   // zones taken over from a boundary instead of marched
    };

    RunStore();
    explicit RunStore(Capacity capacity);
    ~RunStore();
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // The summary of the case's run with no file and no user, SummarizeRun(RunCase(inputs,
    // session)) for a new session, to the bit.
    RunSummary Summarize(const TypedCase& inputs);

    Work Done() const;

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace velmora
