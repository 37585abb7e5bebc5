#include "engine/PhysicalBounds.h"

#include "engine/ArithmeticChecks.h"

namespace velmora {

namespace {

// A value that has just left its range, with digits enough to tell it from the bound.
std::string PreciseNumber(double value)
{
    return MessageNumber(value, '.', 9);
}

}  // namespace

double SolventBoilingPoint(const TRunParameters& params)
{
    // log10(1 atm) = 0 = A - B / (T + C)
    return params.VaporPressureB / params.VaporPressureA - params.VaporPressureC;
}

std::optional<BoundViolation> FindBoundViolation(const TRunParameters& params, const TSimulationState& state)
{
    if (!(state.SurfaceGasMolarRatio < 1.0)) {
        return BoundViolation{BoundQuantity::SurfaceGasMolarRatio, 0, state.SurfaceGasMolarRatio};
    }
    const double hottest = params.HottestSource + HottestSourceMargin;
    for (int i = 0; i < params.NodeCount; ++i) {
        const double t = state.TemperatureProfile[i];
        if (!(t >= AbsoluteZeroC && t <= hottest)) {
            return BoundViolation{BoundQuantity::Temperature, i, t};
        }
    }
    for (int i = 0; i <= params.LayerCount; ++i) {
        const double w = state.WeightRatioProfile[i];
        if (!(w >= 0.0 && w <= 1.0)) {
            return BoundViolation{BoundQuantity::WeightRatio, i, w};
        }
    }
    if (!(state.CurrentCoatingThickness > 0.0)) {
        return BoundViolation{BoundQuantity::CoatingThickness, -1, state.CurrentCoatingThickness};
    }
    return std::nullopt;
}

std::string DescribeBoundViolation(const BoundViolation& violation, const TRunParameters& params, int zone,
                                   double incrementStartZ)
{
    const std::string where =
        "zone " + std::to_string(zone) + ", in the increment from z = " + MessageFixed(incrementStartZ, 2) + " cm"
        + (violation.Node >= 0 ? ", at node " + std::to_string(violation.Node) + " (node 0 is the coating surface)"
                               : std::string());
    const std::string zoneAdvice = "Try a lower gas temperature or heat-transfer coefficient in zone "
                                   + std::to_string(zone) + ", or a smaller increment of z (now "
                                   + MessageNumber(params.ZIncrement) + " cm).";
    std::string what;
    switch (violation.Quantity) {
    case BoundQuantity::SurfaceGasMolarRatio:
        what = "the coating surface reached the boiling point of the solvent ("
               + MessageFixed(SolventBoilingPoint(params), 2) + " degC): the molar ratio of solvent in the gas "
               + "in equilibrium with the surface is " + PreciseNumber(violation.Value)
               + " (it must stay below 1). The solvent boils there and the drying model no longer holds.";
        break;
    case BoundQuantity::Temperature:
        what = "the web temperature is " + PreciseNumber(violation.Value) + " degC, outside the physical range "
               + MessageFixed(AbsoluteZeroC, 2) + " to " + MessageNumber(params.HottestSource + HottestSourceMargin)
               + " degC (the hottest gas, starting temperature or solvent boiling point so far, plus "
               + MessageNumber(HottestSourceMargin) + " degC). The calculation has run away.";
        break;
    case BoundQuantity::WeightRatio:
        what = "the solvent weight ratio of the coating is " + PreciseNumber(violation.Value)
               + ", outside 0 to 1. The calculation has run away.";
        break;
    case BoundQuantity::CoatingThickness:
        what = "the coating thickness is " + PreciseNumber(violation.Value)
               + " cm (it must stay above 0). The calculation has run away.";
        break;
    }
    return "No physical state in the drying calculation in " + where + ": " + what + " " + zoneAdvice;
}

}  // namespace velmora
