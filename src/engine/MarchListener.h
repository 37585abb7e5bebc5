#pragma once

// What the zone march tells whoever runs it: zones started, rows recorded, notices.

namespace velmora {

// What the user is told when the surface iteration of an increment gives up.
inline constexpr const char* NonConvergenceMessage = "Non convergence, but we will proceed";

// What the zone march tells whoever runs it. The run command writes the result
// file's section head when a zone starts and shows the non-convergence notice; a
// progress display counts the rows and may cancel the run.
class MarchListener
{
public:
    virtual ~MarchListener() = default;

    // The zone's march is about to take its first increment; z is set to 0 right after.
    virtual void ZoneStarted(int zone) = 0;

    // The surface iteration of the increment starting at z (cm) gave up after too many
    // false-position steps; the increment goes on with the last trial value.
    virtual void NonConvergence(int zone, double z) = 0;

    // The surface iteration of the increment starting at z (cm) ran out of passes with its
    // flux residual still outside the tolerance; the increment goes on with the last trial
    // value. Nothing is shown for it: listeners that keep a record count it.
    virtual void PassLimitReached(int /*zone*/, double /*z*/) {}

    // History row `row` now holds the state an increment of `zone` started from, at z (cm).
    // Returning false cancels the run: the march throws MarchCancelled.
    virtual bool RowRecorded(int zone, int row, double z) = 0;
};

}  // namespace velmora
