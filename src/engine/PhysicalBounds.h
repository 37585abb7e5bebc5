#pragma once

// The bounds a physical state keeps (absolute zero, the hottest source, the boiling point):
// beyond them the march has run away.

#include <optional>
#include <string>

#include "engine/RunParameters.h"
#include "engine/SimulationState.h"

namespace velmora {

// Lowest temperature any web can have, degC.
inline constexpr double AbsoluteZeroC = -273.15;
// How far above the hottest source of heat the web may read before the state is taken
// for a numerical runaway, degC.
inline constexpr double HottestSourceMargin = 100.0;

// Boiling point of the solvent, degC: the temperature at which the vapour pressure of the
// Antoine form log10 Ps = A - B / (T + C) reaches 1 atm.
double SolventBoilingPoint(const TRunParameters& params);

// The states no web can be in. Once the coating surface passes the boiling point of the
// solvent, the gas in equilibrium with it would hold more than all solvent (a molar ratio
// above 1), the evaporation flux changes sign and the model condenses solvent out of dry
// gas: the temperatures and solvent ratios then run away. Each accepted increment is
// tested for these, in this order.
enum class BoundQuantity {
    SurfaceGasMolarRatio,  // below 1
    Temperature,           // -273.15 ... HottestSource + 100 degC, both included
    WeightRatio,           // 0 ... 1, both included
    CoatingThickness,      // above 0
};

struct BoundViolation
{
    BoundQuantity Quantity;
    int Node;      // -1 for the coating thickness
    double Value;  // what the state holds
};

// The first bound the state breaks, or nothing. NaN breaks every bound.
std::optional<BoundViolation> FindBoundViolation(const TRunParameters& params, const TSimulationState& state);

// The message for the engineer: which quantity, its value and its bound, where (zone, z
// at the start of the increment, node) and what to try.
std::string DescribeBoundViolation(const BoundViolation& violation, const TRunParameters& params, int zone,
                                   double incrementStartZ);

}  // namespace velmora
