#include "engine/RunParameters.h"

#include <cmath>

namespace velmora {

namespace {

// 1 cal/(cm2.s.degC) is 36000 kcal/(m2.h.degC): 1000 cal per kcal over 10^4 cm2 per m2 and
// 3600 s per hour.
constexpr double KcalPerM2HourPerCalPerCm2Second = 36000;
// cm past the zone length where the zone ends: keeps the row at z = ZoneLength despite
// rounding in the running sum of z.
constexpr double ZoneEndAllowance = 0.0001;

}  // namespace

bool DeriveZoneValues(TRunParameters& p)
{
    p.SurfaceHeatCoeff1 = p.HeatTransCoeff1 / KcalPerM2HourPerCalPerCm2Second;
    p.SurfaceHeatCoeff2 = p.HeatTransCoeff2 / KcalPerM2HourPerCalPerCm2Second;
    if (p.HOverKx == 0) {
        return false;  // the mass-transfer coefficient would divide by zero
    }
    p.MassTransferCoeff = p.SurfaceHeatCoeff1 / p.HOverKx;
    p.ZoneEnd = p.ZoneLength + ZoneEndAllowance;
    return std::isfinite(p.SurfaceHeatCoeff1) && std::isfinite(p.SurfaceHeatCoeff2)
           && std::isfinite(p.MassTransferCoeff) && std::isfinite(p.ZoneEnd);
}

}  // namespace velmora
