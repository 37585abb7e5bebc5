#pragma once

// The window's way into the studies code: the sweep runs here, on whatever thread calls it,
// and nowhere else in the window. A stop asked for while it runs takes effect once the
// cases under way have finished; the rows finished by then are kept.

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "app/Studies.h"
#include "input/TypedCase.h"

// Told of the rows finished since it was last told, in case order, with the cases done and the
// cases in all.
using SweepRowsDone = std::function<void(std::vector<velmora::SweepRow> rows, std::size_t done, std::size_t total)>;

// Runs the sweep's cases through the studies code (cases share the zones they agree on),
// told after each case (progress) and of the finished rows a few at a time, in case order.
// Returns early, with the rows so far delivered, once `stop` is set: the cases under way
// finish first. The figures of a row are those of `velmora sweep`, to the bit.
void RunSweepForWindow(const velmora::TypedCase& base, const std::vector<velmora::SweepAxis>& axes,
                       const std::atomic<bool>& stop, const velmora::SweepProgress& progress,
                       const SweepRowsDone& rowsDone);
