#pragma once

// The property correlations of the drying model: the solvent's vapour pressure and its
// diffusivity in the coating above and below the critical weight ratio.

#include <cmath>

#include "engine/RunParameters.h"

namespace velmora {

// Material property correlations of the solvent and the coating mixture. Pure
// functions of the run's constants; temperatures in degC, w = solvent mass per mass
// of coating mixture. No argument is checked: a temperature of -C (vapour pressure)
// or -273 degC, or a ratio of zero or below in the below-critical form, raises a
// floating-point exception that the march turns into an EngineFault.

// Vapour pressure of the solvent, atm (Antoine form, base 10):
// log10 Ps = A - B / (T + C).
double VaporPressure(const TRunParameters& params, double temperature);
// The same from the three constants, for figures computed from a run's record.
double VaporPressure(double a, double b, double c, double temperature);

// The diffusion correlation takes the absolute temperature as degC + 273 (not 273.15).
inline constexpr double DiffusionKelvinOffset = 273.0;

// Diffusion coefficient of the solvent at or above the critical weight ratio, cm2/s:
// D = C1 * exp(C2 / (T + 273)).
inline double DiffusivityAboveCritical(const TRunParameters& params, double temperature)
{
    return params.DiffusionC1 * std::exp(params.DiffusionC2 / (temperature + DiffusionKelvinOffset));
}

// Diffusion coefficient below the critical weight ratio wg, cm2/s: the above-critical
// value times (w / wg)^n, with an exponent that depends on temperature,
// n = slope * T + intercept. Continuous with the above-critical form at w = wg.
// (Inline, as the one above: the march takes one of them for every node of every increment.)
inline double DiffusivityBelowCritical(const TRunParameters& params, double temperature, double weightRatio)
{
    const double exponent = params.ExponentSlope * temperature + params.ExponentIntercept;
    return params.DiffusionC1 * std::exp(exponent * std::log(weightRatio / params.CriticalWeightRatio))
           * std::exp(params.DiffusionC2 / (temperature + DiffusionKelvinOffset));
}

}  // namespace velmora
