#include "engine/Correlations.h"

#include <cmath>
#include <numbers>

namespace velmora {

// Each formula is evaluated step by step in a fixed order so that every machine
// produces the same bits.

double VaporPressure(const TRunParameters& params, double temperature)
{
    return VaporPressure(params.VaporPressureA, params.VaporPressureB, params.VaporPressureC, temperature);
}

double VaporPressure(double a, double b, double c, double temperature)
{
    const double shifted = temperature + c;
    const double quotient = b / shifted;
    const double log10Pressure = a - quotient;
    return std::exp(std::numbers::ln10 * log10Pressure);
}

}  // namespace velmora
