#pragma once

// The zone reads: a zone's inputs from the typed case into the engine's parameters, with
// the checks that refuse them.

#include <optional>
#include <string>

#include "engine/RunParameters.h"
#include "input/MessageDetails.h"
#include "input/TypedCase.h"
#include "input/ZoneTable.h"

namespace velmora {

// Each zone read converts its texts into the run parameters, computes the derived
// values, checks them in a fixed order and adds the zone's increments to the run
// total. It leaves its verdict in control (InputsValid, StepLimitExceeded) and
// returns it with the message the user is to see; it shows nothing itself.

enum class ReadVerdict {
    Passed,
    Refused,    // a text did not convert or a check refused a value
    StepLimit,  // the increments over the zones read so far reached the limit
};

struct ZoneRead
{
    ReadVerdict Verdict = ReadVerdict::Passed;
    std::string Message;     // empty when the read passed
    MessageDetails Details;  // the field concerned, the value and what is allowed

    bool Passed() const { return Verdict == ReadVerdict::Passed; }
};

// Zone 1 and the general conditions: the material, the design inputs and the accuracy.
ZoneRead ReadZone1Inputs(const TypedCase& inputs, TRunParameters& p, TRunControl& control);

// Zone k, 2 ... ZoneCount.
ZoneRead ReadZoneInputs(int zone, const TypedCase& inputs, TRunParameters& p, TRunControl& control);

// The zones a run marches: 2 plus the zones from 3 on whose length converted to a value
// other than 0, up to the first that did not.
int FilledZoneCount(const TypedCase& inputs);

// What the increment limit asks of a case, worked out before any zone runs:
// the increments its filled zones need (each zone's round(length / increment of z)), the
// most a run may take, and the smallest increment of z with which they fit.
struct IncrementPlan
{
    double Needed = 0;
    int MostAllowed = 0;
    int Zones = 0;
    double FittingIncrementCm = 0;  // cm; the smallest that fits (to the bit)
};

// Nothing when the increment of z or a zone length does not convert, or is not above 0.
std::optional<IncrementPlan> PlanIncrements(const TypedCase& inputs);

}  // namespace velmora
