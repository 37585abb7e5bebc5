#include "engine/PhysicalBounds.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Whether every one of `count` values lies within [low, high] (a NaN lies within no range):
// a sound state's test, two values at a time without a branch where SSE2 is at hand (an odd
// count tests its last value twice). A NaN raises the invalid flag here as it does in the
// search for the first bound broken that follows; the march tests no flag after a broken
// bound, it ends the run.
bool AllWithin(const double* values, int count, double low, double high)
{
#if defined(__SSE2__)
    if (count >= 2) {
        const __m128d lows = _mm_set1_pd(low);
        const __m128d highs = _mm_set1_pd(high);
        const auto within = [&](int i) {
            const __m128d pair = _mm_loadu_pd(values + i);
            return _mm_and_pd(_mm_cmpge_pd(pair, lows), _mm_cmple_pd(pair, highs));
        };
        __m128d all = within(count - 2);
#pragma GCC unroll 4
        for (int i = 0; i + 2 < count; i += 2) {
            all = _mm_and_pd(all, within(i));
        }
        return _mm_movemask_pd(all) == 3;
    }
#endif
    bool all = true;
    for (int i = 0; i < count; ++i) {
        all = all & (values[i] >= low) & (values[i] <= high);
    }
    return all;
}

}  // namespace

std::optional<BoundViolation> FindBoundViolation(const TRunParameters& params, const TSimulationState& state)
{
    if (!(state.SurfaceGasMolarRatio < 1.0)) {
        return BoundViolation{BoundQuantity::SurfaceGasMolarRatio, 0, state.SurfaceGasMolarRatio};
    }
    const double hottest = params.HottestSource + HottestSourceMargin;
    if (AllWithin(state.TemperatureProfile.data(), params.NodeCount, AbsoluteZeroC, hottest)
        && AllWithin(state.WeightRatioProfile.data(), params.LayerCount + 1, 0.0, 1.0)
        && state.CurrentCoatingThickness > 0.0) {
        return std::nullopt;
    }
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
