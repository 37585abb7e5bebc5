#pragma once

// The --vary options of the velmora commands: a sweep's field over a list or a range of
// values, an optimiser's field between two bounds, and the checks that keep a sweep from
// running something other than what the user meant. The reading is app/Ranges.h's; here its
// refusals become usage errors that name the option.

#include <string_view>
#include <vector>

#include "app/Optimizer.h"
#include "app/Studies.h"

namespace velmora::cli {

// Reads KEY=V1,V2,... (V1;V2;... with the decimal comma) or KEY=FROM:TO:COUNT, FROM and TO
// written with "." whatever the decimal separator; a group key varies both faces of its
// zone. Throws BadUsage naming the problem: an unknown field or solvent, a missing "=", a
// range end that is not a finite number, a range too wide to divide, a count that is not a
// whole number of 1 or more, or one past MaxSweepCases.
SweepAxis ParseVary(std::string_view text, char decimalSeparator);

// Reads the optimiser's KEY=LOW:HIGH, the bounds written with ".": a field that holds a
// number (or a group key) and LOW below HIGH. Throws BadUsage naming the problem.
OptimizeVariable ParseBounds(std::string_view text);

// Refuses axes that vary one field twice (by key or EditN: the rows would be labelled with
// values they did not run), and a sweep whose share of cases overflows or passes
// MaxSweepCases. Throws BadUsage.
void CheckSweep(const std::vector<SweepAxis>& axes, Shard shard);

}  // namespace velmora::cli
